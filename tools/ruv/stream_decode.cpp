// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "stream_decode.h"

#include <array>

#include "byte_input.h"
#include "interrupt.h"
#include "messages.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::cli {
namespace {

using stream::BlockClass;
using stream::BlockInfo;

// Consumed input is dropped once this much has piled up before the read position.
constexpr size_t kCompactBytes = 1 << 20;

Status Interruption(const std::string& name, uint64_t offset, const std::string& outputPath) {
  const std::string what = outputPath == "-" ? "interrupted" : "interrupted; the partial output was removed";
  return Status::Fail(ExitCode::kInterrupted, Located(name, offset, what));
}

// Reads until `buffer` holds at least `bytes` bytes or the input ends.
Status ReadAtLeast(ByteInput& input, std::vector<uint8_t>& buffer, size_t bytes) {
  while (buffer.size() < bytes && !input.eof()) {
    if (Status status = input.ReadMore(buffer); !status.ok()) return status;
  }
  return Status::Ok();
}

// The stream header, checked as the library checks it; a wrong lead byte is
// refused as soon as it arrives.
Status CheckHeader(ByteInput& input, std::vector<uint8_t>& buffer) {
  if (Status status = ReadAtLeast(input, buffer, 1); !status.ok()) return status;
  if (buffer.empty() || buffer[0] == RUV_STREAM_LEAD_BYTE) {
    if (Status status = ReadAtLeast(input, buffer, stream::kStreamHeaderBytes); !status.ok()) return status;
  }
  RuvSpeechHeader libraryHeader{};
  if (RuvSpeechHeaderUnpack(buffer.data(), static_cast<uint32_t>(buffer.size()), &libraryHeader) != RuvSuccess) {
    const HeaderMessage problem = DescribeHeaderProblem(buffer);
    return Status::Fail(ExitCode::kBadInput, Located(input.name(), problem.offset, problem.text));
  }
  return Status::Ok();
}

// An untagged stream from a pipe is held whole while its mode is found by
// parsing; past this much, the tool asks for --mode instead.
constexpr size_t kMostUntaggedPipeBytes = size_t{64} << 20;

// Walks a whole regular file in all three coding modes, block headers only,
// and goes back to its start.
Result<std::array<stream::ModeTrial, 3>> WalkEveryMode(ByteInput& input) {
  std::array<stream::LayoutWalker, 3> walkers{stream::LayoutWalker(0), stream::LayoutWalker(1),
                                              stream::LayoutWalker(2)};
  std::vector<uint8_t> chunk(64 * 1024);
  if (!input.SeekTo(0)) return Status::Fail(ExitCode::kIo, Located(input.name(), std::nullopt, "cannot seek"));
  for (;;) {
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, "");
    size_t got = 0;
    if (Status status = input.ReadInto(chunk, got); !status.ok()) return status;
    if (got == 0) break;
    for (stream::LayoutWalker& walker : walkers) walker.Feed({chunk.data(), got});
  }
  std::array<stream::ModeTrial, 3> trials{};
  for (uint32_t m = 0; m < 3; ++m) {
    walkers[m].Finish();
    trials[m] = stream::TrialOf(walkers[m]);
  }
  if (!input.SeekTo(0)) return Status::Fail(ExitCode::kIo, Located(input.name(), std::nullopt, "cannot seek"));
  return trials;
}

// The coding mode: given, tagged, or found by parsing the whole stream: a
// file is walked once through and read again from the start; a pipe is held,
// up to kMostUntaggedPipeBytes. `buffer` holds at least the header on entry
// and what was read of the stream on return.
Result<stream::ModeDetection> SettleCodingMode(ByteInput& input, std::vector<uint8_t>& buffer,
                                               std::optional<uint32_t> given) {
  const stream::StreamHeaderInfo header = stream::ReadStreamHeader(buffer);
  stream::ModeDetection detection;
  if (given || stream::TaggedCodingMode(header.extra)) {
    detection = stream::DecideCodingMode(header, given, {});
  } else if (input.SeekableSize()) {
    Result<std::array<stream::ModeTrial, 3>> trials = WalkEveryMode(input);
    if (!trials.ok()) return trials.status();
    buffer.clear();
    if (Status status = ReadAtLeast(input, buffer, stream::kStreamHeaderBytes); !status.ok()) return status;
    detection = stream::DecideCodingMode(header, std::nullopt, trials.value());
  } else {
    while (!input.eof()) {
      if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, "");
      if (Status status = input.ReadMore(buffer); !status.ok()) return status;
      if (buffer.size() > kMostUntaggedPipeBytes) {
        return Status::Fail(ExitCode::kUsage,
                            Located(input.name(), std::nullopt,
                                    "the stream carries no ruv tag, and from a pipe its coding mode can be found "
                                    "only within 64 MiB; give the mode with --mode 0, 1 or 2"));
      }
    }
    detection = stream::DetectCodingMode(buffer, std::nullopt);
  }
  if (!detection.mode) {
    return Status::Fail(ExitCode::kBadInput, Located(input.name(), std::nullopt, DescribeUndecidedMode(detection)));
  }
  return detection;
}

