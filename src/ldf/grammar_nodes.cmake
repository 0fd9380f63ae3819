# The grammar of the sections that describe nodes: Nodes, Node_attributes
# and composite.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grammar_nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_node_attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grammar_composite.cpp
)
