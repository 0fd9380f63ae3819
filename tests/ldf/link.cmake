lindec_test(ldf_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_test.cpp
  LIBS lindec_core lindec_host)