// For a damaged stream decoded in a mode given or tagged: a sentence that
// names the one other mode that reads the file cleanly, if one does (files
// only: a pipe cannot be read again).
std::string WrongModeHint(ByteInput& input, const stream::ModeDetection& detection) {
  if (detection.source == stream::ModeSource::kParse || !input.SeekableSize()) return {};
  Result<std::array<stream::ModeTrial, 3>> trials = WalkEveryMode(input);
  if (!trials.ok()) return {};
  const std::optional<uint32_t> other = OtherCleanMode(trials.value(), *detection.mode);
  return other ? DescribeWrongMode(detection, *other) : std::string();
}

// The input as a sequence of blocks, read as far as each block needs.
class BlockWalk {
 public:
  BlockWalk(ByteInput& input, std::vector<uint8_t>& buffer, uint32_t codingMode)
      : input_(input), buffer_(buffer), codingMode_(codingMode) {}

  // The next block, once all of it has arrived or the input has ended
  // (then it may be truncated); empty at the end of the input.
  Result<std::optional<BlockInfo>> Next() {
    for (;;) {
      if (position_ >= buffer_.size()) {
        if (input_.eof()) return std::optional<BlockInfo>{};
        if (Status status = input_.ReadMore(buffer_); !status.ok()) return status;
        continue;
      }
      BlockInfo block = stream::ReadBlockAt(buffer_, position_, codingMode_);
      if (block.truncated && !input_.eof()) {
        if (Status status = input_.ReadMore(buffer_); !status.ok()) return status;
        continue;
      }
      return std::optional<BlockInfo>{block};
    }
  }

  // Moves past `block` and drops input that no later block needs.
  void Pass(const BlockInfo& block) {
    position_ += block.bytes;
    if (position_ > kCompactBytes) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
      base_ += position_;
      position_ = 0;
    }
  }

  // Bytes that follow the end-of-stream block, reading the rest of the input.
  Result<size_t> TrailingBytes() {
    if (Status status = input_.ReadAll(buffer_); !status.ok()) return status;
    return buffer_.size() - position_;
  }

  std::span<const uint8_t> Bytes() const { return buffer_; }
  uint8_t ByteAtPosition() const { return buffer_[position_]; }
  size_t BytesLeft() const { return buffer_.size() - position_; }
  uint64_t Offset() const { return base_ + position_; }  // in the stream, of the next block

 private:
  ByteInput& input_;
  std::vector<uint8_t>& buffer_;
  uint32_t codingMode_;
  size_t base_ = 0;  // stream offset of buffer_[0]
  size_t position_ = stream::kStreamHeaderBytes;
};

// Counts a decoded block into the summary.
void CountBlock(const BlockInfo& block, bool silence, DecodeSummary& summary, size_t pcmBytes) {
  ++summary.blocks;
  summary.pcmBytes += pcmBytes;
  if (!(silence && block.truncated)) summary.durationMs += block.DurationMs();
  if (silence && !block.truncated) {
    ++summary.silentReplaced;
  } else if (!silence) {
    summary.frames += block.completeFrames;
  }
}

// How a truncated block was handled: its complete frames decoded, or a cut
// silent block left out.
Status TruncatedBlockStatus(const std::string& name, const BlockInfo& block, uint64_t offset, bool silence) {
  const stream::StreamProblem cut{stream::ProblemKind::kTruncatedBlock, offset, block.bytes, block.frames};
  const std::string handled =
      silence ? "; the cut silent block was left out"
              : "; decoded its " + std::to_string(block.completeFrames) + " complete frames";
  return Status::Fail(ExitCode::kBadInput, Located(name, offset, DescribeProblem(cut) + handled));
}

// Decodes the blocks of the stream one by one into the sink, up to the
// end-of-stream block, the end of the input or the first damage.
class BlockLoop {
 public:
  BlockLoop(BlockWalk& walk, BlockDecoder& decoder, PcmSink& sink, const DecodeSettings& settings,
            const std::string& name, DecodeOutcome& outcome)
      : walk_(walk), decoder_(decoder), sink_(sink), settings_(settings), name_(name), outcome_(outcome) {}

