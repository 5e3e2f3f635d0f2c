// A one-line progress bar for batches, drawn on standard error only when it
// is a terminal. Messages printed through it clear the bar first.
#pragma once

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

}  // namespace ruv::cli
