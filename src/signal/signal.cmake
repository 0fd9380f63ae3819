# Layer 3: items, signal values, diagnostic PDUs and the layer-3 display.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/item_assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_item.cpp
)
