lindec_test(ldf_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp
  LIBS lindec_core lindec_host)
