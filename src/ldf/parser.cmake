# The LDF parser: the driver, its messages and conversions, and the grammar
# of each section plugged into it as rules per context.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grammar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser_conversions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_status.cpp
)
