# The link pass that completes and checks the database after the last token.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/link.cpp
)
