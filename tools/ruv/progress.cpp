// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "progress.h"

#include <cstdio>

namespace ruv::cli {

namespace {
// Keeps one line on standard error up to date by returning to its start and erasing it before each
// redraw, either as a bar of counted items or as free text. Both classes remember in shown_
// whether such a line is on screen, so clearing writes nothing when there is none.
constexpr size_t kBarWidth = 30;
}

void Progress::Step() {
  std::lock_guard lock(mutex_);
  ++done_;
  Draw();
}

void Progress::Print(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (shown_) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s\n", line.c_str());
  shown_ = false;
  Draw();
}

void Progress::Draw() {
  if (!enabled_ || total_ == 0) return;
  // Integer division rounds down: 7 of 20 items give 7 * 30 / 20 = 10 marks and 20 dots. done_
  // must not exceed total_, or the subtraction below wraps.
  const size_t filled = done_ * kBarWidth / total_;
  std::string bar(filled, '#');
  bar.append(kBarWidth - filled, '.');
  std::fprintf(stderr, "\r\033[Kdecoding [%s] %zu/%zu", bar.c_str(), done_, total_);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  std::lock_guard lock(mutex_);
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

void ProgressLine::Show(const std::string& text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

}  // namespace ruv::cli
