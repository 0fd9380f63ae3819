lindec_test(ldf_grammar_frames_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grammar_frames_test.cpp
  LIBS lindec_core lindec_host)
