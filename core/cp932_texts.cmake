# cmake -DICONV=... -DINPUT=report_texts.txt -DOUTPUT=report_texts_cp932.inc -P cp932_texts.cmake
#
# Converts the quoted texts of INPUT (UTF-8, one to a line; lines starting
# with # are comments) to code page 932 with the iconv program, and writes
# OUTPUT: one {UTF-8, code page 932} entry per text, every byte as a \x escape.
# A text iconv cannot convert stops the build.
execute_process(
  COMMAND "${ICONV}" -f UTF-8 -t CP932 "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.cp932"
  RESULT_VARIABLE status
  ERROR_VARIABLE message)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "iconv could not convert ${INPUT} to code page 932: ${message}")
endif()

# The lines of a file as lists of bytes (two hex digits each, ; between
# bytes, | between lines). 0x0A is a line end in both encodings: it is no
# trail byte of a double-byte code page 932 character.
function(read_lines file out)
  file(READ "${file}" hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(lines "")
  set(line "")
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      string(REGEX REPLACE "0d,$" "" line "${line}")  # a CR LF line end
      list(APPEND lines "${line}")
      set(line "")
    else()
      string(APPEND line "${byte},")
    endif()
  endforeach()
  if(NOT line STREQUAL "")
    list(APPEND lines "${line}")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The bytes between the quotes, as C string literals of \x escapes.
function(quoted_literal line out)
  string(REGEX REPLACE ",$" "" line "${line}")
  string(REPLACE "," ";" bytes "${line}")
  list(LENGTH bytes count)
  list(GET bytes 0 first)
  math(EXPR last_index "${count} - 1")
  list(GET bytes ${last_index} last)
  if(count LESS 2 OR NOT first STREQUAL "22" OR NOT last STREQUAL "22")
    message(FATAL_ERROR "${INPUT}: every text stands between double quotes")
  endif()
  list(REMOVE_AT bytes 0 ${last_index})
  set(literal "\"")
  foreach(byte IN LISTS bytes)
    string(APPEND literal "\\x${byte}")
  endforeach()
  string(APPEND literal "\"")
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

read_lines("${INPUT}" utf8_lines)
read_lines("${OUTPUT}.cp932" cp932_lines)
file(REMOVE "${OUTPUT}.cp932")
list(LENGTH utf8_lines count)
list(LENGTH cp932_lines cp932_count)
if(NOT count EQUAL cp932_count)
  message(FATAL_ERROR "iconv gave ${cp932_count} lines for the ${count} of ${INPUT}")
endif()

set(text "// Made by core/cp932_texts.cmake from core/report_texts.txt with the iconv\n// program: {UTF-8, code page 932}.\n")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET utf8_lines ${i} utf8)
  list(GET cp932_lines ${i} cp932)
  if(utf8 STREQUAL "" OR utf8 MATCHES "^23,")  # empty or a # comment
    continue()
  endif()
  quoted_literal("${utf8}" utf8_literal)
  quoted_literal("${cp932}" cp932_literal)
  string(APPEND text "{${utf8_literal}, ${cp932_literal}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
