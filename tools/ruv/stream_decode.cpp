#include "stream_decode.h"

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
  std::vector<uint8_t> buffer;

  // The header, checked as the library checks it.
  if (outcome.status = ReadAtLeast(input, buffer, stream::kStreamHeaderBytes); !outcome.status.ok()) return outcome;
  RuvSpeechHeader libraryHeader{};
  if (RuvSpeechHeaderUnpack(buffer.data(), static_cast<uint32_t>(buffer.size()), &libraryHeader) != RuvSuccess) {
    const HeaderMessage problem = DescribeHeaderProblem(buffer);
    outcome.status = Status::Fail(ExitCode::kBadInput, Located(name, problem.offset, problem.text));
    return outcome;
  }

  // The coding mode: given, tagged, or found by parsing the whole stream
  // (only then must all of it be read before decoding starts).
  if (!settings.codingMode && !stream::TaggedCodingMode(stream::ReadStreamHeader(buffer).extra)) {
    if (outcome.status = input.ReadAll(buffer); !outcome.status.ok()) return outcome;
  }
  const stream::ModeDetection detection = stream::DetectCodingMode(buffer, settings.codingMode);
  if (!detection.mode) {
    outcome.status = Status::Fail(ExitCode::kBadInput, Located(name, std::nullopt, DescribeUndecidedMode(detection)));
    return outcome;
  }
  const uint32_t mode = *detection.mode;
  outcome.summary.codingMode = mode;
  outcome.summary.modeSource = detection.source;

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
  DecodeSummary& summary = outcome.summary;

  // Block by block: find the block's end (reading more input when it lies
  // beyond what has arrived), decode it, write its PCM.
  size_t base = 0;  // stream offset of buffer[0]
  size_t position = stream::kStreamHeaderBytes;
  std::vector<uint8_t> pcm;
  const auto fail = [&](Status status) {
    sink.Abandon();
    if (status.code == ExitCode::kInterrupted) status = Interruption(name, base + position, outputPath);
    outcome.status = std::move(status);
    return outcome;
  };
  for (;;) {
    if (Interrupted()) return fail(Interruption(name, base + position, outputPath));
    if (position >= buffer.size()) {
      if (!input.eof()) {
        if (Status status = input.ReadMore(buffer); !status.ok()) return fail(status);
        continue;
      }
      const stream::StreamProblem missingEnd{stream::ProblemKind::kNoEndOfStream, base + position, 0, 0};
      outcome.warnings.push_back(Located(name, base + position, DescribeProblem(missingEnd)));
      break;
    }
    const BlockInfo block = stream::ReadBlockAt(buffer, position, mode);
    if (block.truncated && !input.eof()) {
      if (Status status = input.ReadMore(buffer); !status.ok()) return fail(status);
      continue;
    }
    const size_t offset = base + position;
    const BlockClass kind = stream::ClassOfBlockType(block.type);
    if (kind == BlockClass::kInvalid) {
      const stream::StreamProblem invalid{stream::ProblemKind::kInvalidBlock, offset, buffer.size() - position,
                                          buffer[position]};
      outcome.status = Status::Fail(ExitCode::kBadInput,
                                    Located(name, offset, DescribeProblem(invalid) + "; decoded what precedes it"));
      break;
    }

    const bool silence = kind == BlockClass::kSilent && !settings.keepSilent;
    if (Status status = decoder.value().Decode(buffer, block, silence, pcm); !status.ok()) return fail(status);
    if (Status status = sink.Write(pcm); !status.ok()) return fail(status);
    ++summary.blocks;
    summary.pcmBytes += pcm.size();
    if (!(silence && block.truncated)) summary.durationMs += block.DurationMs();
    if (silence && !block.truncated) {
      ++summary.silentReplaced;
    } else if (!silence) {
      summary.frames += block.completeFrames;
    }

    if (block.truncated) {
      const stream::StreamProblem cut{stream::ProblemKind::kTruncatedBlock, offset, block.bytes, block.frames};
      const std::string handled = silence ? "; the cut silent block was left out"
                                          : "; decoded its " + std::to_string(block.completeFrames) +
                                                " complete frames";
      outcome.status = Status::Fail(ExitCode::kBadInput, Located(name, offset, DescribeProblem(cut) + handled));
      break;
    }
    position += block.bytes;
    if (kind == BlockClass::kEndOfStream) {
      if (Status status = input.ReadAll(buffer); !status.ok()) return fail(status);
      if (position < buffer.size()) {
        const stream::StreamProblem extra{stream::ProblemKind::kTrailingData, base + position,
                                          buffer.size() - position, 0};
        outcome.warnings.push_back(Located(name, base + position, DescribeProblem(extra)));
      }
      break;
    }
    if (position > kCompactBytes) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(position));
      base += position;
      position = 0;
    }
  }
  if (Interrupted()) return fail(Interruption(name, base + position, outputPath));
  if (Status status = sink.Finish(); !status.ok()) return fail(status);
  return outcome;
}

}  // namespace ruv::cli
