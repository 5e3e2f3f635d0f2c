// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv info: what a stream holds, found without decoding it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "byte_input.h"
#include "commands.h"
#include "interrupt.h"
#include "messages.h"
#include "ruv_stream/stream_reader.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::cli {
namespace {

using stream::BlockClass;
using stream::BlockInfo;
using stream::ModeSource;

struct InfoOptions {
  std::vector<std::string> inputs;
  bool blocks = false;
  bool json = false;
  int mode = -1;
};

// Everything `info` reports about one file.
struct StreamReport {
  std::string name;
  size_t bytes = 0;
  std::string error;  // a reason the stream could not be read at all
  std::optional<uint64_t> errorOffset;
  ExitCode code = ExitCode::kOk;
  stream::StreamHeaderInfo header;
  bool headerRead = false;
  stream::ModeDetection detection;
  stream::StreamLayout layout;  // its block list only with --blocks
  std::string modeHint;         // when the mode given or tagged looks wrong
  // Totals over the sound blocks.
  std::array<uint64_t, 6> blocksByClass{};
  uint64_t frames = 0;
  uint64_t frameBits = 0;
  uint64_t durationMs = 0;
  uint64_t longBlocks = 0;  // blocks longer than one decoder call takes
};

// The walk of one coding mode over the input: totals always, the block list
// only when asked for, so that memory stays bounded without --blocks.
struct ModeWalk {
  explicit ModeWalk(uint32_t mode) : walker(mode) {}
  stream::LayoutWalker walker;
  std::vector<BlockInfo> list;
  std::array<uint64_t, 6> blocksByClass{};
  uint64_t frames = 0, frameBits = 0, durationMs = 0, longBlocks = 0;

  void Feed(std::span<const uint8_t> bytes, bool keepList) {
    std::vector<BlockInfo> found;
    walker.Feed(bytes, &found);
    for (const BlockInfo& block : found) {
      ++blocksByClass[static_cast<size_t>(stream::ClassOfBlockType(block.type))];
      frames += block.completeFrames;
      frameBits += block.bits - block.headerBits;
      durationMs += block.DurationMs();
      if (block.bytes > stream::kDecoderInputBytes) ++longBlocks;
    }
    if (keepList) list.insert(list.end(), found.begin(), found.end());
  }
};

const char* ClassName(BlockClass kind) {
  switch (kind) {
    case BlockClass::kEightFrames: return "eight_frames";
    case BlockClass::kCounted: return "counted";
    case BlockClass::kSilent: return "silent";
    case BlockClass::kFrameless: return "frameless";
    case BlockClass::kEndOfStream: return "end_of_stream";
    case BlockClass::kInvalid: return "invalid";
  }
  return "invalid";
}

const char* SourceName(ModeSource source) {
  switch (source) {
    case ModeSource::kGiven: return "given";
    case ModeSource::kHeaderTag: return "header_tag";
    case ModeSource::kParse: return "parse";
    case ModeSource::kNoFrames: return "no_frames";
    case ModeSource::kUndecided: return "undecided";
  }
  return "undecided";
}

const char* ProblemName(stream::ProblemKind kind) {
  switch (kind) {
    case stream::ProblemKind::kInvalidBlock: return "invalid_block";
    case stream::ProblemKind::kTruncatedBlock: return "truncated_block";
    case stream::ProblemKind::kTrailingData: return "trailing_data";
    case stream::ProblemKind::kNoEndOfStream: return "no_end_of_stream";
  }
  return "unknown";
}

// Reads the input a chunk at a time through a walk of every coding mode (block
// headers and frame lengths only), then settles the mode.
StreamReport Inspect(const std::string& path, std::optional<uint32_t> givenMode, bool withBlocks) {
  StreamReport report;
  report.name = DisplayName(path);
  Result<ByteInput> opened = ByteInput::Open(path);
  if (!opened.ok()) {
    report.code = opened.status().code;
    report.error = opened.status().message;
    return report;
  }
  ByteInput& input = opened.value();
  std::array<ModeWalk, 3> walks{ModeWalk(0), ModeWalk(1), ModeWalk(2)};
  std::vector<uint8_t> start;  // the first bytes, for the header's message
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    if (Interrupted()) {
      report.code = ExitCode::kInterrupted;
      report.error = Located(report.name, report.bytes, "interrupted");
      return report;
    }
    size_t got = 0;
    if (Status status = input.ReadInto(chunk, got); !status.ok()) {
      report.code = status.code;
      report.error = status.message;
      return report;
    }
    if (got == 0) break;
    const std::span<const uint8_t> bytes(chunk.data(), got);
    if (start.size() < stream::kStreamHeaderBytes) {
      start.insert(start.end(), bytes.begin(), bytes.begin() + std::min(got, stream::kStreamHeaderBytes - start.size()));
    }
    report.bytes += got;
    const stream::LayoutWalker& first = walks[0].walker;
    // The block list is kept for the mode given or tagged, else for all three.
    uint32_t known = 3;  // none
    if (givenMode) {
      known = *givenMode;
    } else if (first.headerDone()) {
      known = stream::TaggedCodingMode(first.header().extra).value_or(3);
    }
    for (uint32_t m = 0; m < 3; ++m) walks[m].Feed(bytes, withBlocks && (known == 3 || known == m));
    // A header that fails ends the reading at once: the rest is not a stream.
    if (first.headerDone() && first.header().status != stream::HeaderStatus::kOk) break;
  }
  for (ModeWalk& walk : walks) walk.walker.Finish();

