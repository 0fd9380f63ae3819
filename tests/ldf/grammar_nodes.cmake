lindec_test(ldf_grammar_nodes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grammar_nodes_test.cpp
  LIBS lindec_core lindec_host)
# The real LDF files the smoke test reads.
target_compile_definitions(ldf_grammar_nodes_tests PRIVATE
  LINDEC_LDF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures/ldf")
