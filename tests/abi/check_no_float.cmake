# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# The library's object code holds no floating-point instruction: no x87, and no
# scalar or packed single/double arithmetic or conversion (integer SIMD and plain
# register moves are fine).
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE code RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
set(float_ops "(add|sub|mul|div|sqrt|min|max|rcp|rsqrt|round|comi|ucomi|cmp|hadd|hsub|dp|fmadd[0-9]*|fmsub[0-9]*|fnmadd[0-9]*)(ss|sd|ps|pd)|cvt[a-z0-9]*(ss|sd|ps|pd)[a-z0-9]*|f(ld|st|add|sub|mul|div|sqrt|sin|cos|prem|ild|ist|istp|stp|com|ucom)[a-z]*")
string(REGEX MATCHALL "\t(v?(${float_ops})) [^\n]*" found "${code}")
list(LENGTH found count)
if(count GREATER 0)
  list(SUBLIST found 0 10 first)
  message(FATAL_ERROR "${count} floating-point instructions in ${LIBRARY}, e.g.\n${first}")
endif()
string(LENGTH "${code}" size)
if(size LESS 1000)
  message(FATAL_ERROR "no code disassembled from ${LIBRARY}")
endif()
message(STATUS "no floating-point instructions in ${size} bytes of disassembly")
