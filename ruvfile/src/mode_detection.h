// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Coding-mode detection: the caller's choice, then the encoder's header tag,
// then the one mode that reads the stream to its end by a clear margin over
// the others, found from the walks of every mode.
#pragma once

#include "stream_walk.h"

namespace ruvfile {

// The trials of the three walks, each over.
using ModeTrials = RuvFileModeTrial[RUV_CODING_MODES];

// Settles the mode of a stream with `header` (which passed the checks);
// `given` is -1 or the caller's mode; `trials` is null when the stream was
// not walked in every mode (then only a given or tagged mode settles it).
[[nodiscard]] RuvFileDetection DecideMode(const StreamHeader& header, int32_t given, const ModeTrials* trials);

// Walks all of `stream` in every mode, then decides.
[[nodiscard]] RuvFileDetection DetectMode(Bytes stream, int32_t given, bool everyMode);

}  // namespace ruvfile
