find_package(nlohmann_json 3 REQUIRED)
lindec_test(ldf_real_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_files_test.cpp
  LIBS lindec_cli nlohmann_json::nlohmann_json)
target_compile_definitions(ldf_real_files_tests PRIVATE LINDEC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
