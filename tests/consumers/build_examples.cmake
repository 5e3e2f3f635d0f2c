# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds examples/ as a project of its own against the ruv installed in
# PREFIX, as its CMakeLists.txt tells a user to, and runs the example.
#   cmake -DSOURCE=RUV_TREE -DPREFIX=DIR -DWORK=DIR [-DC_COMPILER=cc -DGENERATOR=Ninja] -P build_examples.cmake
cmake_minimum_required(VERSION 3.20)
set(dir ${WORK}/examples)
file(REMOVE_RECURSE ${dir})
set(args -S ${SOURCE}/examples -B ${dir} -DCMAKE_PREFIX_PATH=${PREFIX} -DRUV_WERROR=ON)
if(GENERATOR)
  list(APPEND args -G ${GENERATOR})
endif()
if(C_COMPILER)
  list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
foreach(step configure build run)
  if(step STREQUAL "configure")
    set(command ${CMAKE_COMMAND} ${args})
  elseif(step STREQUAL "build")
    set(command ${CMAKE_COMMAND} --build ${dir})
  else()
    set(command ${dir}/decode_to_raw - ${SOURCE}/samples/lv0880.m1.ruv ${dir}/lv0880.raw)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "examples/ against ${PREFIX}: ${step} failed:\n${log}")
  endif()
endforeach()
message(STATUS "examples/ builds against ${PREFIX} and decodes")
