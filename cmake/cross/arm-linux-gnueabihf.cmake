# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# 32-bit ARM Linux, hard-float ABI (armhf: g++-arm-linux-gnueabihf, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RUV_CROSS_TRIPLE arm-linux-gnueabihf)
set(RUV_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