  // A failure that leaves no output behind; kBadInput outcomes keep theirs.
  Status Run() {
    for (;;) {
      if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, "");
      Result<std::optional<BlockInfo>> next = walk_.Next();
      if (!next.ok()) return next.status();
      if (!next.value()) {
        const stream::StreamProblem missingEnd{stream::ProblemKind::kNoEndOfStream, walk_.Offset(), 0, 0};
        outcome_.warnings.push_back(Located(name_, walk_.Offset(), DescribeProblem(missingEnd)));
        return Status::Ok();
      }
      const BlockInfo& block = *next.value();
      bool finished = false;
      if (Status status = DecodeOne(block, finished); !status.ok() || finished) return status;
    }
  }

 private:
  Status DecodeOne(const BlockInfo& block, bool& finished) {
    const uint64_t offset = walk_.Offset();
    const BlockClass kind = stream::ClassOfBlockType(block.type);
    if (kind == BlockClass::kInvalid) {
      const stream::StreamProblem invalid{stream::ProblemKind::kInvalidBlock, offset, walk_.BytesLeft(),
                                          walk_.ByteAtPosition()};
      outcome_.status = Status::Fail(ExitCode::kBadInput,
                                     Located(name_, offset, DescribeProblem(invalid) + "; decoded what precedes it"));
      finished = true;
      return Status::Ok();
    }
    const bool silence = kind == BlockClass::kSilent && !settings_.keepSilent;
    if (Status status = decoder_.Decode(walk_.Bytes(), block, silence, pcm_); !status.ok()) return status;
    if (Status status = sink_.Write(pcm_); !status.ok()) return status;
    CountBlock(block, silence, outcome_.summary, pcm_.size());
    if (block.truncated) {
      outcome_.status = TruncatedBlockStatus(name_, block, offset, silence);
      finished = true;
      return Status::Ok();
    }
    walk_.Pass(block);
    if (kind == BlockClass::kEndOfStream) {
      finished = true;
      return WarnOfTrailingData();
    }
    return Status::Ok();
  }

  Status WarnOfTrailingData() {
    Result<size_t> trailing = walk_.TrailingBytes();
    if (!trailing.ok()) return trailing.status();
    if (trailing.value() > 0) {
      const stream::StreamProblem extra{stream::ProblemKind::kTrailingData, walk_.Offset(), trailing.value(), 0};
      outcome_.warnings.push_back(Located(name_, walk_.Offset(), DescribeProblem(extra)));
    }
    return Status::Ok();
  }

  BlockWalk& walk_;
  BlockDecoder& decoder_;
  PcmSink& sink_;
  const DecodeSettings& settings_;
  const std::string& name_;
  DecodeOutcome& outcome_;
  std::vector<uint8_t> pcm_;
};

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
  std::vector<uint8_t> buffer;
  if (outcome.status = CheckHeader(input, buffer); !outcome.status.ok()) return outcome;

  Result<stream::ModeDetection> detection = SettleCodingMode(input, buffer, settings.codingMode);
  if (!detection.ok()) {
    outcome.status = detection.status();
    return outcome;
  }
  const uint32_t mode = *detection.value().mode;
  outcome.summary.codingMode = mode;
  outcome.summary.modeSource = detection.value().source;

  Result<BlockDecoder> decoder = BlockDecoder::Create(mode, settings.output, name);
  if (!decoder.ok()) {
    outcome.status = decoder.status();
    return outcome;
  }
  const PcmFormat format{settings.container, settings.output.sampleRate, settings.output.bitsPerSample};
  Result<std::unique_ptr<PcmSink>> opening = OpenPcmSink(outputPath, format, settings.force);
  if (!opening.ok()) {
    outcome.status = opening.status();
    return outcome;
  }
  PcmSink& sink = *opening.value();

  BlockWalk walk(input, buffer, mode);
  Status status = BlockLoop(walk, decoder.value(), sink, settings, name, outcome).Run();
  if (status.ok() && outcome.status.code == ExitCode::kBadInput) {
    if (const std::string hint = WrongModeHint(input, detection.value()); !hint.empty()) {
      outcome.status.message += "; " + hint;
    }
  }
  if (status.ok() && Interrupted()) status = Status::Fail(ExitCode::kInterrupted, "");
  if (status.ok()) status = sink.Finish();
  if (!status.ok()) {
    sink.Abandon();
    if (status.code == ExitCode::kInterrupted) status = Interruption(name, walk.Offset(), outputPath);
    outcome.status = std::move(status);
  }
  return outcome;
}

}  // namespace ruv::cli
