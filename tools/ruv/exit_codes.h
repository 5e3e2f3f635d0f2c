// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The exit codes of the ruv command, one per cause, as its --help lists them.
#pragma once

namespace ruv::cli {

enum class ExitCode : int {
  kOk = 0,
  kBadInput = 1,      // not a stream, or a damaged one (what is sound was still decoded)
  kUsage = 2,         // bad arguments
  kIo = 3,            // a file cannot be read or written, or the output exists
  kHangup = 129,      // stopped by SIGHUP (the terminal closed); partial outputs removed
  kInterrupted = 130  // stopped by SIGINT (Ctrl-C) or SIGTERM; partial outputs removed
};

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

// The more serious of two outcomes, for a batch that reports one code.
constexpr ExitCode Worse(ExitCode a, ExitCode b) {
  constexpr auto rank = [](ExitCode c) {
    switch (c) {
      case ExitCode::kOk: return 0;
      case ExitCode::kBadInput: return 1;
      case ExitCode::kIo: return 2;
      case ExitCode::kUsage: return 3;
      case ExitCode::kHangup: return 4;
      case ExitCode::kInterrupted: return 4;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace ruv::cli
