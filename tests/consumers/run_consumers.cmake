# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds the consumer project one way and checks that its four hosts (C and
# C++, shared and static) decode STREAM to the same PCM, EXPECTED's SHA-256.
#   cmake -DROUTE=find_package|pkg-config|add_subdirectory -DPREFIX=DIR -DWORK=DIR
#         -DSOURCE=RUV_TREE -DSTREAM=FILE -DMODE=N -DEXPECTED=SHA256
#         [-DC_COMPILER=cc -DCXX_COMPILER=c++ -DGENERATOR=Ninja] -P run_consumers.cmake
# PREFIX is where ruv is installed (unused by add_subdirectory).
cmake_minimum_required(VERSION 3.20)
foreach(var ROUTE WORK SOURCE STREAM MODE EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_consumers.cmake needs -D${var}=...")
  endif()
endforeach()

set(build ${WORK}/${ROUTE})
file(REMOVE_RECURSE ${build})
set(args -S ${SOURCE}/tests/consumers/project -B ${build} -DRUV_ROUTE=${ROUTE} -DCMAKE_BUILD_TYPE=Release)
if(GENERATOR)
  list(APPEND args -G ${GENERATOR})
endif()
foreach(lang C CXX)
  if(${lang}_COMPILER)
    list(APPEND args -DCMAKE_${lang}_COMPILER=${${lang}_COMPILER})
  endif()
endforeach()
# Each route sees the install only the way it is meant to find it.
if(ROUTE STREQUAL "find_package")
  list(APPEND args -DCMAKE_PREFIX_PATH=${PREFIX})
elseif(ROUTE STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
  # Debian's multiarch libdir when ruv was installed with a /usr prefix.
  file(GLOB multiarch_pc_dirs ${PREFIX}/lib/*/pkgconfig)
  foreach(dir ${multiarch_pc_dirs})
    set(ENV{PKG_CONFIG_PATH} "$ENV{PKG_CONFIG_PATH}:${dir}")
  endforeach()
elseif(ROUTE STREQUAL "add_subdirectory")
  list(APPEND args -DRUV_SOURCE_DIR=${SOURCE})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "${ROUTE}: configuring the consumer project failed:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} -j 4 RESULT_VARIABLE failed OUTPUT_VARIABLE log
                ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "${ROUTE}: building the consumer hosts failed:\n${log}")
endif()

set(mismatch "")
foreach(host c_host_shared c_host_static cxx_host_shared cxx_host_static)
  set(output ${build}/${host}.raw)
  execute_process(COMMAND ${build}/${host} ${MODE} ${STREAM} ${output} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "${ROUTE} ${host}: exit ${failed}\n${log}")
  endif()
  file(SHA256 ${output} sum)
  message(STATUS "${ROUTE} ${host}: ${sum}")
  if(NOT sum STREQUAL EXPECTED)
    list(APPEND mismatch ${host})
  endif()
endforeach()
# The static hosts hold no reference to the shared library.
foreach(host c_host_static cxx_host_static)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${build}/${host} RESOLVED_DEPENDENCIES_VAR deps
       UNRESOLVED_DEPENDENCIES_VAR unresolved)
  foreach(dep ${deps} ${unresolved})
    if(dep MATCHES "libruv")
      message(FATAL_ERROR "${ROUTE} ${host} links ${dep}, not the static library")
    endif()
  endforeach()
endforeach()
if(mismatch)
  message(FATAL_ERROR "${ROUTE}: ${mismatch} decoded to a different checksum than ${EXPECTED}")
endif()
