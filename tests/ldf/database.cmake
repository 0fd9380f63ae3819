lindec_test(ldf_database_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/database_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/database_lookup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/database_assignments_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/database_encoding_test.cpp
  LIBS lindec_core lindec_host)
