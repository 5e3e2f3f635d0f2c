# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# The version macros of ruv.h and the CHANGELOG name the CMake project's
# version: a release that bumps one of them and not the others fails here.
#   cmake -DVERSION=x.y.z -DHEADER=include/ruv.h -DCHANGELOG=CHANGELOG.md -P check_version.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${HEADER} header)
set(found "")
foreach(part MAJOR MINOR PATCH)
  if(NOT header MATCHES "#define RUV_VERSION_${part} ([0-9]+)\n")
    message(FATAL_ERROR "${HEADER} does not define RUV_VERSION_${part}")
  endif()
  list(APPEND found ${CMAKE_MATCH_1})
endforeach()
list(JOIN found "." found)
if(NOT found STREQUAL VERSION)
  message(FATAL_ERROR "${HEADER} says version ${found}, the CMake project says ${VERSION}")
endif()
file(READ ${CHANGELOG} changelog)
string(REPLACE "." "\\." escaped ${VERSION})
if(NOT changelog MATCHES "\n## ${escaped}\n")
  message(FATAL_ERROR "${CHANGELOG} has no section \"## ${VERSION}\"")
endif()
message(STATUS "version ${VERSION} in ${HEADER} and ${CHANGELOG}")
