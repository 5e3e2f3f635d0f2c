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

// The integer-lag adaptive vector: the last `lag` samples, repeated when the
// lag is shorter than the subframe.
Subframe IntegerLagVector(const std::array<float, kMaxLag + 1>& past, int lag) {
  Subframe v{};
  for (int i = 0; i < kSub; ++i) v[static_cast<size_t>(i)] = i < lag ? past[static_cast<size_t>(lag - i)] : v[static_cast<size_t>(i - lag)];
  return v;
}

struct RankedLag {
  int lag = 0;
  float score = -1.0f;
};

// The three integer lags in [minLag, maxLag] with the best scores, best first.
std::array<RankedLag, 3> RankIntegerLags(const ExcitationHistory& history, SubframeView target,
                                          SubframeView impulse, int minLag, int maxLag) {
  const std::array<float, kMaxLag + 1> past = PastExcitation(history);
  const Subframe backward = BackwardFilter(impulse, target);
  std::array<RankedLag, 3> best{};
  auto consider = [&best](int lag, float score) {
    for (size_t i = 0; i < best.size(); ++i) {
      if (score > best[i].score) {
        for (size_t j = best.size() - 1; j > i; --j) best[j] = best[j - 1];
        best[i] = {lag, score};
        return;
      }
    }
  };
  Subframe filtered{};
  for (int lag = minLag; lag <= maxLag; ++lag) {
    const Subframe v = IntegerLagVector(past, lag);
    if (lag <= kSub || lag == minLag) {
      ConvolveFromRest(impulse, v, filtered);
    } else {
      // Without repetition the vector of lag L is that of L - 1 delayed by one
      // sample, with past[L] entering at the front.
      for (int n = kSub - 1; n >= 1; --n) {
        filtered[static_cast<size_t>(n)] = filtered[static_cast<size_t>(n - 1)] + impulse[static_cast<size_t>(n)] * v[0];
      }
      filtered[0] = impulse[0] * v[0];
    }
    consider(lag, Score(Dot(backward, v), Dot(filtered, filtered)));
  }
  return best;
}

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

}  // namespace

std::vector<PitchCandidate> SearchPitchCandidates(const ExcitationHistory& history, SubframeView target,
                                                  SubframeView impulse, uint32_t firstCode, uint32_t lastCode,
                                                  size_t count) {
  const int minLag = static_cast<int>(IntegerLag(firstCode));
  const int maxLag = static_cast<int>(IntegerLag(lastCode));
  const std::array<RankedLag, 3> ranked = RankIntegerLags(history, target, impulse, minLag, maxLag);

  std::vector<PitchCandidate> best;
  std::array<bool, 256> tried{};
  for (const RankedLag& lag : ranked) {
    if (lag.score < 0.0f) continue;
    // Codes whose lag lies within one sample of the integer lag.
    const uint32_t lo = static_cast<uint32_t>((lag.lag - 1) * 256 + 1);
    const uint32_t hi = static_cast<uint32_t>((lag.lag + 1) * 256);
    for (uint32_t code = firstCode; code <= lastCode; ++code) {
      if (LagTable[code] < lo || LagTable[code] > hi || tried[code]) continue;
      tried[code] = true;
      best.push_back(ScoreExactly(history, target, impulse, code));
    }
  }
  if (best.empty()) best.push_back(ScoreExactly(history, target, impulse, firstCode));
  std::stable_sort(best.begin(), best.end(), [](const PitchCandidate& a, const PitchCandidate& b) { return a.score > b.score; });
  if (best.size() > count) best.resize(count);
  return best;
}

}  // namespace ruv::encoder
