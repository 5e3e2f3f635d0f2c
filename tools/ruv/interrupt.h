// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Ctrl-C, kill and a closed terminal: SIGINT, SIGTERM and SIGHUP only raise a
// flag and wake every wait below; the loops test the flag between blocks, so
// that they can remove partial outputs before exiting.
#pragma once

#include "exit_codes.h"

namespace ruv::cli {

// Installs the handlers (without SA_RESTART, so that a blocked call returns)
// and ignores SIGPIPE, so that a closed pipe shows up as a write error.
void InstallInterruptHandlers();

[[nodiscard]] bool Interrupted();

// The exit code for the signal that came: 129 for SIGHUP, 130 for the others.
[[nodiscard]] ExitCode InterruptExitCode();

// What a descriptor is waited for.
enum class Readiness { kReadable, kWritable };

// Waits until `fd` is ready (or has failed, which the next call reports) or a
// signal comes; false when a signal came. Every waiting thread wakes at once.
[[nodiscard]] bool WaitUntilReady(int fd, Readiness readiness);

// Sleeps up to `milliseconds` unless a signal comes first; false when it did.
[[nodiscard]] bool PauseUnlessInterrupted(int milliseconds);

}  // namespace ruv::cli
