// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "job_pool.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace ruv::cli {
namespace {

// Descriptors the process may still open: its limit (ulimit -n) less those
// open now, counted in /proc/self/fd (a few, when it cannot be read).
size_t FreeDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<size_t>::max();
  }
  size_t open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++open;
  }
  open = error || open == 0 ? 8 : open - 1;  // the listing's own descriptor is among those counted
  return limit.rlim_cur > open ? static_cast<size_t>(limit.rlim_cur - open) : 0;
}

}  // namespace

size_t ThreadsFor(size_t jobs, unsigned requested, size_t descriptorsPerJob) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>(jobs, requested > 0 ? requested : cores);
  // At least one thread, even where the files would not all be open at once.
  const size_t fit = std::max<size_t>(1, FreeDescriptors() / std::max<size_t>(1, descriptorsPerJob));
  return std::min(threads, fit);
}

void RunJobs(size_t count, size_t threads, const std::function<void(size_t)>& run,
             const std::function<bool()>& stop) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count && !stop(); i = next++) run(i);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace ruv::cli
