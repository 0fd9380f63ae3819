# Writes the C++ header that carries the page sources, and the
# Content-Security-Policy that admits exactly the page's own script and
# style by their SHA-256 hashes. Run as `cmake -D TEMPLATE=… -D STYLE=…
# -D SCRIPTS=a.js|b.js|… -D OUTPUT=… -P embed_page.cmake`; the scripts are
# joined in that order inside one strict-mode function, so that nothing of
# the page's code is global but what it puts on window itself.

# Base64 of the bytes that a hexadecimal string spells.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    math(EXPR left "${length} - ${at}")
    if(left GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${left})
    endif()
    string(SUBSTRING "${hex}" ${at} ${take} chunk)
    # Pad the group of three bytes with zero bytes, then cut the output.
    if(take EQUAL 2)
      set(chunk "${chunk}0000")
    elseif(take EQUAL 4)
      set(chunk "${chunk}00")
    endif()
    math(EXPR group "0x${chunk}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${group} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND result "${char}")
    endforeach()
    if(take EQUAL 2)
      string(REGEX REPLACE "..$" "==" result "${result}")
    elseif(take EQUAL 4)
      string(REGEX REPLACE ".$" "=" result "${result}")
    endif()
    math(EXPR at "${at} + ${take}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" template)
file(READ "${STYLE}" style)
string(REPLACE "|" ";" script_files "${SCRIPTS}")
set(script "'use strict';\n(() => {\n")
foreach(file IN LISTS script_files)
  file(READ "${file}" part)
  string(APPEND script "${part}")
endforeach()
string(APPEND script "})();\n")
foreach(part template style script)
  if("${${part}}" MATCHES "\\)lindecpage\"")
    message(FATAL_ERROR "the page ${part} holds the literal's delimiter")
  endif()
endforeach()
if(script MATCHES "</[sS][cC][rR][iI][pP][tT]")
  message(FATAL_ERROR "the page script must not contain a closing script tag")
endif()
string(SHA256 scriptHash "${script}")
string(SHA256 styleHash "${style}")
hex_to_base64(${scriptHash} scriptHash64)
hex_to_base64(${styleHash} styleHash64)
set(csp "default-src 'none'; script-src 'sha256-${scriptHash64}'; style-src 'sha256-${styleHash64}'; base-uri 'none'; form-action 'none'")

file(WRITE "${OUTPUT}.tmp"
  "// Generated from report/page by report/embed_page.cmake; do not edit.\n"
  "#pragma once\n\nnamespace lindec::report {\n\n"
  "inline constexpr const char* kPageCsp = \"${csp}\";\n"
  "inline constexpr const char* kPageTemplate = R\"lindecpage(${template})lindecpage\";\n"
  "inline constexpr const char* kPageStyle = R\"lindecpage(${style})lindecpage\";\n"
  "inline constexpr const char* kPageScript = R\"lindecpage(${script})lindecpage\";\n"
  "\n}  // namespace lindec::report\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
