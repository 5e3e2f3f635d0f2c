# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Runs PROGRAM MODE STREAM OUTPUT and checks OUTPUT's SHA-256 against EXPECTED.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${PROGRAM} ${MODE} ${STREAM} ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} exited with ${failed}")
endif()
file(SHA256 ${OUTPUT} sum)
if(NOT sum STREQUAL EXPECTED)
  message(FATAL_ERROR "${PROGRAM} decoded ${STREAM} to SHA-256 ${sum}, expected ${EXPECTED}")
endif()
