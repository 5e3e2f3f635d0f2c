// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "stream_decode.h"

#include <memory>

#include "byte_input.h"
#include "interrupt.h"
#include "messages.h"
#include "ruvfile_source.h"

namespace ruv::cli {
namespace {

// An untagged stream from a pipe is held whole while ruvfile finds its mode
// by parsing; past this much, the tool asks for --mode instead.
constexpr uint64_t kMostUntaggedPipeBytes = uint64_t{64} << 20;

struct FileCloser {
  void operator()(RuvFile* file) const { RuvFileClose(file); }
};
using OpenFile = std::unique_ptr<RuvFile, FileCloser>;

Status Interruption(const std::string& name, uint64_t offset, const std::string& outputPath) {
  const std::string what = outputPath == "-" ? "interrupted" : "interrupted; the partial output was removed";
  return Status::Fail(ExitCode::kInterrupted, Located(name, offset, what));
}

// ruvfile's options for `settings`: no table, so that memory stays bounded
// however long the input; a guessed mode is opened only to be refused with
// every mode's trial.
RuvFileOptions OptionsFor(const DecodeSettings& settings) {
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = settings.codingMode ? int32_t(*settings.codingMode) : -1;
  options.sampleRate = settings.output.sampleRate;
  options.sampleBits = settings.output.bitsPerSample;
  options.flags = RUVFILE_OPEN_NO_TABLE | RUVFILE_OPEN_HOOKED_BY_HOST | RUVFILE_OPEN_ACCEPT_GUESS;
  if (settings.keepSilent) options.flags |= RUVFILE_DECODE_SILENT;
  if (settings.output.enhance) options.flags |= RUVFILE_DECODE_ENHANCE;
  return options;
}

// Why ruvfile could not open the stream, as the tool says it.
Status OpenFailure(const RuvFileSource& source, const std::string& name, int32_t status, const RuvFileError& error) {
  if (status == RUVFILE_ERR_READ && source.failure()) return *source.failure();
  return Status::Fail(ExitCode::kBadInput, OpenRefusalMessage(name, source.start(), status, error));
}

// Opens the stream with its coding mode settled: given, tagged, or found by
// parsing (a file is walked through in every mode, then read again; a pipe
// is held, up to kMostUntaggedPipeBytes).
Result<OpenFile> OpenStream(RuvFileSource& source, const std::string& name, const RuvFileOptions& options) {
  if (options.codingMode < 0 && !source.input().SeekableSize()) {
    source.Limit(kMostUntaggedPipeBytes,
                 Status::Fail(ExitCode::kUsage,
                              Located(name, std::nullopt,
                                      "the stream carries no ruv tag, and from a pipe its coding mode can be found "
                                      "only within 64 MiB; give the mode with --mode 0, 1 or 2")));
  }
  const RuvFileCallbacks callbacks = source.Callbacks();
  RuvFile* file = nullptr;
  RuvFileError error{};
  const int32_t status = RuvFileOpenCallbacks(&callbacks, &options, &file, &error);
  source.Unlimit();
  if (status != RUVFILE_OK) return OpenFailure(source, name, status, error);
  OpenFile open(file);
  RuvFileInfo info{};
  static_cast<void>(RuvFileInfoGet(file, &info));
  if (info.detection.source == RUVFILE_MODE_GUESSED) {
    return Status::Fail(ExitCode::kBadInput, Located(name, std::nullopt, DescribeUndecidedMode(info.detection)));
  }
  return open;
}

// For a damaged stream decoded in a mode given or tagged: a sentence that
// names the one other mode that reads the file cleanly, if one does (files
// only: a pipe cannot be read again).
std::string WrongModeHint(ByteInput& input, const RuvFileDetection& detection, RuvFileOptions options) {
  if (detection.source == RUVFILE_MODE_PARSE || !input.SeekableSize() || !input.SeekTo(0)) return {};
  RuvFileSource again(input);
  options.flags = RUVFILE_OPEN_SCAN_ONLY | RUVFILE_OPEN_NO_TABLE | RUVFILE_OPEN_TRY_EVERY_MODE |
                  RUVFILE_OPEN_HOOKED_BY_HOST;
  const RuvFileCallbacks callbacks = again.Callbacks();
  RuvFile* file = nullptr;
  if (RuvFileOpenCallbacks(&callbacks, &options, &file, nullptr) != RUVFILE_OK) return {};
  RuvFileInfo info{};
  static_cast<void>(RuvFileInfoGet(file, &info));
  RuvFileClose(file);
  return info.detection.otherMode >= 0 ? DescribeWrongMode(info.detection) : std::string();
}

// Counts a decoded block into the summary.
void CountBlock(const RuvFileBlock& block, size_t pcmBytes, DecodeSummary& summary) {
  const bool silence = (block.flags & RUVFILE_BLOCK_SILENCE) != 0;
  const bool truncated = (block.flags & RUVFILE_BLOCK_TRUNCATED) != 0;
  ++summary.blocks;
  summary.pcmBytes += pcmBytes;
  if (!(silence && truncated)) summary.durationMs += block.durationMs;
  if (silence && !truncated) {
    ++summary.silentReplaced;
  } else if (!silence) {
    summary.frames += block.frames;
  }
}

// How a truncated block (`cut`, the last one decoded) was handled: its
// complete frames decoded, or a cut silent block left out.
Status TruncatedBlockStatus(const std::string& name, const StreamProblem& problem, const RuvFileBlock& cut) {
  const std::string handled = (cut.flags & RUVFILE_BLOCK_SILENCE)
                                  ? "; the cut silent block was left out"
                                  : "; decoded its " + std::to_string(cut.frames) + " complete frames";
  return Status::Fail(ExitCode::kBadInput, Located(name, problem.offset, DescribeProblem(problem) + handled));
}

// Decodes the stream block by block into the sink, up to its end or its
// first damage. A failure leaves no output behind; damage goes to the
// outcome, with the sound part kept. `nextOffset` follows the blocks decoded.
Status DecodeBlocks(RuvFile* file, const RuvFileSource& source, PcmSink& sink, const std::string& name,
                    DecodeOutcome& outcome, uint64_t& nextOffset) {
  std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
  RuvFileBlock last{};
  for (;;) {
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, "");
    size_t written = 0;
    RuvFileBlock block{};
    const int32_t status = RuvFileDecodeNext(file, area.data(), area.size(), &written, &block);
    if (status == RUVFILE_OK) {
      if (Status s = sink.Write({area.data(), written}); !s.ok()) return s;
      CountBlock(block, written, outcome.summary);
      nextOffset = block.byteOffset + block.bytes;
      last = block;
      continue;
    }
    RuvFileInfo info{};
    static_cast<void>(RuvFileInfoGet(file, &info));
    const StreamProblem problem = ProblemOf(info);
    switch (status) {
      case RUVFILE_END:
        if (problem.kind == RUVFILE_PROBLEM_NO_END || problem.kind == RUVFILE_PROBLEM_TRAILING_DATA) {
          outcome.warnings.push_back(Located(name, problem.offset, DescribeProblem(problem)));
        }
        return Status::Ok();
      case RUVFILE_ERR_INVALID_BLOCK:
        outcome.status = Status::Fail(ExitCode::kBadInput, Located(name, problem.offset,
                                                                   DescribeProblem(problem) + "; decoded what precedes it"));
        return Status::Ok();
      case RUVFILE_ERR_TRUNCATED_BLOCK:
        outcome.status = TruncatedBlockStatus(name, problem, last);
        return Status::Ok();
      case RUVFILE_ERR_READ:
        if (source.failure()) return *source.failure();
        [[fallthrough]];
      default: return Status::Fail(ExitCode::kBadInput, RuvFileMessage(name, *RuvFileLastError(file)));
    }
  }
}

}  // namespace

