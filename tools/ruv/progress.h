// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// A one-line progress bar for batches, drawn on standard error only when it
// is a terminal. Messages printed through it clear the bar first.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace ruv::cli {

class Progress {
 public:
  // `enabled` false: the bar stays hidden and Print only prints.
  Progress(size_t total, bool enabled) : total_(total), enabled_(enabled) {}
  ~Progress() { Clear(); }

  // Counts one item done and redraws.
  void Step();
  // Prints one line of text on standard error above the bar.
  void Print(const std::string& line);

 private:
  void Draw();   // with mutex_ held
  void Clear();

  std::mutex mutex_;
  size_t total_;
  size_t done_ = 0;
  bool enabled_;
  bool shown_ = false;
};

// One line of progress for a single long command (encode), on standard
// error when it is a terminal: redrawn at most ten times a second, cleared
// before the command prints anything else and when it ends.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Draws `text` unless the last drawing was less than 100 ms ago.
  void Show(const std::string& text);
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace ruv::cli
