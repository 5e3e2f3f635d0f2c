# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# The fuzz targets, shared by fuzz/CMakeLists.txt (libFuzzer builds) and
# tests/hardening/CMakeLists.txt (replay of the seed corpora as tests).
# Each target is <name>_fuzzer.cpp with its corpus in corpus/<name>/.
set(RUV_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(RUV_FUZZ_TARGETS decode_block header_query silence_differential ruvfile)
set(RUV_FUZZ_LIBS_decode_block ruv_static)
set(RUV_FUZZ_LIBS_header_query ruv_static)
set(RUV_FUZZ_LIBS_silence_differential ruv_static)
set(RUV_FUZZ_LIBS_ruvfile ruvfile_static)
