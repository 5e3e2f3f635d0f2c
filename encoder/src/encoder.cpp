// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_encoder/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "codebook_search.h"
#include "decoder_mirror.h"
#include "filter_replay.h"
#include "frame/frame_parser.h"
#include "frame/frame_parser_tables.h"
#include "gain_quantiser.h"
#include "lpc_analysis.h"
#include "lsp_conversion.h"
#include "lsp_quantiser.h"
#include "pitch_search.h"
#include "ruv_stream/stream_writer.h"
#include "subframe_filters.h"

namespace ruv::encoder {
namespace {

// Perceptual weighting W(z) = A(z/g1) / A(z/g2): the error may be larger under
// the formant peaks, where the speech masks it, than in the valleys between.
struct WeightingGammas {
  double numerator;
  double denominator;
};
// How strongly each coding mode shapes its error, as PESQ on 102 clip
// variants (the eight speech clips, nine more from the same packages, all
// cut 40 to 200 samples later) preferred it, at a price in segSNR: mode 0,
// with both codebooks in every subframe, the most (0.04 PESQ over the weak
// setting for 0.6 dB); mode 1 a little less (0.02, keeping 9.5 dB of
// segSNR); mode 2 like mode 0 at its high rates, where most subframes carry
// both codebooks, and weakly at its low rates, where most carry the
// adaptive vector alone and the strong setting scored up to 0.1 lower. In
// between it moves with mode 2's threshold, from the weak setting at
// kWeakWeightingThresholdDb (about 4,100 bit/s) to the strong one at
// kStrongWeightingThresholdDb (about 5,200).
constexpr WeightingGammas kStrongWeighting{0.94, 0.55};
constexpr WeightingGammas kCodebookBWeighting{0.93, 0.58};
constexpr WeightingGammas kWeakWeighting{0.92, 0.6};
constexpr double kWeakWeightingThresholdDb = 14.0;
constexpr double kStrongWeightingThresholdDb = 2.0;

WeightingGammas WeightingOf(CodingMode mode, double thresholdDb) {
  if (mode == CodingMode::kBothCodebooks) return kStrongWeighting;
  if (mode == CodingMode::kCodebookBOnly) return kCodebookBWeighting;
  const double weak = std::clamp((thresholdDb - kStrongWeightingThresholdDb) /
                                     (kWeakWeightingThresholdDb - kStrongWeightingThresholdDb),
                                 0.0, 1.0);
  return {kStrongWeighting.numerator + weak * (kWeakWeighting.numerator - kStrongWeighting.numerator),
          kStrongWeighting.denominator + weak * (kWeakWeighting.denominator - kStrongWeighting.denominator)};
}

// Mode 2 weighs what the fixed codebooks bring to a subframe by how much
// weighted error energy they remove, in dB relative to an error of 100 output
// steps RMS over the subframe, plus three times the dB by which they lower
// it (each error with a floor of 2 steps RMS added): the absolute part sends
// the bits where the most audible error is (onsets, loud vowels), the
// relative part keeps them from being spent only there. The mix scored best
// in PESQ against bit rate on the speech set.
constexpr double kBenefitReference = kSub * 100.0 * 100.0;
constexpr double kErrorFloor = kSub * 2.0 * 2.0;
constexpr double kRelativeBenefitWeight = 3.0;

double CodebookBenefitDb(double errorWithout, double errorWith) {
  const double removed = errorWithout - errorWith;
  if (!(removed > 0.0)) return -std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(removed / kBenefitReference) +
         kRelativeBenefitWeight * 10.0 * std::log10((errorWithout + kErrorFloor) / (std::max(errorWith, 0.0) + kErrorFloor));
}

// A subframe where the adaptive vector leaves more than kOnsetUnexplained of
// a target louder than kOnsetLevel unexplained is an onset: nothing in the
// excitation history resembles what begins there. Its fixed codebooks seed
// the adaptive vectors of the subframes after it, which the benefit, measured
// on the subframe alone, does not count, so it gets kOnsetBonusDb more: in
// effect the fixed codebooks at every onset first, the bit rate's remainder
// after it. On 102 clip variants, at the same bit rates, PESQ rose by 0.30
// at 3,000 bit/s, 0.21 at 3,500, 0.11 at 4,000, 0.06 at 4,600 and by noise
// above 5,000; bonuses from 20 to 60 dB, shares from 0.85 to 0.95 and levels
// from 60 to 200 steps scored alike.
constexpr double kOnsetUnexplained = 0.9;
constexpr double kOnsetLevel = kSub * 100.0 * 100.0;  // weighted target energy, 100 steps RMS
constexpr double kOnsetBonusDb = 25.0;

double FixedCodebookBenefitDb(double targetEnergy, double errorWithout, double errorWith) {
  const bool onset = targetEnergy > kOnsetLevel && errorWithout > kOnsetUnexplained * targetEnergy;
  return CodebookBenefitDb(errorWithout, errorWith) + (onset ? kOnsetBonusDb : 0.0);
}

constexpr uint32_t kAbsoluteLagCodes = 256;
constexpr uint32_t kRelativeLagCodes = 64;

bool IsAbsoluteLagSubframe(uint32_t s) { return s % 2 == 0; }

// Interpolation of the unquantised LSPs across the frame with the decoder's
// weights (previous frame 7, 5, 3, 1 eighths), for the weighting filter.
LspFrequencies InterpolateLsp(const LspFrequencies& previous, const LspFrequencies& current, uint32_t s) {
  const double wCurrent = (1.0 + 2.0 * s) / 8.0;
  LspFrequencies f{};
  for (size_t j = 0; j < f.size(); ++j) f[j] = (1.0 - wCurrent) * previous[j] + wCurrent * current[j];
  return f;
}

Subframe Subtract(SubframeView a, SubframeView b, double gain) {
  Subframe d{};
  for (size_t n = 0; n < kSub; ++n) d[n] = a[n] - static_cast<float>(gain) * b[n];
  return d;
}

// Rate control of mode 2 with a target bit rate: a bit reservoir. The
// threshold starts where speech typically reaches the target and rises by
// this much per bit spent beyond the target so far (falls per bit saved): 100
// bits too many (about one fixed subframe more than the target affords every
// third frame over a second) raise it by 5 dB, which spends some 300 bit/s
// less; the reservoir drains in about a third of a second.
constexpr double kThresholdDbPerSurplusBit = 0.05;
constexpr double kMinThresholdDb = -40.0;
constexpr double kMaxThresholdDb = 40.0;
// The reservoir holds at most this many bits of credit or debt: bits saved in
// a pause (where nothing reaches even the lowest threshold) are spent on the
// speech after it, up to about half a second of every subframe coded; a
// longer stretch that the target cannot be met in does not wind it up further.
constexpr double kReservoirBits = 2000.0;

// Threshold against average frame bit rate, measured on the speech set.
struct RatePoint {
  double bitRate;
  double thresholdDb;
};
constexpr std::array<RatePoint, 9> kTypicalRates = {{{3034, 32.0},
                                                      {3249, 26.0},
                                                      {3635, 20.0},
                                                      {4266, 14.0},
                                                      {4807, 8.0},
                                                      {5198, 2.0},
                                                      {5592, -4.0},
                                                      {5935, -10.0},
                                                      {6306, -20.0}}};
constexpr double kThresholdDbPerBitRateBelow = 1.0 / 36.0;  // beyond the lowest point, as between the lowest two
constexpr double kThresholdDbPerBitRateAbove = 1.0 / 37.0;  // beyond the highest point, as between the highest two

double StartingThresholdDb(double targetBitRate) {
  const RatePoint& lowest = kTypicalRates.front();
  const RatePoint& highest = kTypicalRates.back();
  if (targetBitRate <= lowest.bitRate) {
    return std::min(kMaxThresholdDb, lowest.thresholdDb + (lowest.bitRate - targetBitRate) * kThresholdDbPerBitRateBelow);
  }
  for (size_t i = 1; i < kTypicalRates.size(); ++i) {
    const RatePoint& lo = kTypicalRates[i - 1];
    const RatePoint& hi = kTypicalRates[i];
    if (targetBitRate <= hi.bitRate) {
      const double t = (targetBitRate - lo.bitRate) / (hi.bitRate - lo.bitRate);
      return lo.thresholdDb + t * (hi.thresholdDb - lo.thresholdDb);
    }
  }
  return std::max(kMinThresholdDb, highest.thresholdDb - (targetBitRate - highest.bitRate) * kThresholdDbPerBitRateAbove);
}

// The weighting filter W(z) = N(z) / D(z) of one subframe, from the
// unquantised LSPs: the same whichever LSP indices the frame is coded with.
struct WeightingFilter {
  Polynomial numerator;
  Polynomial denominator;
};

WeightingFilter MakeWeightingFilter(const LspFrequencies& weightingLsp, const WeightingGammas& gammas) {
  const LpcPolynomial weightingLpc = LspToLpcPolynomial(weightingLsp);
  return {ScalePolynomial(weightingLpc, gammas.numerator), ScalePolynomial(weightingLpc, gammas.denominator)};
}

// The filters of one subframe: the weighting and the decoder's synthesis
// filter 1/A(z), with the impulse response of W(z)/A(z).
struct SubframeFilters {
  Polynomial numerator;
  Polynomial denominator;
  Polynomial synthesis;
  Subframe impulse;
};

// The weighted speech less the weighted ringing of the decoder's synthesis
// filter, continuing the weighting filter's memory of the earlier errors.
Subframe WeightedTarget(SubframeView speech, const SubframeFilters& f, const SynthesisMemory& synthesisMemory,
                        PoleZeroMemory weightingMemory) {
  const Subframe ringing = SynthesisRinging(f.synthesis, synthesisMemory);
  Subframe target{};
  FilterPoleZero(f.numerator, f.denominator, weightingMemory, Subtract(speech, ringing, 1.0), target);
  return target;
}

// What one subframe's search settled on.
struct SubframeChoice {
  PitchCandidate pitch;
  CodebookCandidate b;
  CodebookCandidate a;
  GainCodes gains;
  bool fixedPresent = true;
  bool fixedLeftOut = false;  // the threshold kept the fixed codebooks, but the frame may not have them
};

// How widely the encoder searches at one complexity setting.
struct SearchEffort {
  // The best pitch codes that the fixed codebooks are tried after, and the
  // best codebook-B vectors that codebook A is tried after. Each
  // combination's gains are quantised and the one that leaves the least
  // weighted error wins. Mode 1, with one codebook, affords more pitch
  // candidates for the same time: three, which on 102 clip variants scored as
  // well as four to eight (+0.01 PESQ held-out over four, within its noise)
  // for a tenth less time; one or two scored 0.01 to 0.04 lower. With the
  // lookahead, which plays each candidate on, four scored 0.025 above three.
  size_t pitchCandidates;      // mode 1
  size_t codebookBCandidates;  // modes 0 and 2
  // Vectors that a search after the first choice scores again against the
  // contributions that differ between trials (the other pitch candidates, or
  // each codebook-B candidate): the best after the contributions that all
  // trials share.
  size_t shortlistLength;
  ExactPitchCodes exactPitchCodes;
  // Subframes that share one sweep of the filtered codebook energies, the
  // later ones ranking the vectors on the first one's filter, counted on
  // from frame to frame (EnergySweepPeriod: in mode 1 a frame's at most).
  uint32_t subframesPerEnergySweep;
  bool closedLoopLsp;  // CodeFrameWithClosedLoopLsp's second coding
  bool lookahead;      // mode 1: ChooseWithLookahead
};

// Complexity 10 searches as widely as the listening tests paid for; each
// step down leaves out what bought the least PESQ for its time (the figures
// per setting are in docs/quality.md). 8 to 10 make the closed-loop LSP
// choice with three, two or one candidates (in mode 1 at 10 four with the
// lookahead, at 9 two with it); 5 to 7 code each frame once, with three, two
// or one; below, the short lists shrink, fewer pitch codes
// are scored exactly (from 2 on, only fractional lags next to the four best
// integer lags), and one energy sweep serves two subframes at 1 and two
// frames at 0 (mode 1 one frame; on 102 clip variants the second frame cost
// modes 0 and 2 0.013 PESQ for a twentieth of the time).
SearchEffort SearchEffortOf(int complexity) {
  SearchEffort e{};
  e.closedLoopLsp = complexity >= 8;
  const int step = complexity >= 8 ? complexity - 8 : complexity >= 5 ? complexity - 5 : 0;
  e.pitchCandidates = static_cast<size_t>(step) + 1;
  e.codebookBCandidates = e.pitchCandidates;
  e.shortlistLength = complexity >= 5 ? 64 : complexity >= 3 ? 16 : 4;
  e.exactPitchCodes = complexity >= 4   ? ExactPitchCodes{}
                      : complexity >= 3 ? ExactPitchCodes{1, 3}
                                        : ExactPitchCodes{.extra = 1, .least = 2, .nearBestIntegerLags = 4};
  e.subframesPerEnergySweep = complexity >= 2 ? 1 : complexity == 1 ? 2 : 2 * static_cast<uint32_t>(kSubframes);
  // Mode 1 chooses with a lookahead at 9, from two pitch candidates, and at
  // 10 from four (on 196 clip variants 3.185 and 3.227 PESQ, against 3.152
  // without it, for 1.4 and 2 times the instructions).
  e.lookahead = complexity >= 9;
  if (complexity >= 10) e.pitchCandidates = 4;
  return e;
}

// Mode 1, whose one sparse codebook sweeps fast, keeps a sweep a frame at
// least (sharing one between two frames lost 0.04 PESQ on the eight clips
// for 2 % of the time).
uint32_t EnergySweepPeriod(const SearchEffort& effort, CodingMode mode) {
  return CarriesCodebookA(mode) ? effort.subframesPerEnergySweep : std::min<uint32_t>(effort.subframesPerEnergySweep, kSubframes);
}

// The best codebook-B vector after each pitch candidate (mode 1): the first
// candidate is searched over all vectors, the others over its short list.
std::vector<CodebookCandidate> BestBAfterEachPitch(const FilteredCodebook& codebookB, SubframeView target,
                                                   std::span<const PitchCandidate> pitches, size_t shortlistLength) {
  std::vector<CodebookCandidate> best;
  const CodebookScan first = ShortlistBeyond(codebookB, target, pitches.front().filtered, shortlistLength);
  best.push_back(BestVectors(first).front());
  if (pitches.size() == 1) return best;
  // The short list against the target alone is the same for every later
  // candidate: scanned once, each candidate's span taken out of a copy.
  const CodebookScan againstTarget = ScanVectorsBeyond(codebookB, first.Vectors(), target, Subframe{});
  for (const PitchCandidate& pitch : pitches.subspan(1)) {
    CodebookScan scan = againstTarget;
    ExcludeContribution(scan, pitch.filtered);
    best.push_back(BestVectors(scan).front());
  }
  return best;
}

// The fixed codebooks' filtered energies that one subframe's search ranks
// the vectors with.
struct SubframeCodebooks {
  FilteredCodebook b;
  FilteredCodebook a;  // modes 0 and 2
};

// Adaptive codebook first, then the fixed codebooks (B, then A in modes 0 and
// 2), each scored on what it adds to the contributions before it; the gains
// jointly at the end. In mode 2 the fixed codebooks stay only when their
// benefit (CodebookBenefitDb) reaches `thresholdDb`, and never in the
// frames of a silent block. `alternatives`, where given, receives every
// combination tried with its gains (mode 1's lookahead ranks them again);
// `searchedPitches`, where given, are the pitch candidates of this very
// target and history, already searched.
SubframeChoice ChooseExcitation(const ExcitationHistory& history, SubframeView target, SubframeView impulse,
                                uint32_t firstCode, uint32_t lastCode, CodingMode mode, double thresholdDb,
                                FrameUse use, const SearchEffort& effort, const SubframeCodebooks& codebooks,
                                std::vector<SubframeChoice>* alternatives = nullptr,
                                const std::vector<PitchCandidate>* searchedPitches = nullptr) {
  SubframeChoice c;
  c.gains.error = std::numeric_limits<double>::infinity();
  const size_t pitchCount = CarriesCodebookA(mode) ? 1 : effort.pitchCandidates;
  const std::vector<PitchCandidate> pitches =
      searchedPitches ? *searchedPitches
                      : SearchPitchCandidates(history, target, impulse, firstCode, lastCode, pitchCount, effort.exactPitchCodes);
  const FilteredCodebook& codebookB = codebooks.b;
  auto consider = [&c, target, alternatives](const PitchCandidate& pitch, const CodebookCandidate& b,
                                              const CodebookCandidate* a) {
    const std::array<Subframe, kMaxContributions> trial = {pitch.filtered, b.filtered, a ? a->filtered : Subframe{}};
    const GainCodes gains = QuantiseGains(CorrelateContributions(target, std::span(trial.data(), a ? 3 : 2)));
    if (alternatives) alternatives->push_back({pitch, b, a ? *a : CodebookCandidate{}, gains});
    if (gains.error < c.gains.error) {
      c.pitch = pitch;
      c.b = b;
      c.a = a ? *a : CodebookCandidate{};
      c.gains = gains;
    }
  };
  if (!CarriesCodebookA(mode)) {
    const std::vector<CodebookCandidate> b = BestBAfterEachPitch(codebookB, target, pitches, effort.shortlistLength);
    for (size_t i = 0; i < pitches.size(); ++i) consider(pitches[i], b[i], nullptr);
    return c;
  }
  const PitchCandidate& pitch = pitches.front();
  const auto [afterPitchB, shortlistA] =
      ShortlistsBeyond(codebookB, codebooks.a, target, pitch.filtered, effort.shortlistLength);
  for (const CodebookCandidate& b : BestVectors(afterPitchB, effort.codebookBCandidates)) {
    CodebookScan scanA = shortlistA;
    ExcludeContribution(scanA, b.filtered);
    const CodebookCandidate a = BestVectors(scanA).front();
    consider(pitch, b, &a);
  }
  if (HasFixedFlags(mode)) {
    // The benefit is weighed against the least weighted error that the
    // adaptive vector leaves alone; without the fixed codebooks the subframe
    // then takes the gain that keeps more of the target's energy.
    const GainCorrelations pitchAlone = CorrelateContributions(target, std::span(&c.pitch.filtered, 1));
    const double benefitDb = FixedCodebookBenefitDb(pitchAlone.targetEnergy, QuantiseGains(pitchAlone).error, c.gains.error);
    const bool worthIt = benefitDb >= thresholdDb;
    c.fixedPresent = worthIt && use == FrameUse::kSpeech;
    c.fixedLeftOut = worthIt && use == FrameUse::kSilentBlock;
    if (!c.fixedPresent) c.gains = PitchOnlyGains(pitchAlone);
  }
  return c;
}

// Writes subframe s's codes and the decoder's dequantised view of them.
void RecordChoice(const SubframeChoice& c, uint32_t s, uint32_t firstCode, CodingMode mode, stream::FrameCodes& codes,
                  FrameParams& params) {
  codes.lagCode[s] = IsAbsoluteLagSubframe(s) ? c.pitch.code : c.pitch.code - firstCode;
  codes.pitchGainCode[s] = c.gains.code[0];
  codes.fixedPresent[s] = c.fixedPresent ? 1 : 0;
  params.pitchLag[s] = LagTable[c.pitch.code];
  params.pitchGain[s] = PitchGainTable[c.gains.code[0]];
  params.fixedPresent[s] = codes.fixedPresent[s];
  if (!c.fixedPresent) return;
  codes.codebookBCode[s] = c.b.vectorNumber - 1;
  codes.codebookBGainCode[s] = c.gains.code[1];
  params.codebookBIndex[s] = c.b.vectorNumber;
  params.codebookBGain[s] = CodebookGainTable[c.gains.code[1]];
  if (!CarriesCodebookA(mode)) return;
  codes.codebookACode[s] = c.a.vectorNumber - 1;
  codes.codebookAGainCode[s] = c.gains.code[2];
  params.codebookAIndex[s] = c.a.vectorNumber;
  params.codebookAGain[s] = CodebookGainTable[c.gains.code[2]];
}

// What the coding of one frame starts from: the speech, the weighting
// filters, the decoder's state and the weighting filter's memory.
struct FrameStart {
  std::span<const float> signal;  // the frame and the samples after it
  std::array<WeightingFilter, kSubframes> weighting;
  const DecoderMirror& mirror;
  const PoleZeroMemory& weightingMemory;
  CodingMode mode;
  double thresholdDb;
  FrameUse use;
  const SearchEffort& effort;
  bool worthClosedLoop;  // loud enough for the closed-loop LSP choice
  // The energy sweeps that the last frame left, and how many subframes after
  // the last sweep the frame starts (EnergySweepPeriod).
  const SubframeCodebooks& sweeps;
  uint32_t sweepPhase;
};

// The energy sweeps of subframe s: made afresh, or, when the setting shares
// one sweep among several subframes, the earlier subframe's energies with
// this subframe's filter.
void SweepCodebooks(const FrameStart& start, uint32_t s, SubframeView impulse, SubframeCodebooks& codebooks) {
  if ((start.sweepPhase + s) % EnergySweepPeriod(start.effort, start.mode) == 0) {
    codebooks.b = FilterCodebook(FixedCodebook::kB, impulse);
    if (CarriesCodebookA(start.mode)) codebooks.a = FilterCodebook(FixedCodebook::kA, impulse);
    return;
  }
  std::copy(impulse.begin(), impulse.end(), codebooks.b.impulse.begin());
  std::copy(impulse.begin(), impulse.end(), codebooks.a.impulse.begin());
}

// One way of coding a frame, and where it leaves the decoder and the
// weighting filter's memory.
struct FrameTrial {
  EncodedFrame frame;
  DecoderMirror mirror;
  PoleZeroMemory weightingMemory;
  std::array<int32_t, kFrameSamples> excitation{};  // the decoder's excitation, Q14
  double weightedError = 0.0;                       // over the frame
  SubframeCodebooks sweeps;                         // the energy sweeps it ranked on last
};

// Mode 1 at complexity 10 chooses a subframe's excitation looking one
// subframe ahead: the excitation becomes the next subframe's adaptive
// codebook, and of two choices that leave nearly the same error now, the one
// from which the next target is better predicted codes the speech better
// over both. Every
// choice tried (each pitch candidate with its best codebook-B vector and
// gains) is played as the decoder would, and they are ranked by their
// weighted error plus kLookaheadWeight times the error that the best
// adaptive vector alone leaves in the next subframe, its lags searched from
// the excitation that choice leaves. The weight below 1 stands for the part
// of that error the next subframe's own codebook-B vector removes (0.35 to
// 1 scored alike; the next subframe's whole search in place of the adaptive
// vector alone scored no higher). The next subframe's search of the choice
// kept is its own, so it is not repeated. The last subframe of a frame
// looks no further: the next frame's filters are not known yet.
//
// On 196 clip variants (the 102 of the held-out check and the seventeen
// recordings cut 20 to 220 samples later), with four pitch candidates, PESQ
// rose by 0.058 (0.055 with the postfilter) and segSNR by 0.2 dB over the
// choice by each subframe's own error with three, for twice the encoding
// instructions; with three candidates by 0.033. Looking ahead only where
// the adaptive vector predicts much, or not in quiet frames, lost as much
// as it saved.
constexpr double kLookaheadWeight = 0.5;

bool LooksAhead(const FrameStart& start, uint32_t s) {
  return start.effort.lookahead && start.mode == CodingMode::kCodebookBOnly && start.effort.pitchCandidates > 1 &&
         s + 1 < kSubframes;
}

// The lag codes that subframe s may use: any in subframes 0 and 2, the
// 64-entry window around the preceding absolute code in subframes 1 and 3.
struct LagCodeRange {
  uint32_t first;
  uint32_t last;
};

LagCodeRange LagCodesOf(uint32_t s, uint32_t absoluteLagCode) {
  if (IsAbsoluteLagSubframe(s)) return {0, kAbsoluteLagCodes - 1};
  const uint32_t first = RelativeLagWindowStart(absoluteLagCode);
  return {first, first + kRelativeLagCodes - 1};
}

// The filters of a frame's four subframes, for one set of LSP indices.
using FrameFilters = std::array<SubframeFilters, kSubframes>;

FrameFilters MakeFrameFilters(const FrameStart& start, const LpcSets& lpc) {
  static_assert(kFilterLanes == kSubframes);
  FrameFilters f;
  std::array<ImpulseFilter, kFilterLanes> impulseFilters;
  for (uint32_t s = 0; s < kSubframes; ++s) {
    f[s].numerator = start.weighting[s].numerator;
    f[s].denominator = start.weighting[s].denominator;
    f[s].synthesis = DecoderPolynomial(lpc[s]);
    impulseFilters[s] = {f[s].numerator, f[s].synthesis, f[s].denominator};
  }
  const std::array<Subframe, kFilterLanes> impulses = ImpulseResponses(impulseFilters);
  for (uint32_t s = 0; s < kSubframes; ++s) f[s].impulse = impulses[s];
  return f;
}

// Plays subframe s of `params` as the decoder will, into `mirror`, and
// carries the weighted error on in `weightingMemory`; gives the samples
// played and the weighted error's energy.
struct PlayedSubframe {
  SubframeCodes samples;
  double weightedError;
};

// What the decoder's samples leave of the speech.
Subframe CodingError(SubframeView speech, const SubframeCodes& played) {
  Subframe error{};
  for (size_t n = 0; n < kSub; ++n) error[n] = speech[n] - static_cast<float>(played[n]);
  return error;
}

PlayedSubframe PlayAndWeigh(const FrameStart& start, const SubframeFilters& filters, const LpcSet& lpc, uint32_t s,
                            const FrameParams& params, DecoderMirror& mirror, PoleZeroMemory& weightingMemory) {
  const SubframeView speech(start.signal.data() + s * kSub, kSub);
  const SubframeCodes played = PlaySubframe(mirror, params, s, start.mode, lpc);
  Subframe weighted{};
  FilterPoleZero(filters.numerator, filters.denominator, weightingMemory, CodingError(speech, played), weighted);
  return {played, Dot(weighted, weighted)};
}

// Where the coding of a frame stands before subframe s.
struct CodingProgress {
  const DecoderMirror& mirror;
  const PoleZeroMemory& weightingMemory;
  const FrameParams& params;
  uint32_t absoluteLagCode;
};

// The choice, and the next subframe's pitch candidates after it (searched
// as the next subframe's own search would, so that it need not search again).
struct LookaheadChoice {
  SubframeChoice choice;
  std::vector<PitchCandidate> nextPitches;
};

// Each choice played on as the decoder would, the weighted error it leaves
// in subframe s, and the next subframe's target after it.
struct PlayedOn {
  DecoderMirror mirror;
  double weightedError = 0.0;
  Subframe nextTarget{};
};

// PlayAndWeigh and the next subframe's WeightedTarget for every choice, the
// filters of up to four choices side by side.
std::vector<PlayedOn> PlayChoicesOn(const FrameStart& start, const LpcSets& lpc, const FrameFilters& filters,
                                    const CodingProgress& at, uint32_t s, uint32_t firstCode,
                                    std::span<const SubframeChoice> choices) {
  const SubframeView speech(start.signal.data() + s * kSub, kSub);
  const SubframeView nextSpeech(start.signal.data() + (s + 1) * kSub, kSub);
  const SubframeFilters& now = filters[s];
  const SubframeFilters& next = filters[s + 1];
  std::vector<PlayedOn> played(choices.size(), PlayedOn{at.mirror});
  for (size_t first = 0; first < choices.size(); first += kFilterLanes) {
    const size_t lanes = std::min(kFilterLanes, choices.size() - first);
    std::array<PoleZeroMemory, kFilterLanes> weighting;
    std::array<PoleZeroMemory*, kFilterLanes> weightingOf{};
    std::array<const SynthesisMemory*, kFilterLanes> synthesisOf{};
    std::array<Subframe, kFilterLanes> error{};
    for (size_t lane = 0; lane < lanes; ++lane) {
      PlayedOn& p = played[first + lane];
      FrameParams params = at.params;
      stream::FrameCodes codes{};
      RecordChoice(choices[first + lane], s, firstCode, start.mode, codes, params);
      error[lane] = CodingError(speech, PlaySubframe(p.mirror, params, s, start.mode, lpc[s]));
      weighting[lane] = at.weightingMemory;
      weightingOf[lane] = &weighting[lane];
      synthesisOf[lane] = &p.mirror.synthesisMemory;
    }
    std::array<Subframe, kFilterLanes> weighted{};
    FilterPoleZeroLanes(now.numerator, now.denominator, std::span(weightingOf.data(), lanes), std::span(error.data(), lanes),
                        std::span(weighted.data(), lanes));
    std::array<Subframe, kFilterLanes> ringing{};
    SynthesisRingingLanes(next.synthesis, std::span(synthesisOf.data(), lanes), std::span(ringing.data(), lanes));
    std::array<Subframe, kFilterLanes> beyondRinging{};
    for (size_t lane = 0; lane < lanes; ++lane) {
      played[first + lane].weightedError = Dot(weighted[lane], weighted[lane]);
      beyondRinging[lane] = Subtract(nextSpeech, ringing[lane], 1.0);
    }
    std::array<Subframe, kFilterLanes> nextTarget{};
    FilterPoleZeroLanes(next.numerator, next.denominator, std::span(weightingOf.data(), lanes),
                        std::span(beyondRinging.data(), lanes), std::span(nextTarget.data(), lanes));
    for (size_t lane = 0; lane < lanes; ++lane) played[first + lane].nextTarget = nextTarget[lane];
  }
  return played;
}

LookaheadChoice ChooseWithLookahead(const FrameStart& start, const LpcSets& lpc, const FrameFilters& filters,
                                    const CodingProgress& at, uint32_t s, uint32_t firstCode,
                                    std::span<const SubframeChoice> choices) {
  const SubframeFilters& nextFilters = filters[s + 1];
  const std::vector<PlayedOn> played = PlayChoicesOn(start, lpc, filters, at, s, firstCode, choices);
  LookaheadChoice best;
  double bestError = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < choices.size(); ++i) {
    const SubframeChoice& choice = choices[i];
    const Subframe& nextTarget = played[i].nextTarget;
    const LagCodeRange lags = LagCodesOf(s + 1, IsAbsoluteLagSubframe(s) ? choice.pitch.code : at.absoluteLagCode);
    std::vector<PitchCandidate> nextPitches =
        SearchPitchCandidates(played[i].mirror.excitationHistory, nextTarget, nextFilters.impulse, lags.first,
                              lags.last, start.effort.pitchCandidates, start.effort.exactPitchCodes);
    const double nextError =
        QuantiseGains(CorrelateContributions(nextTarget, std::span(&nextPitches.front().filtered, 1))).error;
    const double total = played[i].weightedError + kLookaheadWeight * nextError;
    if (total < bestError) {
      bestError = total;
      best = {choice, std::move(nextPitches)};
    }
  }
  return best;
}

// Codes the frame's four subframes after the LSP indices `lspIndex`.
FrameTrial CodeFrame(const FrameStart& start, const LspIndices& lspIndex) {
  FrameTrial t{{}, start.mirror, start.weightingMemory, {}, 0.0, start.sweeps};
  const LpcSets lpc = StartFrame(t.mirror, lspIndex);
  const FrameFilters frameFilters = MakeFrameFilters(start, lpc);
  std::copy(lspIndex.begin(), lspIndex.end(), t.frame.codes.lsp.begin());
  FrameParams params{};
  uint32_t absoluteLagCode = 0;
  SubframeCodebooks& codebooks = t.sweeps;
  std::vector<PitchCandidate> searchedPitches;  // this subframe's, found by the lookahead of the one before
  for (uint32_t s = 0; s < kSubframes; ++s) {
    const SubframeView speech(start.signal.data() + s * kSub, kSub);
    const SubframeFilters& filters = frameFilters[s];
    const Subframe target = WeightedTarget(speech, filters, t.mirror.synthesisMemory, t.weightingMemory);

    const LagCodeRange lags = LagCodesOf(s, absoluteLagCode);
    const uint32_t firstCode = lags.first;
    SweepCodebooks(start, s, filters.impulse, codebooks);
    const bool looksAhead = LooksAhead(start, s);
    std::vector<SubframeChoice> alternatives;
    if (looksAhead) alternatives.reserve(start.effort.pitchCandidates);
    SubframeChoice choice = ChooseExcitation(t.mirror.excitationHistory, target, filters.impulse, firstCode, lags.last,
                                             start.mode, start.thresholdDb, start.use, start.effort, codebooks,
                                             looksAhead ? &alternatives : nullptr,
                                             searchedPitches.empty() ? nullptr : &searchedPitches);
    searchedPitches.clear();
    if (looksAhead) {
      LookaheadChoice ahead =
          ChooseWithLookahead(start, lpc, frameFilters, {t.mirror, t.weightingMemory, params, absoluteLagCode}, s,
                              firstCode, alternatives);
      choice = ahead.choice;
      searchedPitches = std::move(ahead.nextPitches);
    }
    if (IsAbsoluteLagSubframe(s)) absoluteLagCode = choice.pitch.code;
    RecordChoice(choice, s, firstCode, start.mode, t.frame.codes, params);
    t.frame.fixedSubframes += choice.fixedPresent ? 1 : 0;
    t.frame.fixedSubframesLeftOut += choice.fixedLeftOut ? 1 : 0;

    const PlayedSubframe played = PlayAndWeigh(start, filters, lpc[s], s, params, t.mirror, t.weightingMemory);
    std::copy(t.mirror.excitationHistory.end() - kSub, t.mirror.excitationHistory.end(), t.excitation.begin() + s * kSub);
    for (size_t n = 0; n < kSub; ++n) t.frame.reconstruction[s * kSub + n] = static_cast<int16_t>(played.samples[n]);
    t.weightedError += played.weightedError;
  }
  return t;
}

// The weighted errors that `excitation` leaves played through the synthesis
// filters of each of `candidates` (at most kReplayLanes): what a frame
// coded with other indices would leave with them before its excitation
// is searched again.
std::array<float, kReplayLanes> ReplayedErrors(const FrameStart& start, std::span<const LspIndices> candidates,
                                               const std::array<int32_t, kFrameSamples>& excitation) {
  ReplaySetup setup;
  for (size_t lane = 0; lane < candidates.size(); ++lane) {
    DecoderMirror mirror = start.mirror;
    const LpcSets lpc = StartFrame(mirror, candidates[lane]);
    for (size_t s = 0; s < kSubframes; ++s) {
      for (size_t k = 1; k <= kOrder; ++k) setup.synthesis[s][k - 1][lane] = static_cast<float>(lpc[s][k]) / 4096.0f;
    }
  }
  for (size_t s = 0; s < kSubframes; ++s) {
    setup.weightingNumerator[s] = start.weighting[s].numerator;
    setup.weightingDenominator[s] = start.weighting[s].denominator;
  }
  for (size_t k = 0; k < kOrder; ++k) setup.synthesisMemory[k] = static_cast<float>(start.mirror.synthesisMemory[k]);
  setup.weightingMemory = start.weightingMemory;
  std::array<float, kFrameSamples> played{};
  for (size_t n = 0; n < kFrameSamples; ++n) played[n] = static_cast<float>(excitation[n]) / 16384.0f;
  return encoder::ReplayedErrors(setup, played, start.signal.first<kFrameSamples>());
}

// Whether `trial` codes the frame better than `best`: less weighted error,
// and in coding mode 2 no more subframes with fixed codebooks (so that the
// choice does not spend bits that the rate control has not granted).
bool CodesBetter(const FrameTrial& trial, const FrameTrial& best) {
  return trial.weightedError < best.weightedError && trial.frame.fixedSubframes <= best.frame.fixedSubframes;
}

// Frames quieter than this (pauses, breath, the faintest consonants) are
// coded with the nearest LSP indices alone: on 102 clip variants the
// closed-loop choice there moved PESQ by noise (-0.007 to +0.019 in every
// mode and at 3,000 to 4,600 bit/s), and leaving it out saves a tenth of
// the time on speech with pauses.
constexpr double kClosedLoopLspMinLevelDbfs = -45.0;

// The frame coded with the LSP indices nearest to `lsp`, or, where that
// leaves less weighted error, with one index a step away. The LSP codebooks
// are coarse, so that which of two neighbouring entries suits the
// excitation that the codebooks can give is a choice by a few per cent of
// the error. The neighbour tried is the one whose filters leave the least
// error with the first coding's excitation; it is coded in full only when
// that error is already below the first coding's.
FrameTrial CodeFrameWithClosedLoopLsp(const FrameStart& start, const LspFrequencies& lsp) {
  const LspIndices nearest = QuantiseLsp(lsp);
  FrameTrial best = CodeFrame(start, nearest);
  if (!start.effort.closedLoopLsp || !start.worthClosedLoop) return best;
  // The nearest indices in the first lane, the neighbours after them.
  std::vector<LspIndices> candidates = {nearest};
  const std::vector<LspIndices> neighbours = NeighbouringLspIndices(nearest);
  candidates.insert(candidates.end(), neighbours.begin(), neighbours.end());
  float bestReplayed = 0.0f;
  size_t tried = 0;
  for (size_t first = 0; first < candidates.size(); first += kReplayLanes) {
    const size_t count = std::min(kReplayLanes, candidates.size() - first);
    const std::array<float, kReplayLanes> replayed =
        ReplayedErrors(start, std::span(candidates).subspan(first, count), best.excitation);
    for (size_t lane = 0; lane < count; ++lane) {
      if (first + lane == 0 || replayed[lane] < bestReplayed) {
        bestReplayed = replayed[lane];
        tried = first + lane;
      }
    }
  }
  if (tried != 0) {
    FrameTrial trial = CodeFrame(start, candidates[tried]);
    if (CodesBetter(trial, best)) best = std::move(trial);
  }
  return best;
}

}  // namespace

