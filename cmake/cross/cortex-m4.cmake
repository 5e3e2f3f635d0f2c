# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# A Cortex-M4 class microcontroller without an operating system
# (gcc-arm-none-eabi): static libraries only, Thumb-2, soft-float calling
# convention (the decoder has no floating point, so M4F parts link it too when
# built with -mfloat-abi=hard instead).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m4 -mthumb -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=cortex-m4 -mthumb -mfloat-abi=soft -fno-threadsafe-statics")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# qemu-arm runs the Thumb-2 code of the test image (tests/cross/cortex-m4)
# on its default ARMv7-A core: the decoder uses no instruction that an M4
# has and that core lacks. (qemu 7.2's user mode aborts with -cpu cortex-m4.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
