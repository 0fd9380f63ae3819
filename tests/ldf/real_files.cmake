find_package(nlohmann_json 3 REQUIRED)
# The load and the database's JSON form are the ones `lindec ldf` runs and
# prints; without the cli library (a build without the capture readers)
# their files are built here.
if(TARGET lindec_cli)
  set(real_files_json_sources)
  set(real_files_libs lindec_cli)
else()
  set(real_files_json_sources ${PROJECT_SOURCE_DIR}/cli/database_json.cpp
                              ${PROJECT_SOURCE_DIR}/cli/json.cpp
                              ${PROJECT_SOURCE_DIR}/cli/ldf_load.cpp)
  set(real_files_libs lindec_core lindec_host)
endif()
lindec_test(ldf_real_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_files_test.cpp ${real_files_json_sources}
  LIBS ${real_files_libs} nlohmann_json::nlohmann_json)
target_compile_definitions(ldf_real_files_tests PRIVATE LINDEC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
