# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Fails when a source file includes a header of a layer it must not use:
# - the C ABI's records and block layer (src/api/) belong to libruv alone;
# - the stages (src/frame, src/resample, src/fixed) and the encoder sit below
#   the C ABI and see the public format header, never ruv.h itself;
# - the host's layers (ruvfile, the tool, the bindings, the examples) sit
#   above it and never include a stage's header.
# Usage: cmake -DROOT=<repository> -P check_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "check_includes.cmake: pass -DROOT=<repository>")
endif()

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.c ${ROOT}/*.cc ${ROOT}/*.cpp)
set(violations "")
set(checked 0)
foreach(file ${sources})
  # Build trees are not sources.
  if(file MATCHES "^(build[^/]*|\\.git)/" OR file MATCHES "/CMakeFiles/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
    if(header MATCHES "^api/" AND NOT file MATCHES "^src/api/")
      list(APPEND violations "${file}: includes ${header}, which only src/api/ may use")
    endif()
    if(header MATCHES "^(frame|resample|fixed)/" AND file MATCHES "^(ruvfile|tools|python|web|examples)/")
      list(APPEND violations "${file}: includes ${header}; the hosts' layers see the stages through libruv only")
    endif()
    if(header STREQUAL "ruv.h" AND file MATCHES "^(src/(frame|resample|fixed)|encoder)/")
      list(APPEND violations "${file}: includes ruv.h; the stages and the encoder see ruv_format.h only")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_includes.cmake: no sources found under ${ROOT}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "layer boundaries crossed:\n  ${text}")
endif()
message(STATUS "include boundaries hold in ${checked} source files")
