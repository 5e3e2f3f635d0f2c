# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Regenerates the bundled sample stream and fails if it differs from the
# committed one (rerun make_generated_sample samples/generated.ruv to update).
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_generated_sample failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${SAMPLE} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${SAMPLE} is out of date: run make_generated_sample ${SAMPLE}")
endif()