DecodeOutcome DecodeStream(const std::string& inputPath, const std::string& outputPath,
                           const DecodeSettings& settings) {
  DecodeOutcome outcome;
  Result<ByteInput> opened = ByteInput::Open(inputPath);
  if (!opened.ok()) {
    outcome.status = opened.status();
    return outcome;
  }
  ByteInput& input = opened.value();
  const std::string& name = input.name();
  if (outcome.status = CheckOutputIsNotInput(outputPath, input.id(), name); !outcome.status.ok()) return outcome;

  RuvFileSource source(input);
  const RuvFileOptions options = OptionsFor(settings);
  Result<OpenFile> file = OpenStream(source, name, options);
  if (!file.ok()) {
    outcome.status = file.status();
    return outcome;
  }
  RuvFileInfo info{};
  static_cast<void>(RuvFileInfoGet(file.value().get(), &info));
  outcome.summary.codingMode = uint32_t(info.codingMode);
  outcome.summary.modeSource = info.detection.source;

  const PcmFormat format{settings.container, settings.output.sampleRate, settings.output.bitsPerSample};
  Result<std::unique_ptr<PcmSink>> opening = OpenPcmSink(outputPath, format, settings.force);
  if (!opening.ok()) {
    outcome.status = opening.status();
    return outcome;
  }
  PcmSink& sink = *opening.value();

  uint64_t nextOffset = RUV_STREAM_HEADER_BYTES;
  Status status = DecodeBlocks(file.value().get(), source, sink, name, outcome, nextOffset);
  if (status.ok() && outcome.status.code == ExitCode::kBadInput) {
    if (const std::string hint = WrongModeHint(input, info.detection, options); !hint.empty()) {
      outcome.status.message += "; " + hint;
    }
  }
  if (status.ok() && Interrupted()) status = Status::Fail(ExitCode::kInterrupted, "");
  if (status.ok()) status = sink.Finish();
  if (!status.ok()) {
    sink.Abandon();
    if (status.code == ExitCode::kInterrupted) status = Interruption(name, nextOffset, outputPath);
    outcome.status = std::move(status);
  }
  return outcome;
}

}  // namespace ruv::cli
