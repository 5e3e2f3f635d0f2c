// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "pitch_search.h"

#include <algorithm>
#include <array>

#include "decoder_mirror.h"
#include "frame/frame_parser_tables.h"

namespace ruv::encoder {
namespace {

constexpr int kMaxLag = 147;
constexpr float kExcitationScale = 1.0f / 16384.0f;  // Q14 excitation to output steps
constexpr float kTinyEnergy = 1e-6f;

uint32_t IntegerLag(uint32_t code) { return LagTable[code] >> 8; }

float Score(float correlation, float energy) {
  return energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
}

// past[k]: the excitation k samples before the subframe, k = 1..147.
std::array<float, kMaxLag + 1> PastExcitation(const ExcitationHistory& history) {
  std::array<float, kMaxLag + 1> past{};
  for (int k = 1; k <= kMaxLag; ++k) {
    past[static_cast<size_t>(k)] = static_cast<float>(history[static_cast<size_t>(kHistoryLength - k)]) * kExcitationScale;
  }
  return past;
}

struct RankedLag {
  int lag = 0;
  float score = -1.0f;
  Subframe filtered{};  // the integer-lag adaptive vector through the weighted synthesis filter
};

// The three integer lags in [minLag, maxLag] with the best scores, best first.
//
// The adaptive vector of lag L is u_L, the last L past samples (zero beyond
// them), repeated with period L when L is shorter than the subframe. So
// u_L = past[L] at sample 0 plus u_(L-1) delayed by one, and its filtered form
// z_L = past[L] h + z_(L-1) delayed by one: one pass per lag. The repetition
// is folded in afterwards, y_L[n] = z_L[n] + y_L[n - L], since a vector
// delayed by L filters to its filtered form delayed by L.
std::array<RankedLag, 3> RankIntegerLags(const std::array<float, kMaxLag + 1>& past, SubframeView target,
                                          SubframeView impulse, int minLag, int maxLag) {
  std::array<RankedLag, 3> best{};
  Subframe lead{};  // u_minLag
  for (int i = 0; i < kSub && i < minLag; ++i) lead[static_cast<size_t>(i)] = past[static_cast<size_t>(minLag - i)];
  Subframe z{};
  ConvolveFromRest(impulse, lead, z);
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (lag > minLag) {
      const float enter = past[static_cast<size_t>(lag)];
      for (size_t n = kSub - 1; n >= 1; --n) z[n] = z[n - 1] + impulse[n] * enter;
      z[0] = impulse[0] * enter;
    }
    Subframe y = z;
    for (size_t n = static_cast<size_t>(lag); n < kSub; ++n) y[n] += y[n - static_cast<size_t>(lag)];
    const float score = Score(Dot(target, y), Dot(y, y));
    for (size_t i = 0; i < best.size(); ++i) {
      if (score > best[i].score) {
        for (size_t j = best.size() - 1; j > i; --j) best[j] = best[j - 1];
        best[i] = {lag, score, y};
        break;
      }
    }
  }
  return best;
}

// The integer-lag adaptive vector: the last `lag` samples, repeated when the
// lag is shorter than the subframe (the decoder's integer copy).
Subframe IntegerLagVector(const std::array<float, kMaxLag + 1>& past, int lag) {
  Subframe v{};
  for (int i = 0; i < kSub; ++i) v[static_cast<size_t>(i)] = i < lag ? past[static_cast<size_t>(lag - i)] : v[static_cast<size_t>(i - lag)];
  return v;
}

// A code of a fractional lag, scored on the decoder's own interpolated vector.
PitchCandidate ScoreExactly(const ExcitationHistory& history, SubframeView target, SubframeView impulse,
                            uint32_t code) {
  PitchCandidate candidate;
  candidate.code = code;
  const SubframeCodes exact = AdaptiveVector(history, LagTable[code]);
  for (int i = 0; i < kSub; ++i) candidate.vector[static_cast<size_t>(i)] = static_cast<float>(exact[static_cast<size_t>(i)]) * kExcitationScale;
  ConvolveFromRest(impulse, candidate.vector, candidate.filtered);
  candidate.score = Score(Dot(target, candidate.filtered), Dot(candidate.filtered, candidate.filtered));
  return candidate;
}

// Lag values are the integer part * 256 plus twelfths of a sample.
int LagInTwelfths(uint32_t code) { return static_cast<int>(LagTable[code] >> 8) * 12 + static_cast<int>(LagTable[code] & 255); }

}  // namespace

std::vector<PitchCandidate> SearchPitchCandidates(const ExcitationHistory& history, SubframeView target,
                                                  SubframeView impulse, uint32_t firstCode, uint32_t lastCode,
                                                  size_t count) {
  const int minLag = static_cast<int>(IntegerLag(firstCode));
  const int maxLag = static_cast<int>(IntegerLag(lastCode));
  const std::array<float, kMaxLag + 1> past = PastExcitation(history);
  const std::array<RankedLag, 3> ranked = RankIntegerLags(past, target, impulse, minLag, maxLag);

  std::vector<PitchCandidate> best;
  std::array<bool, 256> tried{};
  for (const RankedLag& lag : ranked) {
    if (lag.score < 0.0f) continue;
    // Codes within one sample of the integer lag: the integer code itself
    // from the ranking, the fractional ones on the decoder's interpolation.
    for (uint32_t code = firstCode; code <= lastCode; ++code) {
      const int distance = LagInTwelfths(code) - 12 * lag.lag;
      if (distance <= -12 || distance > 12 || tried[code]) continue;
      tried[code] = true;
      if (distance != 0) {
        best.push_back(ScoreExactly(history, target, impulse, code));
        continue;
      }
      PitchCandidate integer;
      integer.code = code;
      integer.vector = IntegerLagVector(past, lag.lag);
      integer.filtered = lag.filtered;
      integer.score = lag.score;
      best.push_back(integer);
    }
  }
  if (best.empty()) best.push_back(ScoreExactly(history, target, impulse, firstCode));
  std::stable_sort(best.begin(), best.end(), [](const PitchCandidate& a, const PitchCandidate& b) { return a.score > b.score; });
  if (best.size() > count) best.resize(count);
  return best;
}

}  // namespace ruv::encoder
