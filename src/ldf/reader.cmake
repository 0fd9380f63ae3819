# The LDF front end's input side: reader, tokenizer, token tables, dumps.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer_dump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_location.cpp
)
