// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The test fixture for running the ruv binary as users run it: a scratch
// folder, shell command lines with `ruv` standing for the binary, files read
// back. Shared by the CLI tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ruv::testing {

namespace fs = std::filesystem;

inline constexpr int kBadInput = 1;
inline constexpr int kUsage = 2;
inline constexpr int kIo = 3;
inline constexpr int kInterrupted = 130;
inline constexpr int kHangup = 129;

struct RunResult {
  int exitCode = -1;
  std::vector<uint8_t> out;
  std::string err;
};

inline std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Quotes `s` for the shell, single quotes inside included.
inline std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer report in the tool must not pass for the exit code of bad input.
    setenv("ASAN_OPTIONS", "exitcode=86", 0);
    setenv("UBSAN_OPTIONS", "exitcode=86:print_stacktrace=1", 0);
    std::string pattern = (fs::path(::testing::TempDir()) / "ruv-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  fs::path Fixture(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  // Runs a shell command line in the test folder, `ruv` standing for the binary.
  RunResult Shell(const std::string& line) const {
    const fs::path out = Path(".stdout"), err = Path(".stderr");
    const std::string command = "cd " + Quote(dir_.string()) + " && ruv() { " + Quote(RUV_BINARY) +
                                " \"$@\"; }; (" + line + ") > " + Quote(out.string()) + " 2> " + Quote(err.string()) +
                                " < /dev/null";
    RunResult run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    const std::vector<uint8_t> text = ReadFile(err);
    run.err.assign(text.begin(), text.end());
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A ruv process started in the test folder with `args`, standard input
  // from `input` (a path, or /dev/null), standard output to `output`,
  // standard error to .stderr-PID.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "/dev/null",
              const std::string& output = "/dev/null") const {
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir_.c_str()) != 0) _exit(127);
    // The input may be a FIFO: opening it here waits for its writer.
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string errName = ".stderr-" + std::to_string(getpid());
    const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    static char name[] = "ruv";
    argv.push_back(name);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RUV_BINARY, argv.data());
    _exit(127);
  }

  // Whether `child` catches SIGHUP, SIGINT and SIGTERM yet (its handlers are
  // installed), from the caught-signal mask in /proc.
  static bool CatchesStopSignals(pid_t child) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
      return (mask & wanted) == wanted;
    }
    return false;
  }

  // Standard error of a process from Start, removed once read.
  std::string StartedErrors(pid_t child) const {
    const fs::path path = Path(".stderr-" + std::to_string(child));
    const std::vector<uint8_t> bytes = ReadFile(path);
    fs::remove(path);
    return {bytes.begin(), bytes.end()};
  }

  // Polls `condition` every 10 ms until it holds or `seconds` pass.
  template <typename Condition>
  static bool WaitFor(Condition condition, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The exit code of `child`, waiting up to `seconds`; -1 when it did not
  // exit by then (it is then killed) or died of a signal.
  static int ExitCodeWithin(pid_t child, double seconds = 20.0) {
    int status = 0;
    const bool exited = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, seconds);
    if (!exited) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};


}  // namespace ruv::testing
