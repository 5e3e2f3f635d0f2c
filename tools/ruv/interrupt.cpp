// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace ruv::cli {
namespace {

// Read by every thread; lock-free atomics are safe to set from a handler.
std::atomic<int> interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe that the handler writes one byte into and nobody reads: once a
// signal has come it stays readable, so every poll on it returns at once.
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  interruptSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

// Polls `fd` (or none, -1) beside the wake pipe; false when a signal came.
bool PollWithWake(int fd, short events, int timeoutMs) {
  for (;;) {
    if (Interrupted()) return false;
    pollfd fds[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (Interrupted()) return false;
    return true;
  }
}

}  // namespace

void InstallInterruptHandlers() {
  int fds[2];
  if (wakeRead < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return interruptSignal.load(std::memory_order_relaxed) != 0; }

ExitCode InterruptExitCode() {
  return interruptSignal.load(std::memory_order_relaxed) == SIGHUP ? ExitCode::kHangup : ExitCode::kInterrupted;
}

bool WaitUntilReady(int fd, Readiness readiness) {
  return PollWithWake(fd, readiness == Readiness::kReadable ? POLLIN : POLLOUT, -1);
}

bool PauseUnlessInterrupted(int milliseconds) { return PollWithWake(-1, 0, milliseconds); }

}  // namespace ruv::cli
