// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The decoder's vector paths in benchmarks: each stage with vector code is
// timed once per path it has that this CPU runs, so that every path's gain
// shows side by side with the portable code.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "fixed/vector_path.h"

namespace ruv::bench {

// Selects a path for the life of the object, then restores the one before.
class ScopedVectorPath {
 public:
  explicit ScopedVectorPath(VectorPath path) : previous_(ActiveVectorPath()) { ForceVectorPath(path); }
  ~ScopedVectorPath() { ForceVectorPath(previous_); }
  ScopedVectorPath(const ScopedVectorPath&) = delete;
  ScopedVectorPath& operator=(const ScopedVectorPath&) = delete;

 private:
  VectorPath previous_;
};

// Registers `name`/path:<path> for each of `paths` that this CPU runs; the
// benchmark function runs with that path selected.
template <typename Function, typename... Args>
void RegisterPerPath(const std::string& name, std::initializer_list<VectorPath> paths, Function function,
                     Args... args) {
  for (VectorPath path : paths) {
    if (!VectorPathSupported(path)) continue;
    benchmark::RegisterBenchmark((name + "/path:" + VectorPathName(path)).c_str(),
                                 [=](benchmark::State& state) {
                                   const ScopedVectorPath selected(path);
                                   function(state, args...);
                                 });
  }
}

}  // namespace ruv::bench
