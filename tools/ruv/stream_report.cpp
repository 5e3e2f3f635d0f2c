// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "stream_report.h"

#include "messages.h"

namespace ruv::cli {

// RuvFileOptionsInit has to run first, since the assignments after it overwrite its defaults.
// Accepting a guess also means that a stream whose mode stays undecided opens with RUVFILE_OK, so
// MakeReport has to recognise it by its detection source, not by the status.
RuvFileOptions ScanOptions(int32_t givenMode, bool withBlocks) {
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = givenMode;
  // A mode that parsing cannot settle is opened as a guess, to show every mode's trial.
  options.flags = RUVFILE_OPEN_SCAN_ONLY | RUVFILE_OPEN_TRY_EVERY_MODE | RUVFILE_OPEN_ACCEPT_GUESS;
  // MakeReport fetches its block list from this table, so both calls need the same withBlocks.
  if (!withBlocks) options.flags |= RUVFILE_OPEN_NO_TABLE;
  return options;
}

// There are three ways out: refused, opened on a guessed mode, or settled. Only the last sets
// `settled`, which ToJson checks before it reports counts. `file` is not touched unless status is
// RUVFILE_OK.
StreamReport MakeReport(const std::string& name, uint64_t bytes, std::span<const uint8_t> start, int32_t status,
                        const RuvFileError& error, RuvFile* file, bool withBlocks) {
  StreamReport r;
  r.name = name;
  r.bytes = bytes;
  if (status != RUVFILE_OK) {
    // A refused open leaves no file to ask, so the header fields are read again from the first
    // bytes.
    RuvFileProbeResult header{};
    static_cast<void>(RuvFileProbe(start.data(), start.size(), &header));
    r.code = ExitCode::kBadInput;
    // Header refusals are worded from the bytes themselves and carry an offset; other refusals
    // keep ruvfile's message and leave errorOffset empty.
    if (IsHeaderRefusal(status)) {
      const HeaderMessage problem = DescribeHeaderProblem(start);
      r.error = problem.text;
      r.errorOffset = problem.offset;
    } else {
      r.error = error.message;
    }
    // With the lead byte right, the fields are worth showing; otherwise they are noise.
    r.headerRead = status == RUVFILE_ERR_BAD_RATE || status == RUVFILE_ERR_BAD_VERSION;
    r.sampleRate = header.sampleRate;
    r.version = header.version;
    for (size_t k = 0; k < r.extra.size(); ++k) r.extra[k] = header.extra[k];
    r.tagged = header.taggedMode >= 0;
    return r;
  }
  // Filled before the mode is judged, because an undecided stream still has its trials shown from
  // r.info.
  static_cast<void>(RuvFileInfoGet(file, &r.info));
  r.headerRead = r.headerOk = true;
  r.sampleRate = r.info.sampleRate;
  r.version = r.info.version;
  for (size_t k = 0; k < r.extra.size(); ++k) r.extra[k] = r.info.extra[k];
  r.tagged = r.info.taggedMode >= 0;
  const RuvFileDetection& detection = r.info.detection;
  // Returning before `settled` is set keeps counts that rest on a guessed mode out of the JSON.
  if (detection.source == RUVFILE_MODE_GUESSED) {
    r.code = ExitCode::kBadInput;
    r.error = DescribeUndecidedMode(detection);
    return r;
  }
  r.settled = true;
  // A problem that loses no speech leaves the code at kOk, yet ToJson still lists it.
  if (LosesSpeech(r.info.problem)) r.code = ExitCode::kBadInput;
  // The hint needs both lost speech and another candidate mode, and is limited to modes that were
  // imposed by the caller or the tag.
  if (r.code != ExitCode::kOk && detection.otherMode >= 0 &&
      (detection.source == RUVFILE_MODE_GIVEN || detection.source == RUVFILE_MODE_TAG)) {
    r.modeHint = DescribeWrongMode(detection);
  }
  if (withBlocks) {
    for (uint64_t i = 0; i < r.info.blocks; ++i) {
      RuvFileBlock block{};
      if (RuvFileBlockGet(file, i, &block) != RUVFILE_OK) break;
      // A block cut short is the problem, not a block.
      if (!(block.flags & RUVFILE_BLOCK_TRUNCATED)) r.blockList.push_back(block);
    }
  }
  return r;
}

// Block bytes without the stream header, times 8 bits and 1000 ms, over the playing time: 1000
// bytes across 4000 ms give 2000 bits per second. The subtraction is unsigned, so soundBytes has
// to include the header.
double BitRate(const StreamReport& r) {
  const uint64_t durationMs = r.info.counts.frames * RUV_FRAME_MS;
  if (durationMs == 0) return 0.0;
  const double blockBytes = static_cast<double>(r.info.soundBytes - RUV_STREAM_HEADER_BYTES);
  return blockBytes * 8.0 * 1000.0 / static_cast<double>(durationMs);
}

// Without frames the result is 0.0 instead of a division by zero, whose NaN JSON cannot express.
// For example, 300 bits in 4 frames give 75.0.
double AverageFrameBits(const StreamReport& r) {
  const RuvFileBlockCounts& c = r.info.counts;
  return c.frames == 0 ? 0.0 : static_cast<double>(c.frameBits) / static_cast<double>(c.frames);
}

const char* KindName(uint32_t blockType) {
  switch (blockType) {
    case RUV_BLOCK_TYPE_FRAMES8: return "eight_frames";
    case RUV_BLOCK_TYPE_COUNTED: return "counted";
    case RUV_BLOCK_TYPE_SILENT: return "silent";
    case RUV_BLOCK_TYPE_END: return "end_of_stream";
    default: return "frameless";
  }
}

const char* SourceName(int32_t source) {
  switch (source) {
    case RUVFILE_MODE_GIVEN: return "given";
    case RUVFILE_MODE_TAG: return "header_tag";
    case RUVFILE_MODE_PARSE: return "parse";
    case RUVFILE_MODE_NO_FRAMES: return "no_frames";
    default: return "undecided";
  }
}

// headerOk is tested because a refused stream's info is still zeroed and its source says nothing.
bool ShowsTrials(const StreamReport& r) {
  const int32_t source = r.info.detection.source;
  return r.headerOk && source != RUVFILE_MODE_GIVEN && source != RUVFILE_MODE_TAG;
}

namespace {

const char* ProblemName(int32_t kind) {
  switch (kind) {
    case RUVFILE_PROBLEM_INVALID_BLOCK: return "invalid_block";
    case RUVFILE_PROBLEM_TRUNCATED_BLOCK: return "truncated_block";
    case RUVFILE_PROBLEM_TRAILING_DATA: return "trailing_data";
    case RUVFILE_PROBLEM_NO_END: return "no_end_of_stream";
  }
  return "unknown";
}

}  // namespace

// The keys present depend on how far the report got: a refused stream stops after its error, an
// undecided one adds the trials and a null coding_mode, and a settled one has the rest.
nlohmann::json ToJson(const StreamReport& r, bool withBlocks) {
  nlohmann::json j;
  j["file"] = r.name;
  j["bytes"] = r.bytes;
  if (r.headerRead) {
    j["header"] = {{"sample_rate", r.sampleRate}, {"version", r.version}, {"extra", r.extra}, {"tagged", r.tagged}};
  }
  if (!r.error.empty()) {
    j["error"] = r.error;
    // Null means that no offset is known, which keeps it apart from offset 0. Both arms are
    // wrapped because the conditional needs one common type.
    j["error_offset"] = r.errorOffset ? nlohmann::json(*r.errorOffset) : nlohmann::json(nullptr);
  }
  if (ShowsTrials(r)) {
    nlohmann::json trials = nlohmann::json::array();
    for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) {
      trials.push_back({{"mode", m}, {"result", DescribeTrial(r.info.detection.trials[m])}});
    }
    j["mode_trials"] = trials;
  }
  if (r.headerOk) {
    j["coding_mode"] = r.settled ? nlohmann::json(r.info.codingMode) : nlohmann::json(nullptr);
    j["mode_source"] = r.settled ? SourceName(r.info.detection.source) : "undecided";
  }
  if (!r.settled) return j;
  const RuvFileBlockCounts& c = r.info.counts;
  j["duration_ms"] = c.frames * RUV_FRAME_MS;
  j["frames"] = c.frames;
  j["bit_rate"] = BitRate(r);
  j["average_frame_bits"] = AverageFrameBits(r);
  // The total sums the five kinds and leaves longer_than_decoder_input out: 10, 2, 3, 0 and 1
  // blocks make 16.
  j["blocks"] = {{"eight_frames", c.eightFrames},
                 {"counted", c.counted},
                 {"silent", c.silent},
                 {"frameless", c.frameless},
                 {"end_of_stream", c.endOfStream},
                 {"total", c.eightFrames + c.counted + c.silent + c.frameless + c.endOfStream},
                 {"longer_than_decoder_input", c.longBlocks}};
  // Holds one problem at most, and stays an empty array when there is none, so the key is present
  // for every settled stream.
  nlohmann::json problems = nlohmann::json::array();
  if (r.info.problem != RUVFILE_PROBLEM_NONE) {
    const StreamProblem p = ProblemOf(r.info);
    problems.push_back({{"kind", ProblemName(p.kind)},
                        {"offset", p.offset},
                        {"bytes", p.bytes},
                        {"loses_speech", LosesSpeech(p.kind)},
                        {"message", DescribeProblem(p)}});
  }
  j["problems"] = problems;
  if (!r.modeHint.empty()) j["mode_hint"] = r.modeHint;
  if (withBlocks) {
    nlohmann::json list = nlohmann::json::array();
    for (const RuvFileBlock& b : r.blockList) {
      list.push_back({{"offset", b.byteOffset},
                      {"type", b.type},
                      {"kind", KindName(b.type)},
                      {"frames", b.frames},
                      {"bytes", b.bytes},
                      {"duration_ms", b.durationMs}});
    }
    j["block_list"] = list;
  }
  return j;
}

}  // namespace ruv::cli