  report.header = walks[0].walker.header();
  if (report.header.status != stream::HeaderStatus::kOk) {
    const HeaderMessage problem = DescribeHeaderProblem(start);
    report.code = ExitCode::kBadInput;
    report.error = problem.text;
    report.errorOffset = problem.offset;
    // With the lead byte right, the fields are worth showing; otherwise they are noise.
    report.headerRead = report.header.status == stream::HeaderStatus::kBadRate ||
                        report.header.status == stream::HeaderStatus::kBadVersion;
    return report;
  }
  report.headerRead = true;
  std::array<stream::ModeTrial, 3> trials{};
  for (uint32_t m = 0; m < 3; ++m) trials[m] = stream::TrialOf(walks[m].walker);
  report.detection = stream::DecideCodingMode(report.header, givenMode, trials);
  if (!report.detection.mode) {
    report.code = ExitCode::kBadInput;
    report.error = DescribeUndecidedMode(report.detection);
    return report;
  }
  ModeWalk& walk = walks[*report.detection.mode];
  report.layout.header = report.header;
  report.layout.blocks = std::move(walk.list);
  report.layout.problems = walk.walker.problems();
  report.layout.endOfStream = walk.walker.endOfStream();
  report.layout.soundBytes = walk.walker.soundBytes();
  report.blocksByClass = walk.blocksByClass;
  report.frames = walk.frames;
  report.frameBits = walk.frameBits;
  report.durationMs = walk.durationMs;
  report.longBlocks = walk.longBlocks;
  for (const stream::StreamProblem& problem : report.layout.problems) {
    if (stream::LosesSpeech(problem.kind)) report.code = ExitCode::kBadInput;
  }
  if (report.code != ExitCode::kOk && report.detection.source != ModeSource::kParse) {
    if (const std::optional<uint32_t> other = OtherCleanMode(trials, *report.detection.mode)) {
      report.modeHint = DescribeWrongMode(report.detection, *other);
    }
  }
  return report;
}

double BitRate(const StreamReport& r) {
  if (r.durationMs == 0) return 0.0;
  const double blockBytes = static_cast<double>(r.layout.soundBytes - stream::kStreamHeaderBytes);
  return blockBytes * 8.0 * 1000.0 / static_cast<double>(r.durationMs);
}

double AverageFrameBits(const StreamReport& r) {
  return r.frames == 0 ? 0.0 : static_cast<double>(r.frameBits) / static_cast<double>(r.frames);
}

