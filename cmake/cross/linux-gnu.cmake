# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Shared part of the Linux cross toolchains: Debian's cross compilers for the
# triple RUV_CROSS_TRIPLE, its libraries in /usr/<triple>, and qemu-user
# (RUV_CROSS_QEMU) to run what is built, which CTest then does by itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${RUV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RUV_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${RUV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RUV_CROSS_QEMU} -L /usr/${RUV_CROSS_TRIPLE})
