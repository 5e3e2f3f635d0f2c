// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv info: what a stream holds, found without decoding it: ruvfile scans
// the block headers in every coding mode, in constant memory without --blocks.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "byte_input.h"
#include "commands.h"
#include "interrupt.h"
#include "messages.h"
#include "ruvfile_source.h"
#include "stream_report.h"

namespace ruv::cli {
namespace {

// Reports what each input stream holds, as text or JSON on standard output, with errors and hints
// on standard error. RunInfo takes the inputs in order; Inspect turns each into a StreamReport,
// whether the scan succeeded or not, so that one bad input does not stop the rest. PrintText
// writes a report at once, while JSON is collected and written after the last input. The exit code
// is the most serious one met.
struct InfoOptions {
  std::vector<std::string> inputs;
  bool blocks = false;
  bool json = false;
  int mode = -1;
};

// The bytes of the input: a file's size, of which a refused file had only its
// first piece read; for a pipe, what came through it.
uint64_t InputBytes(const ByteInput& input, const RuvFileSource& source) {
  // A pipe has no size and counts as 0 there, so the bytes read win. A file of 1000000 bytes
  // refused after 4096 still reports 1000000.
  return std::max(source.bytesRead(), input.SeekableSize().value_or(0));
}

// Reads the input through ruvfile's scan of every coding mode.
StreamReport Inspect(const std::string& path, int32_t givenMode, bool withBlocks) {
  // A failure to open becomes a report as well, with only name, code and message filled in, so
  // RunInfo needs no separate path for it.
  Result<ByteInput> opened = ByteInput::Open(path);
  if (!opened.ok()) {
    StreamReport report;
    report.name = DisplayName(path);
    report.code = opened.status().code;
    report.error = opened.status().message;
    return report;
  }
  ByteInput& input = opened.value();
  // The callbacks read through `source`, and `source` through `input`, so both must outlive
  // `file`. Each path below closes it before they go out of scope.
  RuvFileSource source(input);
  const RuvFileOptions options = ScanOptions(givenMode, withBlocks);
  const RuvFileCallbacks callbacks = source.Callbacks();
  RuvFile* file = nullptr;
  RuvFileError error{};
  int32_t status = RuvFileOpenCallbacks(&callbacks, &options, &file, &error);
  // Scans only what opened; otherwise the status of the failed open is kept for the report.
  if (status == RUVFILE_OK) status = RuvFileScan(file);
  // The library's status says only that a read failed. The source knows the cause, such as an I/O
  // error or a signal, and its code and message are reported instead.
  if (status == RUVFILE_ERR_READ && source.failure()) {
    RuvFileClose(file);
    StreamReport report;
    report.name = input.name();
    report.bytes = InputBytes(input, source);
    report.code = source.failure()->code;
    report.error = source.failure()->message;
    return report;
  }
  // A failed scan leaves its details in the handle, a failed open in `error`. MakeReport gets the
  // handle only after a complete scan, and must be done with it before the close below.
  StreamReport report = MakeReport(input.name(), InputBytes(input, source), source.start(), status,
                                   file != nullptr && status != RUVFILE_OK ? *RuvFileLastError(file) : error,
                                   status == RUVFILE_OK ? file : nullptr, withBlocks);
  RuvFileClose(file);
  return report;
}

// The pattern must hold exactly one conversion for a double: "%.1f" with 86.04 gives "86.0".
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

void PrintText(const StreamReport& r, bool withBlocks) {
  std::printf("file:         %s (%llu bytes)\n", r.name.c_str(), static_cast<unsigned long long>(r.bytes));
  if (r.headerRead) {
    std::printf("header:       %u Hz, version %u, extra", r.sampleRate, r.version);
    for (uint32_t v : r.extra) std::printf(" 0x%04X", v);
    std::printf("\n");
  }
  if (ShowsTrials(r)) {
    for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) {
      std::printf("  mode %u:     %s\n", m, DescribeTrial(r.info.detection.trials[m]).c_str());
    }
  }
  // The counts below depend on the coding mode, so without a settled one the report ends here;
  // RunInfo has already printed the error.
  if (!r.settled) return;
  const RuvFileBlockCounts& c = r.info.counts;
  // %llu needs unsigned long long, which uint64_t is not on every platform.
  const auto count = [](uint64_t n) { return static_cast<unsigned long long>(n); };
  std::printf("coding mode:  %d (%s)\n", r.info.codingMode, DescribeModeSource(r.info.detection.source).c_str());
  // The cast comes before the division, so fractions survive: 1230 ms print as 1.230 s, not 1.000
  // s.
  std::printf("duration:     %s (%llu frames)\n",
              Format("%.3f s", static_cast<double>(c.frames * RUV_FRAME_MS) / 1000).c_str(), count(c.frames));
  std::printf("bit rate:     %s over the blocks, frames of %s bits on average\n",
              Format("%.0f bit/s", BitRate(r)).c_str(), Format("%.1f", AverageFrameBits(r)).c_str());
  // The total is the sum of the five kinds. Long blocks are left out of it because they are
  // already among the counted ones.
  std::printf("blocks:       %llu: %llu of eight frames, %llu counted, %llu silent, %llu frameless, %llu end of stream\n",
              count(c.eightFrames + c.counted + c.silent + c.frameless + c.endOfStream), count(c.eightFrames),
              count(c.counted), count(c.silent), count(c.frameless), count(c.endOfStream));
  if (c.longBlocks > 0) {
    std::printf("              %llu counted blocks exceed the %u bytes a decoder takes per call "
                "(ruv decode splits them)\n",
                count(c.longBlocks), unsigned{RUV_MAX_BLOCK_INPUT_BYTES});
  }
  if (r.info.problem == RUVFILE_PROBLEM_NONE) std::printf("problems:     none\n");
  if (!r.modeHint.empty()) std::printf("coding mode:  %s\n", r.modeHint.c_str());
  if (r.info.problem != RUVFILE_PROBLEM_NONE) {
    const StreamProblem p = ProblemOf(r.info);
    std::printf("problem:      byte %llu: %s\n", count(p.offset), DescribeProblem(p).c_str());
  }
  if (!withBlocks) return;
  // The widths match the rows below: the duration heading is nine wide, for six digits and " ms".
  std::printf("\n%10s  %-13s %6s %6s %9s\n", "offset", "type", "frames", "bytes", "duration");
  for (const RuvFileBlock& b : r.blockList) {
    std::printf("%10llu  %-13s %6u %6u %6u ms\n", count(b.byteOffset), KindName(b.type), b.frames, b.bytes,
                b.durationMs);
  }
}

ExitCode RunInfo(const InfoOptions& options) {
  ExitCode worst = ExitCode::kOk;
  nlohmann::json all = nlohmann::json::array();
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    const StreamReport report = Inspect(options.inputs[i], options.mode, options.blocks);
    // Keeps the more serious code: a damaged stream (1) followed by an unreadable file (3) ends
    // with 3, and a good file after them does not lower it.
    worst = Worse(worst, report.code);
    if (!report.modeHint.empty()) std::fprintf(stderr, "ruv: %s\n", Located(report.name, std::nullopt, report.modeHint).c_str());
    if (!report.error.empty()) {
      // rfind from position 0 can match only at the start, so this is a prefix test. It keeps the
      // name from being printed twice.
      const bool located = report.error.rfind(report.name + ": ", 0) == 0;  // I/O messages name the file already
      const std::string text = located ? report.error : Located(report.name, report.errorOffset, report.error);
      std::fprintf(stderr, "ruv: %s\n", text.c_str());
    }
    // A signal ends the whole run, not just this input. With --json nothing has been printed by
    // then, so the reports collected so far are dropped.
    if (report.code == ExitCode::kInterrupted) return report.code;
    if (options.json) {
      all.push_back(ToJson(report, options.blocks));
    } else {
      if (i > 0) std::printf("\n");
      // An input that could not be opened has neither bytes nor a header, so it leaves only its
      // error message.
      if (report.bytes > 0 || report.headerRead) PrintText(report, options.blocks);
    }
  }
  if (options.json) {
    // Each input adds one entry, so a single input prints a bare object and several print an
    // array. Scripts have to expect both.
    const nlohmann::json& out = all.size() == 1 ? all[0] : all;
    // Names are escaped already; anything else that is not UTF-8 becomes U+FFFD.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }
  // Output is buffered, so a full disk may show only at the flush; ferror catches a write that
  // failed earlier. Without this check, lost output could still exit with 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ruv: <stdout>: write error; check where the output goes\n");
    return Worse(worst, ExitCode::kIo);
  }
  return worst;
}

}  // namespace

// CLI11 fills the options after this function has returned, so the callback shares ownership of
// them.
void AddInfoCommand(CLI::App& app, ExitCode& result) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand("info", "Show a stream's header, coding mode, duration and blocks");
  command->footer(ExitCodeHelp());
  command->add_option("inputs", options->inputs, "Stream files; - for standard input")->required();
  command->add_flag("--blocks", options->blocks, "List every block: offset, type, frames, bytes, duration");
  command->add_flag("--json", options->json, "Print JSON for scripts (an array for several files)");
  // Left out, the mode stays at -1, which the check would refuse from a user, so it can mean that
  // none was given.
  command->add_option("--mode", options->mode, "Coding mode of the stream (default: header tag, else detected)")
      ->check(NonEmpty())
      ->check(CLI::IsMember({0, 1, 2}));
  command->callback([options, &result] { result = RunInfo(*options); });
}

}  // namespace ruv::cli