nlohmann::json ToJson(const StreamReport& r, bool withBlocks) {
  nlohmann::json j;
  j["file"] = r.name;
  j["bytes"] = r.bytes;
  if (r.headerRead) {
    j["header"] = {{"sample_rate", r.header.sampleRate},
                   {"version", r.header.version},
                   {"extra", r.header.extra},
                   {"tagged", stream::TaggedCodingMode(r.header.extra).has_value()}};
  }
  if (!r.error.empty()) {
    j["error"] = r.error;
    j["error_offset"] = r.errorOffset ? nlohmann::json(*r.errorOffset) : nlohmann::json(nullptr);
  }
  if (r.detection.tried) {
    nlohmann::json trials = nlohmann::json::array();
    for (uint32_t m = 0; m < 3; ++m) {
      trials.push_back({{"mode", m}, {"result", DescribeTrial(r.detection.trials[m])}});
    }
    j["mode_trials"] = trials;
  }
  if (r.headerRead && r.header.status == stream::HeaderStatus::kOk) {
    j["coding_mode"] = r.detection.mode ? nlohmann::json(*r.detection.mode) : nlohmann::json(nullptr);
    j["mode_source"] = SourceName(r.detection.source);
  }
  if (!r.detection.mode) return j;
  j["duration_ms"] = r.durationMs;
  j["frames"] = r.frames;
  j["bit_rate"] = BitRate(r);
  j["average_frame_bits"] = AverageFrameBits(r);
  nlohmann::json counts;
  uint64_t total = 0;
  for (size_t k = 0; k < r.blocksByClass.size(); ++k) {
    if (static_cast<BlockClass>(k) == BlockClass::kInvalid) continue;
    counts[ClassName(static_cast<BlockClass>(k))] = r.blocksByClass[k];
    total += r.blocksByClass[k];
  }
  counts["total"] = total;
  counts["longer_than_decoder_input"] = r.longBlocks;
  j["blocks"] = counts;
  nlohmann::json problems = nlohmann::json::array();
  for (const stream::StreamProblem& p : r.layout.problems) {
    problems.push_back({{"kind", ProblemName(p.kind)},
                        {"offset", p.offset},
                        {"bytes", p.bytes},
                        {"loses_speech", stream::LosesSpeech(p.kind)},
                        {"message", DescribeProblem(p)}});
  }
  j["problems"] = problems;
  if (!r.modeHint.empty()) j["mode_hint"] = r.modeHint;
  if (withBlocks) {
    nlohmann::json list = nlohmann::json::array();
    for (const BlockInfo& b : r.layout.blocks) {
      list.push_back({{"offset", b.offset},
                      {"type", b.type},
                      {"kind", ClassName(stream::ClassOfBlockType(b.type))},
                      {"frames", b.frames},
                      {"bytes", b.bytes},
                      {"duration_ms", b.DurationMs()}});
    }
    j["block_list"] = list;
  }
  return j;
}

std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

