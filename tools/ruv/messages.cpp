// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "messages.h"

#include <cstdio>

namespace ruv::cli {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of
// `text`, or 0: invalid, overlong, a surrogate, or a C0 or C1 control
// character (C1 ones start escape sequences on some terminals, as ESC does).
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // Reads the first byte unchecked, so the text must not be empty; the loop in EscapeName ensures
  // that.
  const uint8_t lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length = 0;
  uint32_t code = 0;
  // Two-byte sequences start at 0xC2 because 0xC0 and 0xC1 could only encode values below 0x80,
  // which one byte already holds. For C3 A9 the lead gives 3, and the loop below makes (3 << 6) |
  // 0x29, which is 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    // Leads above 0xF4 would encode values past 0x10FFFF, the end of Unicode.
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
  // Indexed by sequence length: the smallest value that needs that many bytes. E0 80 80 decodes to
  // 0, below the 0x800 for three bytes, and is refused as overlong.
  constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

}  // namespace

// Copies whole printable characters and escapes anything else one byte at a time, then tries again
// at the next byte. The pair C2 9B encodes a C1 control character, so C2 is escaped first, and 9B,
// now a stray continuation byte, is escaped on the next round.
std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    // A backslash is printable ASCII, so it has to be singled out here; copied as it is, it could
    // not be told from the start of an escape.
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
      // The cast to uint8_t comes first because char may be signed: a byte such as 0xC2 would
      // otherwise widen to a negative value and print more than two digits. The buffer holds
      // exactly four characters and the terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(name[0])));
      out += hex;
    }
    name.remove_prefix(1);
  }
  return out;
}

std::string DisplayName(std::string_view path, bool isOutput) {
  if (path == "-") return isOutput ? "<stdout>" : "<stdin>";
  // An empty path is shown as two quotes, so that a message does not begin with a bare colon.
  if (path.empty()) return "''";
  return EscapeName(path);
}

// The file name is inserted as it stands, so callers pass one that is already escaped.
std::string Located(std::string_view file, std::optional<uint64_t> offset, std::string_view text) {
  std::string line(file);
  line += ": ";
  if (offset) line += "byte " + std::to_string(*offset) + ": ";
  line += text;
  return line;
}