struct Encoder::State {
  SearchEffort effort;
  DecoderMirror mirror;
  double surplusBits = 0.0;  // bits spent beyond the target bit rate so far
  LspFrequencies previousLsp = DequantiseLsp(kInitialLspIndex);  // unquantised, of the last frame
  PoleZeroMemory weighting;                                       // W(z) applied to the coding error
  SubframeCodebooks sweeps;  // the last frame's, and where in their period the next frame starts
  uint32_t sweepPhase = 0;
};

Status CheckOptions(const EncoderOptions& options) {
  if (!IsCodingMode(options.codingMode)) {
    return {"coding mode " + std::to_string(options.codingMode) + " does not exist; use 0, 1 or 2"};
  }
  if (options.quality < 0 || options.quality > 10) {
    return {"quality " + std::to_string(options.quality) + " is out of range; use 0 to 10"};
  }
  if (options.complexity < 0 || options.complexity > kMaxComplexity) {
    return {"complexity " + std::to_string(options.complexity) + " is out of range; use 0 to " +
            std::to_string(kMaxComplexity)};
  }
  if (options.targetBitRate != 0.0) {
    if (!HasFixedFlags(CodingModeOf(options.codingMode))) return {"a target bit rate needs coding mode 2; modes 0 and 1 have fixed rates"};
    if (!(options.targetBitRate >= kMinTargetBitRate && options.targetBitRate <= kMaxTargetBitRate)) {
      char rate[64];
      std::snprintf(rate, sizeof rate, "%.6g", options.targetBitRate);
      return {std::string("target bit rate ") + rate + " is out of reach; coding mode 2 spends 2867 to 6600 bit/s"};
    }
  }
  return {};
}

