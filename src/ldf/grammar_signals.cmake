# The Signals, Diagnostic_signals, Signal_encoding_types and
# Signal_representation sections of the grammar.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grammar_signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_encodings.cpp
)
