#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace ruv::cli {
namespace {

// Read by every decoding thread; a lock-free atomic is safe to set from a handler.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interruptFlag.store(true, std::memory_order_relaxed); }

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return interruptFlag.load(std::memory_order_relaxed); }

}  // namespace ruv::cli
