# The LDF database: model, lookups, assignments and encoding rules.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ldf_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/name_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_assignments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_encoding.cpp
)
