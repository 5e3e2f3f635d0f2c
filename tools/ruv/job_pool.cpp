// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "job_pool.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ruv::cli {

size_t ThreadsFor(size_t jobs, unsigned requested) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min<size_t>(jobs, requested > 0 ? requested : cores);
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
