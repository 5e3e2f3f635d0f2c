#include "messages.h"

#include <cstdio>

namespace ruv::cli {

using stream::HeaderStatus;
using stream::ModeSource;
using stream::ProblemKind;

std::string DisplayName(std::string_view path, bool isOutput) {
  if (path == "-") return isOutput ? "<stdout>" : "<stdin>";
  return std::string(path);
}

std::string Located(std::string_view file, std::optional<uint64_t> offset, std::string_view text) {
  std::string line(file);
  line += ": ";
  if (offset) line += "byte " + std::to_string(*offset) + ": ";
  line += text;
  return line;
}

std::string Hex8(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

HeaderMessage DescribeHeaderProblem(std::span<const uint8_t> start) {
  const stream::StreamHeaderInfo header = stream::ReadStreamHeader(start);
  const size_t fileBytes = start.size();
  const std::string notStream = "; this is not a ruv stream (check the file, or decode the right one)";
  switch (header.status) {
    case HeaderStatus::kOk: return {0, "header is sound"};
    case HeaderStatus::kTooShort:
      if (fileBytes == 0) return {0, "the file is empty" + notStream};
      return {fileBytes, "the file ends after " + std::to_string(fileBytes) +
                             " bytes, inside the 19-byte stream header" + notStream};
    case HeaderStatus::kBadLead:
      return {0, "the file starts with the byte " + Hex8(start[0]) + ", where a stream header starts with 0xF8" +
                     notStream};
    case HeaderStatus::kBadRate:
      return {1, "the header gives a sample rate of " + std::to_string(header.sampleRate) +
                     " Hz, but ruv streams are coded at 8000 Hz; the header is damaged or this is not a ruv stream"};
    case HeaderStatus::kBadVersion:
      return {3, "the header gives stream version " + std::to_string(header.version) +
                     "; this ruv reads version 1 only, so the stream needs a newer ruv"};
  }
  return {0, "bad header"};
}

std::string DescribeProblem(const stream::StreamProblem& problem) {
  switch (problem.kind) {
    case ProblemKind::kInvalidBlock:
      return "invalid block code " + Hex8(problem.code) + "; the stream is damaged here and its last " +
             std::to_string(problem.bytes) + " bytes cannot be read (if the coding mode is wrong, give --mode)";
    case ProblemKind::kTruncatedBlock:
      return "the stream ends inside a block of " + std::to_string(problem.code) + " frames, after " +
             std::to_string(problem.bytes) + " of its bytes; the file was cut short";
    case ProblemKind::kTrailingData:
      return std::to_string(problem.bytes) +
             " bytes follow the end-of-stream block and were ignored (stray data appended to the file)";
    case ProblemKind::kNoEndOfStream:
      return "the stream ends without an end-of-stream block; it may have been cut short at a block boundary";
  }
  return "unknown problem";
}

std::string DescribeModeSource(ModeSource source) {
  switch (source) {
    case ModeSource::kGiven: return "given with --mode";
    case ModeSource::kHeaderTag: return "from the header tag";
    case ModeSource::kParse: return "found by parsing: only this mode reads the stream to its end";
    case ModeSource::kNoFrames: return "any: the stream holds no frames";
    case ModeSource::kUndecided: return "undecided";
  }
  return "undecided";
}

std::string DescribeTrial(const stream::ModeTrial& trial) {
  if (!trial.firstProblem) return "reads the stream to its end-of-stream block";
  const stream::StreamProblem& p = *trial.firstProblem;
  const std::string at = " at byte " + std::to_string(p.offset);
  switch (p.kind) {
    case ProblemKind::kNoEndOfStream: return "reads whole blocks up to the end of the file, with no end-of-stream block";
    case ProblemKind::kInvalidBlock: return "meets the invalid block code " + Hex8(p.code) + at;
    case ProblemKind::kTruncatedBlock: return "runs into the end of the file inside a block" + at;
    case ProblemKind::kTrailingData:
      return "reaches an end-of-stream block followed by " + std::to_string(p.bytes) + " stray bytes" + at;
  }
  return "fails";
}

std::string DescribeUndecidedMode(const stream::ModeDetection& detection) {
  std::string text = "cannot tell the coding mode (the header carries no ruv tag):";
  for (uint32_t mode = 0; mode < 3; ++mode) {
    text += " mode " + std::to_string(mode) + " " + DescribeTrial(detection.trials[mode]) + ";";
  }
  text += " give the mode with --mode 0, 1 or 2";
  return text;
}

}  // namespace ruv::cli
