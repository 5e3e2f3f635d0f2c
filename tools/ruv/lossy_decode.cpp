// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "lossy_decode.h"

#include <cmath>
#include <cstdlib>

#include "byte_input.h"
#include "interrupt.h"
#include "messages.h"
#include "pcm_sink.h"
#include "ruvfile_source.h"
#include "ruvfile.h"

namespace ruv::cli {

// Turns a loss specification into a repeatable choice of lost blocks, decodes an in-memory stream
// with those blocks dropped, and writes the PCM to the output. The text is parsed into a
// LossModel, from which LossPattern derives two probabilities and a seeded generator.
// DecodeWithLoss asks the pattern about each block that carries frames, so the seed and the block
// order settle the outcome. DecodeStreamWithLoss reads the whole input, decodes it and only then
// opens the sink, so a refused stream creates no output. Damage met midway travels as text beside
// the PCM decoded until then.
std::optional<LossModel> ParseLossModel(const std::string& text, uint64_t seed) {
  LossModel model;
  model.seed = seed;
  char* end = nullptr;
  // strtod also reads "nan" and "inf": neither is a rate or a burst.
  model.percent = std::strtod(text.c_str(), &end);
  // An unmoved end pointer means that strtod found no number, as with an empty text or ",3".
  if (end == text.c_str() || !std::isfinite(model.percent) || model.percent < 0 || model.percent > 100) {
    return std::nullopt;
  }
  // strtod stops at the first character it cannot use: "5,3" stops at the comma with 5 percent,
  // and the burst is read from the 3. Without a comma the burst stays at its default of 1.
  if (*end == ',') {
    const char* burst = end + 1;
    model.burst = std::strtod(burst, &end);
    if (end == burst || !std::isfinite(model.burst) || model.burst < 1) return std::nullopt;
  }
  // Leftover characters refuse the whole text, so "5%" and "5,3x" both give nullopt.
  if (*end != '\0') return std::nullopt;
  return model;
}

LossPattern::LossPattern(const LossModel& model) : state_(model.seed) {
  const double p = model.percent / 100.0;
  keepAfterLost_ = 1.0 / model.burst;
  // With 10 percent and bursts of 2, keepAfterLost_ is 0.5 and this is 0.1 / (2 * 0.9), about
  // 0.056; the long-run share of lost blocks is 0.056 / (0.056 + 0.5), or 10 percent. A p of 1 is
  // handled apart because the formula would divide by zero.
  loseAfterKept_ = p >= 1.0 ? 1.0 : p / (model.burst * (1.0 - p));
  if (loseAfterKept_ > 1.0) loseAfterKept_ = 1.0;
}

double LossPattern::Uniform() {
  // splitmix64: a fixed, portable sequence for every seed.
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

bool LossPattern::NextLost() {
  // One number is drawn per call, whichever state holds. With a burst of 1 keepAfterLost_ is 1,
  // which no draw reaches, so two blocks in a row are never lost; at 0 percent no draw is below 0
  // and nothing is lost.
  lost_ = lost_ ? Uniform() >= keepAfterLost_ : Uniform() < loseAfterKept_;
  return lost_;
}

Result<LossyDecodeResult> DecodeWithLoss(std::span<const uint8_t> stream, const std::string& name,
                                         const LossyDecodeSettings& settings) {
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = settings.codingMode;
  options.sampleRate = settings.sampleRate;
  options.sampleBits = settings.bits;
  if (settings.keepSilent) options.flags |= RUVFILE_DECODE_SILENT;
  if (settings.enhance) options.flags |= RUVFILE_DECODE_ENHANCE;
  if (settings.hookedByHost) options.flags |= RUVFILE_OPEN_HOOKED_BY_HOST;
  RuvFile* file = nullptr;
  RuvFileError error{};
  if (const int32_t status = RuvFileOpenMemory(stream.data(), stream.size(), &options, &file, &error);
      status != RUVFILE_OK) {
    return Status::Fail(ExitCode::kBadInput, OpenRefusalMessage(name, stream, status, error));
  }
  LossyDecodeResult result;
  RuvFileInfo info{};
  RuvFileInfoGet(file, &info);
  result.codingMode = uint32_t(info.codingMode);
  result.modeSource = info.detection.source;
  std::optional<LossPattern> pattern;
  if (settings.loss) pattern.emplace(*settings.loss);
  std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
  uint64_t nextBlock = 0;
  for (;;) {
    // Only blocks that carry frames can be lost; the table says which the next one is.
    RuvFileBlock next{};
    const bool known = RuvFileBlockGet(file, nextBlock, &next) == RUVFILE_OK;
    const bool carries = known && next.frames > 0 && !(next.flags & RUVFILE_BLOCK_END);
    // Evaluated left to right, so a block without frames draws no number and leaves the pattern as
    // it was. A block missing from the table goes to RuvFileDecodeNext, whose status then ends the
    // loop or reports the damage.
    const bool lose = carries && pattern && pattern->NextLost();
    size_t written = 0;
    RuvFileBlock block{};
    const int32_t status = lose ? RuvFileLoseNext(file, settings.conceal ? 1 : 0, area.data(), area.size(),
                                                  &written, &block)
                                : RuvFileDecodeNext(file, area.data(), area.size(), &written, &block);
    if (status == RUVFILE_END) break;
    if (status != RUVFILE_OK) {
      // Damage does not fail the Result: the PCM so far is still returned. The message is built
      // here because it reads the error from the file, which is closed below.
      result.damage = RuvFileMessage(name, *RuvFileLastError(file));
      break;
    }
    // Must advance once per block consumed, lost or decoded, or the table lookup would describe a
    // different block from the one handled next.
    ++nextBlock;
    ++result.blocks;
    result.frames += block.frames;
    if (lose) ++result.lostBlocks;
    result.pcm.insert(result.pcm.end(), area.begin(), area.begin() + static_cast<std::ptrdiff_t>(written));
  }
  RuvFileClose(file);
  return result;
}

DecodeOutcome DecodeStreamWithLoss(const std::string& inputPath, const std::string& outputPath,
                                   const DecodeSettings& settings, const LossModel& loss, bool conceal) {
  DecodeOutcome outcome;
  Result<ByteInput> opened = ByteInput::Open(inputPath);
  if (!opened.ok()) {
    outcome.status = opened.status();
    return outcome;
  }
  std::vector<uint8_t> bytes;
  if (Status status = opened.value().ReadAll(bytes); !status.ok()) {
    outcome.status = status;
    return outcome;
  }
  LossyDecodeSettings lossy;
  lossy.codingMode = settings.codingMode ? int32_t(*settings.codingMode) : -1;
  lossy.sampleRate = settings.output.sampleRate;
  lossy.bits = settings.output.bitsPerSample;
  lossy.keepSilent = settings.keepSilent;
  lossy.enhance = settings.output.enhance;
  lossy.hookedByHost = true;  // ruv decode holds a LibraryUse around its threads
  lossy.loss = loss;
  lossy.conceal = conceal;
  Result<LossyDecodeResult> decoded = DecodeWithLoss(bytes, opened.value().name(), lossy);
  if (!decoded.ok()) {
    outcome.status = decoded.status();
    return outcome;
  }
  const LossyDecodeResult& r = decoded.value();
  outcome.summary.codingMode = r.codingMode;
  outcome.summary.modeSource = r.modeSource;
  outcome.summary.blocks = r.blocks;
  outcome.summary.frames = r.frames;
  outcome.summary.durationMs = r.frames * RUV_FRAME_MS;
  outcome.summary.pcmBytes = r.pcm.size();
  outcome.warnings.push_back(Located(opened.value().name(), std::nullopt,
                                     std::to_string(r.lostBlocks) + " of " + std::to_string(r.blocks) +
                                         " blocks lost on purpose, " + (conceal ? "concealed" : "played as silence")));
  const PcmFormat format{settings.container, settings.output.sampleRate, settings.output.bitsPerSample};
  Result<std::unique_ptr<PcmSink>> sink = OpenPcmSink(outputPath, format, settings.force);
  if (!sink.ok()) {
    outcome.status = sink.status();
    return outcome;
  }
  Status status = Interrupted() ? Status::Fail(ExitCode::kInterrupted, "interrupted") : sink.value()->Write(r.pcm);
  if (status.ok()) status = sink.value()->Finish();
  if (!status.ok()) {
    sink.value()->Abandon();
    outcome.status = status;
    return outcome;
  }
  // Reported only after Finish, so the output keeps what was decoded before the damage while the
  // exit code still tells of bad input.
  if (!r.damage.empty()) outcome.status = Status::Fail(ExitCode::kBadInput, r.damage);
  return outcome;
}

}  // namespace ruv::cli
