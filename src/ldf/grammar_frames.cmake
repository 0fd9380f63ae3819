# The grammar of the four frame sections: Frames, Diagnostic_frames,
# Sporadic_frames and Event_triggered_frames.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grammar_frames_shared.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_frames_triggered.cpp
)
