// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "messages.h"

#include <cstdio>

namespace ruv::cli {

using stream::HeaderStatus;
using stream::ModeSource;
using stream::ProblemKind;

namespace {

// The length of the UTF-8 sequence of a printable character at the start of
// `text`, or 0: invalid, overlong, a surrogate, or a C0 or C1 control
// character (C1 ones start escape sequences on some terminals, as ESC does).
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const size_t length = name[0] == '\\' ? 0 : PrintableUtf8Length(name);
    if (length > 0) {
      out.append(name.substr(0, length));
      name.remove_prefix(length);
      continue;
    }
    if (name[0] == '\\') {
      out += "\\\\";
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(name[0])));
      out += hex;
    }
    name.remove_prefix(1);
  }
  return out;
}

std::string DisplayName(std::string_view path, bool isOutput) {
  if (path == "-") return isOutput ? "<stdout>" : "<stdin>";
  if (path.empty()) return "''";
  return EscapeName(path);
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
  stream::StreamHeaderInfo header = stream::ReadStreamHeader(start);
  // A wrong first byte is told at once, however few bytes came.
  if (!start.empty() && start[0] != 0xF8) header.status = HeaderStatus::kBadLead;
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

std::string DescribeWrongMode(const stream::ModeDetection& detection, uint32_t readsCleanly) {
  const std::string said = detection.source == ModeSource::kGiven ? "--mode gives" : "the header tag says";
  return said + " coding mode " + std::to_string(*detection.mode) + ", but only coding mode " +
         std::to_string(readsCleanly) + " reads this stream to its end-of-stream block: " +
         (detection.source == ModeSource::kGiven ? "" : "the tag is wrong; ") + "decode it with --mode " +
         std::to_string(readsCleanly);
}

std::optional<uint32_t> OtherCleanMode(const std::array<stream::ModeTrial, 3>& trials, uint32_t chosen) {
  std::optional<uint32_t> found;
  for (uint32_t mode = 0; mode < 3; ++mode) {
    const stream::ModeTrial& t = trials[mode];
    if (!t.clean || !t.endOfStream || t.irregularBlocks > 0) continue;
    if (mode == chosen || found) return std::nullopt;
    found = mode;
  }
  return found;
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
