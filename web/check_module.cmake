# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# Checks a WebAssembly module with wabt's wasm-objdump:
#   - it imports nothing (it runs in any host, with no glue and no system), or
#     only ALLOWED_IMPORTS ("module.name");
#   - with EXPORTS, it exports exactly those functions, plus its memory, the
#     reactor's _initialize and __heap_base;
#   - unless ALLOW_FLOAT, its code holds no floating-point instruction;
#   - with BUDGET, it is at most that many bytes.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -x ${MODULE} OUTPUT_VARIABLE details RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "wasm-objdump failed on ${MODULE}")
endif()

string(REGEX MATCH "Import\\[[0-9]+\\]:\n( - [^\n]*\n)*" import_section "${details}")
string(REGEX MATCHALL "<- [^\n]+" import_lines "${import_section}")
set(imported "")
foreach(line ${import_lines})
  string(REGEX REPLACE "^<- " "" name "${line}")
  if(NOT name IN_LIST ALLOWED_IMPORTS)
    message(FATAL_ERROR "${MODULE} imports ${name}:\n${import_section}")
  endif()
  list(APPEND imported ${name})
endforeach()

string(REGEX MATCH "Export\\[[0-9]+\\]:\n( - [^\n]*\n)*" export_section "${details}")
string(REGEX MATCHALL "-> \"[^\"]+\"" export_lines "${export_section}")
set(exported "")
foreach(line ${export_lines})
  string(REGEX REPLACE "^-> \"(.*)\"$" "\\1" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(DEFINED EXPORTS)
  set(expected ${EXPORTS} memory _initialize __heap_base)
  list(SORT expected)
  if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${MODULE} exports\n  ${exported}\nexpected\n  ${expected}")
  endif()
endif()

if(NOT ALLOW_FLOAT)
  execute_process(COMMAND ${OBJDUMP} -d ${MODULE} OUTPUT_VARIABLE code RESULT_VARIABLE r)
  if(r)
    message(FATAL_ERROR "wasm-objdump -d failed on ${MODULE}")
  endif()
  string(REGEX MATCHALL "\\| (f32|f64|f32x4|f64x2)\\.[a-z_0-9.]+[^\n]*" found "${code}")
  list(LENGTH found count)
  if(count GREATER 0)
    list(SUBLIST found 0 10 first)
    message(FATAL_ERROR "${count} floating-point instructions in ${MODULE}, e.g.\n${first}")
  endif()
  string(LENGTH "${code}" size)
  if(size LESS 1000)
    message(FATAL_ERROR "no code disassembled from ${MODULE}")
  endif()
endif()

file(SIZE ${MODULE} bytes)
if(DEFINED BUDGET AND bytes GREATER BUDGET)
  message(FATAL_ERROR "${MODULE} is ${bytes} bytes, over its budget of ${BUDGET}")
endif()
if(NOT imported)
  set(imported nothing)
endif()
message(STATUS "${MODULE}: ${bytes} bytes, imports ${imported}, exports ${exported}")