// Only the low byte is printed, which keeps the text at four characters: 0x1F8 gives 0xF8.
std::string Hex8(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

HeaderMessage DescribeHeaderProblem(std::span<const uint8_t> start) {
  const std::string notStream = "; this is not a ruv stream (check the file, or decode the right one)";
  // A wrong first byte is told at once, however few bytes came.
  if (start.empty()) return {0, "the file is empty" + notStream};
  if (start[0] != RUV_STREAM_LEAD_BYTE) {
    return {0, "the file starts with the byte " + Hex8(start[0]) + ", where a stream header starts with 0xF8" +
                   notStream};
  }
  const size_t fileBytes = start.size();
  if (fileBytes < RUV_STREAM_HEADER_BYTES) {
    // The offset is the file's length, the place where the first missing header byte would be.
    return {fileBytes, "the file ends after " + std::to_string(fileBytes) + " bytes, inside the 19-byte stream header" +
                           notStream};
  }
  RuvFileProbeResult header{};
  // The return value is dropped because the verdict is read from headerStatus, together with the
  // rate and version that the messages quote.
  static_cast<void>(RuvFileProbe(start.data(), start.size(), &header));
  switch (header.headerStatus) {
    case RUVFILE_ERR_BAD_RATE:
      return {1, "the header gives a sample rate of " + std::to_string(header.sampleRate) +
                     " Hz, but ruv streams are coded at 8000 Hz; the header is damaged or this is not a ruv stream"};
    case RUVFILE_ERR_BAD_VERSION:
      return {3, "the header gives stream version " + std::to_string(header.version) +
                     "; this ruv reads version 1 only, so the stream needs a newer ruv"};
    default: return {0, "header is sound"};
  }
}

bool IsHeaderRefusal(int32_t status) {
  return status == RUVFILE_ERR_NOT_A_STREAM || status == RUVFILE_ERR_BLOCK_NOT_STREAM ||
         status == RUVFILE_ERR_SHORT_HEADER || status == RUVFILE_ERR_BAD_RATE || status == RUVFILE_ERR_BAD_VERSION;
}

StreamProblem ProblemOf(const RuvFileInfo& info) {
  // Filled by position, so this order must follow the fields of StreamProblem; three of them are
  // integers that would swap without an error.
  return {info.problem, info.problemOffset, info.problemBytes, info.problemCode};
}

// Trailing data, a missing end block and kinds not listed here count as losing nothing.
bool LosesSpeech(int32_t kind) {
  return kind == RUVFILE_PROBLEM_INVALID_BLOCK || kind == RUVFILE_PROBLEM_TRUNCATED_BLOCK;
}

// The code field changes meaning with the kind: for an invalid block it is the byte found, for a
// truncated one the number of frames announced.
std::string DescribeProblem(const StreamProblem& problem) {
  switch (problem.kind) {
    case RUVFILE_PROBLEM_INVALID_BLOCK:
      return "invalid block code " + Hex8(problem.code) + "; the stream is damaged here and its last " +
             std::to_string(problem.bytes) + " bytes cannot be read (if the coding mode is wrong, give --mode)";
    case RUVFILE_PROBLEM_TRUNCATED_BLOCK:
      return "the stream ends inside a block of " + std::to_string(problem.code) + " frames, after " +
             std::to_string(problem.bytes) + " of its bytes; the file was cut short";
    case RUVFILE_PROBLEM_TRAILING_DATA:
      return std::to_string(problem.bytes) +
             " bytes follow the end-of-stream block and were ignored (stray data appended to the file)";
    case RUVFILE_PROBLEM_NO_END:
      return "the stream ends without an end-of-stream block; it may have been cut short at a block boundary";
  }
  return "unknown problem";
}

std::string DescribeModeSource(int32_t source) {
  switch (source) {
    case RUVFILE_MODE_GIVEN: return "given with --mode";
    case RUVFILE_MODE_TAG: return "from the header tag";
    case RUVFILE_MODE_PARSE: return "found by parsing: only this mode reads the stream to its end";
    case RUVFILE_MODE_NO_FRAMES: return "any: the stream holds no frames";
  }
  return "undecided";
}

std::string DescribeTrial(const RuvFileModeTrial& trial) {
  // Built before the switch but used only where the trial stopped at a particular place; the two
  // outcomes that read whole blocks to the end leave it out.
  const std::string at = " at byte " + std::to_string(trial.problemOffset);
  switch (trial.problem) {
    case RUVFILE_PROBLEM_NONE: return "reads the stream to its end-of-stream block";
    case RUVFILE_PROBLEM_NO_END: return "reads whole blocks up to the end of the file, with no end-of-stream block";
    case RUVFILE_PROBLEM_INVALID_BLOCK: return "meets the invalid block code " + Hex8(trial.problemCode) + at;
    case RUVFILE_PROBLEM_TRUNCATED_BLOCK: return "runs into the end of the file inside a block" + at;
    case RUVFILE_PROBLEM_TRAILING_DATA:
      return "reaches an end-of-stream block followed by " + std::to_string(trial.problemBytes) + " stray bytes" + at;
  }
  return "fails";
}

// Any source other than RUVFILE_MODE_GIVEN is worded as the header tag, so call this only for a
// mode that was given or tagged, with otherMode filled in.
std::string DescribeWrongMode(const RuvFileDetection& detection) {
  const bool given = detection.source == RUVFILE_MODE_GIVEN;
  const std::string said = given ? "--mode gives" : "the header tag says";
  return said + " coding mode " + std::to_string(detection.mode) + ", but only coding mode " +
         std::to_string(detection.otherMode) + " reads this stream to its end-of-stream block: " +
         (given ? "" : "the tag is wrong; ") + "decode it with --mode " + std::to_string(detection.otherMode);
}

std::string DescribeUndecidedMode(const RuvFileDetection& detection) {
  std::string text = "cannot tell the coding mode (the header carries no ruv tag):";
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) {
    text += " mode " + std::to_string(mode) + " " + DescribeTrial(detection.trials[mode]) + ";";
  }
  // The modes are spelled out here while the loop follows RUV_CODING_MODES, so a change in their
  // number has to reach this text too.
  text += " give the mode with --mode 0, 1 or 2";
  return text;
}

}  // namespace ruv::cli
