// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Every command stopped by a signal while it waits for input or works: it
// exits promptly with 130 (SIGINT, SIGTERM) or 129 (SIGHUP) and leaves no
// partial output and no temporary file.
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "fixture_streams.h"

namespace ruv::testing {
namespace {

struct SignalCase {
  const char* name;
  std::vector<std::string> args;
  // What the FIFO on standard input carries before the signal (the rest never
  // comes): half of "stream" (a.ruv) or "speech" (a WAV), all of "raw",
  // "zeros", "header+zeros" (a.ruv's header, then zeros), or nothing.
  const char* feed;
  int signal;
  int exitCode;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signals : public Cli, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, StopTheCommandAndLeaveNothingBehind) {
  const SignalCase& c = GetParam();
  Fixture("a.ruv", TypicalStream(1, true, 3).bytes);
  ASSERT_EQ(Shell("ruv decode -q a.ruv -o speech.wav && ruv decode -q --raw a.ruv -o speech.raw").exitCode, 0);
  ASSERT_EQ(mkfifo(Path("feed").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("nf.ruv").c_str(), 0600), 0);  // FIFOs nobody writes
  ASSERT_EQ(mkfifo(Path("nf2.ruv").c_str(), 0600), 0);
  const std::vector<std::string> before = Listing();

  const pid_t child = Start(c.args, Path("feed").string());
  // Opening the FIFO for writing waits until the child has opened it.
  const int feed = open(Path("feed").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  std::vector<uint8_t> start;
  const std::string kind = c.feed;
  if (kind == "stream") start = ReadFile(Path("a.ruv"));
  if (kind == "speech") start = ReadFile(Path("speech.wav"));
  if (kind == "raw") start = ReadFile(Path("speech.raw"));
  if (kind == "stream" || kind == "speech") start.resize(start.size() / 2);  // the rest never comes
  if (kind == "zeros") start.assign(1 << 16, 0);
  if (kind == "header+zeros") {  // a stream header, then blocks of zeros without end
    start = ReadFile(Path("a.ruv"));
    start.resize(19 + (1 << 16), 0);
  }
  if (!start.empty()) {
    ASSERT_EQ(write(feed, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  }
  // The command is working, or waiting in a read, once its handlers are in
  // and it has taken what was written (a FIFO holds 64 KiB) or shown its
  // temporary output.
  ASSERT_TRUE(WaitFor([&] { return CatchesStopSignals(child); })) << "the command never started";
  WaitFor([&] {
    int pending = 0;
    for (const std::string& name : Listing()) {
      if (name.find(".ruv-") != std::string::npos) return true;
    }
    return ioctl(feed, FIONREAD, &pending) == 0 && pending == 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(child, c.signal);
  const int code = ExitCodeWithin(child);
  close(feed);
  const std::string errors = StartedErrors(child);
  fs::remove(Path("out"));  // the folder of a batch stays only if it holds something
  EXPECT_EQ(code, c.exitCode) << errors;
  EXPECT_NE(errors.find("interrupted"), std::string::npos) << errors;
  EXPECT_EQ(Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Signals,
    ::testing::Values(
        SignalCase{"DecodeInterrupted", {"decode", "-", "-o", "out.wav"}, "stream", SIGINT, kInterrupted},
        SignalCase{"DecodeTerminated", {"decode", "-", "-o", "out.wav"}, "stream", SIGTERM, kInterrupted},
        SignalCase{"DecodeHungUp", {"decode", "-", "-o", "out.wav"}, "stream", SIGHUP, kHangup},
        SignalCase{"DecodeFifoWithoutWriter", {"decode", "-o", "out.wav", "nf.ruv"}, "", SIGINT, kInterrupted},
        SignalCase{"DecodeBatchWithFifosWithoutWriter",
                   {"decode", "-j", "4", "-d", "out", "nf.ruv", "nf2.ruv"}, "", SIGTERM, kInterrupted},
        SignalCase{"InfoInterrupted", {"info", "-"}, "stream", SIGINT, kInterrupted},
        SignalCase{"InfoOfEndlessBlocksTerminated", {"info", "-"}, "header+zeros", SIGTERM, kInterrupted},
        SignalCase{"EncodeRawInterrupted", {"encode", "-", "--raw", "-o", "x.ruv"}, "raw", SIGINT, kInterrupted},
        SignalCase{"EncodeRawTerminated", {"encode", "-", "--raw", "-o", "x.ruv"}, "zeros", SIGTERM, kInterrupted},
        SignalCase{"EncodeRawHungUp", {"encode", "-", "--raw", "-o", "x.ruv"}, "raw", SIGHUP, kHangup},
        SignalCase{"EncodeWavTerminated", {"encode", "-", "-o", "x.ruv"}, "speech", SIGTERM, kInterrupted},
        SignalCase{"EncodeWavHungUp", {"encode", "-", "-o", "x.ruv"}, "speech", SIGHUP, kHangup},
        SignalCase{"CompareTerminated", {"compare", "-", "speech.wav"}, "speech", SIGTERM, kInterrupted},
        SignalCase{"CompareInterrupted", {"compare", "speech.wav", "-"}, "", SIGINT, kInterrupted}),
    [](const ::testing::TestParamInfo<SignalCase>& param) { return param.param.name; });

// A signal that comes between two files of a batch, while nothing fails,
// still stops it as an interrupted run. The child's standard error is a full
// pipe, so that it waits in writing the first file's summary line until the
// signal comes, and the second file is never started.
TEST_F(Cli, BatchStoppedBetweenFilesExitsAsInterrupted) {
  Fixture("a.ruv", TypicalStream(1, true, 3).bytes);
  Fixture("b.ruv", TypicalStream(1, true, 4).bytes);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(fcntl(err[1], F_SETFL, O_NONBLOCK), 0);
  const char filler = 'x';
  while (write(err[1], &filler, 1) == 1) {
  }
  ASSERT_EQ(fcntl(err[1], F_SETFL, 0), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir_.c_str()) != 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(127);
    close(err[0]);
    execl(RUV_BINARY, "ruv", "decode", "-v", "-j", "1", "-d", "out", "a.ruv", "b.ruv", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("out/a.wav")); })) << "the first file was never decoded";
  kill(child, SIGINT);
  std::string errors;
  char piece[4096];
  for (ssize_t got; (got = read(err[0], piece, sizeof piece)) > 0;) errors.append(piece, static_cast<size_t>(got));
  close(err[0]);
  EXPECT_EQ(ExitCodeWithin(child), kInterrupted) << errors.substr(std::min(errors.size(), errors.find_first_not_of('x')));
  EXPECT_NE(errors.find("interrupted; 1 of 2 files were not decoded"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("out/b.wav")));
}

}  // namespace
}  // namespace ruv::testing
