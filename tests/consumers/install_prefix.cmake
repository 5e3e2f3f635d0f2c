# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Installs the libraries and development files of the build tree BUILD into a
# fresh PREFIX, as a host's machine would have them.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${PREFIX})
foreach(component Runtime HostRuntime Development)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component ${component}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "installing ${component} into ${PREFIX} failed:\n${log}")
  endif()
endforeach()
