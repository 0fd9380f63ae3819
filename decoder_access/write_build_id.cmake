# Records the GNU build id of the linked plug-in module in a source file:
# cmake -DREADELF=... -DMODULE=liblindec.so -DOUTPUT=file.cpp -P write_build_id.cmake
execute_process(COMMAND ${READELF} -n ${MODULE} OUTPUT_VARIABLE notes RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read the notes of ${MODULE}")
endif()
string(REGEX MATCH "Build ID: ([0-9a-f]+)" found "${notes}")
if(NOT found)
  message(FATAL_ERROR "${MODULE} carries no build id")
endif()
set(text "// Generated from ${MODULE}: its build id.\nnamespace lindec::access {\nextern const char kOwnPluginBuildId[] = \"${CMAKE_MATCH_1}\";\n}\n")
# Rewritten only when the id changed, so an unchanged module rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
