// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Running a batch of independent jobs on a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace ruv::cli {

// Threads for `jobs` jobs: `requested` if set, else one per core, never more
// than the jobs, and no more than can hold `descriptorsPerJob` open files each
// within the limit on open files (ulimit -n), of which some are open already.
[[nodiscard]] size_t ThreadsFor(size_t jobs, unsigned requested, size_t descriptorsPerJob);

// Calls run(i) once for every i in [0, count), on `threads` threads (the
// calling one among them), each thread taking the next index as it becomes
// free; stops handing out indices once stop() is true.
void RunJobs(size_t count, size_t threads, const std::function<void(size_t)>& run,
             const std::function<bool()>& stop);

}  // namespace ruv::cli
