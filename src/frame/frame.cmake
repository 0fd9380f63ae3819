# Layer 2: frame assembly, identification, checksums, completion and the
# layer-2 display; node-configuration tracking runs inside completion.
target_sources(lindec_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_id_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identify_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_triggered.cpp
  ${CMAKE_CURRENT_LIST_DIR}/node_configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/node_configuration_targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/node_configuration_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/complete_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_frame.cpp
)