void PrintText(const StreamReport& r, bool withBlocks) {
  std::printf("file:         %s (%zu bytes)\n", r.name.c_str(), r.bytes);
  if (r.headerRead) {
    std::printf("header:       %u Hz, version %u, extra", r.header.sampleRate, r.header.version);
    for (uint32_t v : r.header.extra) std::printf(" 0x%04X", v);
    std::printf("\n");
  }
  if (r.detection.tried) {
    for (uint32_t m = 0; m < 3; ++m) {
      std::printf("  mode %u:     %s\n", m, DescribeTrial(r.detection.trials[m]).c_str());
    }
  }
  if (!r.detection.mode) return;
  std::printf("coding mode:  %u (%s)\n", *r.detection.mode, DescribeModeSource(r.detection.source).c_str());
  std::printf("duration:     %s (%llu frames)\n", Format("%.3f s", static_cast<double>(r.durationMs) / 1000).c_str(),
              static_cast<unsigned long long>(r.frames));
  std::printf("bit rate:     %s over the blocks, frames of %s bits on average\n",
              Format("%.0f bit/s", BitRate(r)).c_str(), Format("%.1f", AverageFrameBits(r)).c_str());
  const auto count = [&](BlockClass k) {
    return static_cast<unsigned long long>(r.blocksByClass[static_cast<size_t>(k)]);
  };
  std::printf("blocks:       %zu: %llu of eight frames, %llu counted, %llu silent, %llu frameless, %llu end of stream\n",
              static_cast<size_t>(count(BlockClass::kEightFrames) + count(BlockClass::kCounted) +
                                  count(BlockClass::kSilent) + count(BlockClass::kFrameless) +
                                  count(BlockClass::kEndOfStream)),
              count(BlockClass::kEightFrames), count(BlockClass::kCounted),
              count(BlockClass::kSilent), count(BlockClass::kFrameless), count(BlockClass::kEndOfStream));
  if (r.longBlocks > 0) {
    std::printf("              %llu counted blocks exceed the %zu bytes a decoder takes per call "
                "(ruv decode splits them)\n",
                static_cast<unsigned long long>(r.longBlocks), stream::kDecoderInputBytes);
  }
  if (r.layout.problems.empty()) std::printf("problems:     none\n");
  if (!r.modeHint.empty()) std::printf("coding mode:  %s\n", r.modeHint.c_str());
  for (const stream::StreamProblem& p : r.layout.problems) {
    std::printf("problem:      byte %zu: %s\n", p.offset, DescribeProblem(p).c_str());
  }
  if (!withBlocks) return;
  std::printf("\n%10s  %-13s %6s %6s %9s\n", "offset", "type", "frames", "bytes", "duration");
  for (const BlockInfo& b : r.layout.blocks) {
    std::printf("%10zu  %-13s %6u %6zu %6u ms\n", b.offset, ClassName(stream::ClassOfBlockType(b.type)), b.frames,
                b.bytes, b.DurationMs());
  }
}

ExitCode RunInfo(const InfoOptions& options) {
  const std::optional<uint32_t> mode =
      options.mode >= 0 ? std::optional<uint32_t>(static_cast<uint32_t>(options.mode)) : std::nullopt;
  ExitCode worst = ExitCode::kOk;
  nlohmann::json all = nlohmann::json::array();
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    const StreamReport report = Inspect(options.inputs[i], mode, options.blocks);
    worst = Worse(worst, report.code);
    if (!report.modeHint.empty()) std::fprintf(stderr, "ruv: %s\n", Located(report.name, std::nullopt, report.modeHint).c_str());
    if (!report.error.empty()) {
      const bool located = report.error.rfind(report.name + ": ", 0) == 0;  // I/O messages name the file already
      const std::string text = located ? report.error : Located(report.name, report.errorOffset, report.error);
      std::fprintf(stderr, "ruv: %s\n", text.c_str());
    }
    if (report.code == ExitCode::kInterrupted) return report.code;
    if (options.json) {
      all.push_back(ToJson(report, options.blocks));
    } else {
      if (i > 0) std::printf("\n");
      if (report.bytes > 0 || report.headerRead) PrintText(report, options.blocks);
    }
  }
  if (options.json) {
    const nlohmann::json& out = all.size() == 1 ? all[0] : all;
    // Names are escaped already; anything else that is not UTF-8 becomes U+FFFD.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ruv: <stdout>: write error; check where the output goes\n");
    return Worse(worst, ExitCode::kIo);
  }
  return worst;
}

}  // namespace

void AddInfoCommand(CLI::App& app, ExitCode& result) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand("info", "Show a stream's header, coding mode, duration and blocks");
  command->footer(ExitCodeHelp());
  command->add_option("inputs", options->inputs, "Stream files; - for standard input")->required();
  command->add_flag("--blocks", options->blocks, "List every block: offset, type, frames, bytes, duration");
  command->add_flag("--json", options->json, "Print JSON for scripts (an array for several files)");
  command->add_option("--mode", options->mode, "Coding mode of the stream (default: header tag, else detected)")
      ->check(CLI::IsMember({0, 1, 2}));
  command->callback([options, &result] { result = RunInfo(*options); });
}

}  // namespace ruv::cli