double FrameLevelDbfs(std::span<const int16_t> frame) {
  double energy = 0.0;
  for (int16_t x : frame) energy += static_cast<double>(x) * x;
  const double rms = std::sqrt(energy / static_cast<double>(frame.size()));
  return rms > 0.0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
}

double FixedCodebookThresholdDb(int quality) { return 15.0 - 5.0 * std::clamp(quality, 0, 10); }

Encoder::Encoder(const EncoderOptions& options) : options_(options), state_(std::make_unique<State>()) {
  state_->effort = SearchEffortOf(options.complexity);
}
Encoder::Encoder(const Encoder& other) : options_(other.options_), state_(std::make_unique<State>(*other.state_)) {}
Encoder& Encoder::operator=(const Encoder& other) {
  if (this != &other) {
    options_ = other.options_;
    state_ = std::make_unique<State>(*other.state_);
  }
  return *this;
}
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;
Encoder::~Encoder() = default;

void Encoder::RewindDecoderTo(const Encoder& earlier) { state_->mirror = earlier.state_->mirror; }

EncodedFrame Encoder::EncodeFrame(std::span<const int16_t, kFrameSamples> frame, std::span<const int16_t> lookahead,
                                  FrameUse use) {
  State& st = *state_;
  const CodingMode mode = CodingModeOf(options_.codingMode);

  // Frame and lookahead as one signal; the analysis window is centred on the
  // frame's end, the instant that the frame's LSPs describe.
  std::array<float, kFrameSamples + kLookaheadSamples> signal{};
  std::copy(frame.begin(), frame.end(), signal.begin());
  const size_t ahead = std::min<size_t>(lookahead.size(), kLookaheadSamples);
  std::copy(lookahead.begin(), lookahead.begin() + static_cast<ptrdiff_t>(ahead), signal.begin() + kFrameSamples);
  const std::span<const float, kAnalysisWindowLength> window(signal.data() + kFrameSamples - kAnalysisWindowLength / 2,
                                                             kAnalysisWindowLength);
  const LspFrequencies lsp = LpcToLsp(AnalyseSpectrum(window)).value_or(st.previousLsp);
  FrameStart start{signal, {}, st.mirror, st.weighting, mode, FixedCodebookThreshold(), use, st.effort,
                   FrameLevelDbfs(frame) >= kClosedLoopLspMinLevelDbfs, st.sweeps, st.sweepPhase};
  const WeightingGammas gammas = WeightingOf(mode, start.thresholdDb);
  for (uint32_t s = 0; s < kSubframes; ++s) start.weighting[s] = MakeWeightingFilter(InterpolateLsp(st.previousLsp, lsp, s), gammas);
  FrameTrial coded = CodeFrameWithClosedLoopLsp(start, lsp);
  st.mirror = coded.mirror;
  st.weighting = coded.weightingMemory;
  st.sweeps = coded.sweeps;
  st.sweepPhase = (st.sweepPhase + kSubframes) % EnergySweepPeriod(st.effort, mode);
  EncodedFrame result = coded.frame;
  st.previousLsp = lsp;
  if (options_.targetBitRate != 0.0 && use == FrameUse::kSpeech) {
    st.surplusBits += stream::FrameBitCount(mode, result.codes) - options_.targetBitRate * kFrameSamples / kSampleRate;
  }
  return result;
}

double Encoder::FixedCodebookThreshold() {
  if (options_.targetBitRate == 0.0) return FixedCodebookThresholdDb(options_.quality);
  const double base = StartingThresholdDb(options_.targetBitRate);
  double& surplus = state_->surplusBits;
  surplus = std::clamp(surplus, -kReservoirBits, kReservoirBits);
  return std::clamp(base + surplus * kThresholdDbPerSurplusBit, kMinThresholdDb, kMaxThresholdDb);
}

}  // namespace ruv::encoder
