// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The library's user count, raised by RuvDecodeHook and lowered by RuvDecodeUnhook.
#pragma once

#include <cstdint>

namespace ruv {

// One plain global per loaded library; hosts keep Hook/Unhook from overlapping.
extern uint32_t userCount;

inline bool IsHooked() { return userCount != 0; }

}  // namespace ruv
