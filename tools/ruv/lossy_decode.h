// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Decoding a stream held in memory through ruvfile while blocks are lost, as
// on a network: a two-state loss model picks the lost blocks, which are then
// concealed or played as silence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "status.h"
#include "stream_decode.h"

namespace ruv::cli {

// Blocks lost at random: `percent` of the blocks that carry frames, in bursts
// of `burst` blocks on average (a Gilbert model: after a kept block the next
// is lost with p = P / (B (1 - P)), after a lost one kept with 1 / B), drawn
// from a fixed generator seeded with `seed`, so a run repeats exactly.
struct LossModel {
  double percent = 0;
  double burst = 1;
  uint64_t seed = 1;
};

// Parses "P" or "P,BURST" (P in percent, 0 to 100; BURST at least 1).
[[nodiscard]] std::optional<LossModel> ParseLossModel(const std::string& text, uint64_t seed);

class LossPattern {
 public:
  explicit LossPattern(const LossModel& model);
  // Whether the next block that carries frames is lost.
  bool NextLost();

 private:
  double Uniform();  // in [0, 1), from the generator's top 53 bits

  double loseAfterKept_;
  double keepAfterLost_;
  uint64_t state_;
  bool lost_ = false;
};

struct LossyDecodeSettings {
  int32_t codingMode = -1;   // -1: from the tag or by parsing
  uint32_t sampleRate = 8000;
  uint32_t bits = 16;
  bool keepSilent = false;
  bool enhance = false;      // the listener's postfilter (RUVFILE_DECODE_ENHANCE)
  std::optional<LossModel> loss;
  bool conceal = false;      // else lost blocks play as silence
  bool hookedByHost = false; // the caller holds a LibraryUse, so that decodes may run on several threads
};

struct LossyDecodeResult {
  std::vector<uint8_t> pcm;
  uint32_t codingMode = 0;
  int32_t modeSource = 0;    // RUVFILE_MODE_*
  uint64_t blocks = 0;
  uint64_t lostBlocks = 0;
  uint64_t frames = 0;
  std::string damage;        // why decoding stopped early, if it did
};

// Decodes `stream` (named `name` in messages) with blocks lost as `settings` says.
[[nodiscard]] Result<LossyDecodeResult> DecodeWithLoss(std::span<const uint8_t> stream, const std::string& name,
                                                       const LossyDecodeSettings& settings);

// `ruv decode --loss`: the whole input read into memory, decoded with loss
// through ruvfile, written like any decode.
[[nodiscard]] DecodeOutcome DecodeStreamWithLoss(const std::string& input, const std::string& output,
                                                 const DecodeSettings& settings, const LossModel& loss,
                                                 bool conceal);

}  // namespace ruv::cli
