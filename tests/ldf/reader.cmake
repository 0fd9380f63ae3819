lindec_test(ldf_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tokenizer_fixtures_test.cpp
  LIBS lindec_core lindec_host)
# The real LDF files the smoke tests read.
target_compile_definitions(ldf_reader_tests PRIVATE
  LINDEC_LDF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures/ldf")
