lindec_test(ldf_grammar_signals_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grammar_signals_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/grammar_encodings_test.cpp
  LIBS lindec_core lindec_host)
# The real LDF file the smoke test reads.
target_compile_definitions(ldf_grammar_signals_tests PRIVATE
  LINDEC_LDF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures/ldf")
