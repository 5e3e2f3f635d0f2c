# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# Cross-compiling to WebAssembly with clang's wasm32-wasi target and Debian's
# wasm32 runtime packages (wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32) and lld's wasm-ld:
#   cmake --preset wasm   (or -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake)
# Nothing is fetched: the sysroot is where Debian installs it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(RUV_WASM_CLANG_VERSION 14 CACHE STRING "Version suffix of clang and wasm-ld")
set(CMAKE_C_COMPILER clang-${RUV_WASM_CLANG_VERSION})
set(CMAKE_CXX_COMPILER clang++-${RUV_WASM_CLANG_VERSION})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-${RUV_WASM_CLANG_VERSION} CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB llvm-ranlib-${RUV_WASM_CLANG_VERSION} CACHE FILEPATH "Archive indexer")

# Debian puts wasi-libc under /usr/{include,lib}/wasm32-wasi and libc++ beside
# it, so the system root is /usr, as clang's WASI driver expects.
set(CMAKE_SYSROOT /usr)
# Nothing of a wasm build is installed; GNUInstallDirs cannot guess a libdir
# for a target whose pointer size CMake does not probe.
set(CMAKE_INSTALL_LIBDIR lib)

# Modules are reactors: no main, an _initialize export that runs constructors.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor")
# wasm32 has no exceptions in this toolchain; libc++ for it is built without
# them. 128-bit SIMD (in every current browser engine and Node since 16) lets
# the compiler vectorise the decoder's fixed-length loops as it does on x86:
# the same integer arithmetic, so the same bits, at nearly twice the speed.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fno-exceptions")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
