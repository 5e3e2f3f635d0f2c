#include "ruv_encoder/encoder.h"

#include <algorithm>
#include <cmath>

#include "codebook_search.h"
#include "decoder_mirror.h"
#include "frame/frame_parser.h"
#include "frame/frame_parser_tables.h"
#include "gain_quantiser.h"
#include "lpc_analysis.h"
#include "lsp_conversion.h"
#include "lsp_quantiser.h"
#include "pitch_search.h"
#include "subframe_filters.h"

namespace ruv::encoder {
namespace {

// Perceptual weighting W(z) = A(z/g1) / A(z/g2): the error may be larger under
// the formant peaks, where the speech masks it, than in the valleys between.
constexpr double kWeightingNumeratorGamma = 0.92;
constexpr double kWeightingDenominatorGamma = 0.6;

// Mode 2 compares errors with this floor added (a weighted error of 2 output
// steps RMS), so that near-silent subframes do not buy codebook bits for
// reductions nobody hears.
constexpr double kErrorFloor = kSub * 4.0;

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

}  // namespace

struct Encoder::State {
  DecoderMirror mirror;
  LspFrequencies previousLsp = DequantiseLsp(kInitialLspIndex);  // unquantised, of the last frame
  PoleZeroMemory weighting;                                       // W(z) applied to the coding error
};

Status CheckOptions(const EncoderOptions& options) {
  if (options.codingMode > 2) {
    return {"coding mode " + std::to_string(options.codingMode) + " does not exist; use 0, 1 or 2"};
  }
  if (options.quality < 0 || options.quality > 10) {
    return {"quality " + std::to_string(options.quality) + " is out of range; use 0 to 10"};
  }
  return {};
}

double FixedCodebookThresholdDb(int quality) { return 0.3 * (10 - std::clamp(quality, 0, 10)); }

Encoder::Encoder(const EncoderOptions& options) : options_(options), state_(std::make_unique<State>()) {}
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

EncodedFrame Encoder::EncodeFrame(std::span<const int16_t, kFrameSamples> frame, std::span<const int16_t> lookahead) {
  State& st = *state_;
  const uint32_t mode = options_.codingMode;
  EncodedFrame result;

  // Frame and lookahead as one signal; the analysis window is centred on the
  // frame's end, the instant that the frame's LSPs describe.
  std::array<float, kFrameSamples + kLookaheadSamples> signal{};
  std::copy(frame.begin(), frame.end(), signal.begin());
  const size_t ahead = std::min<size_t>(lookahead.size(), kLookaheadSamples);
  std::copy(lookahead.begin(), lookahead.begin() + static_cast<ptrdiff_t>(ahead), signal.begin() + kFrameSamples);
  const std::span<const float, kAnalysisWindowLength> window(signal.data() + kFrameSamples - kAnalysisWindowLength / 2,
                                                             kAnalysisWindowLength);
  const LspFrequencies lsp = LpcToLsp(AnalyseSpectrum(window)).value_or(st.previousLsp);
  const LspIndices lspIndex = QuantiseLsp(lsp);
  const LpcSets lpc = StartFrame(st.mirror, lspIndex);
  std::copy(lspIndex.begin(), lspIndex.end(), result.codes.lsp.begin());

  FrameParams params{};
  uint32_t absoluteLagCode = 0;
  for (uint32_t s = 0; s < kSubframes; ++s) {
    const SubframeView speech(signal.data() + s * kSub, kSub);
    const LpcPolynomial weightingLpc = LspToLpcPolynomial(InterpolateLsp(st.previousLsp, lsp, s));
    const Polynomial numerator = ScalePolynomial(weightingLpc, kWeightingNumeratorGamma);
    const Polynomial denominator = ScalePolynomial(weightingLpc, kWeightingDenominatorGamma);
    const Polynomial synthesis = DecoderPolynomial(lpc[s]);
    const Subframe impulse = ImpulseResponse(numerator, synthesis, denominator);

    // Target: the weighted speech less the weighted ringing of the decoder's
    // synthesis filter, with the weighting filter's memory of earlier errors.
    const Subframe ringing = SynthesisRinging(synthesis, st.mirror.synthesisMemory);
    Subframe target{};
    {
      PoleZeroMemory memory = st.weighting;
      FilterPoleZero(numerator, denominator, memory, Subtract(speech, ringing, 1.0), target);
    }

    // Adaptive codebook: any code in subframes 0 and 2, the 64-entry window
    // around the preceding absolute code in subframes 1 and 3.
    const uint32_t firstCode = IsAbsoluteLagSubframe(s) ? 0 : RelativeLagWindowStart(absoluteLagCode);
    const uint32_t lastCode = firstCode + (IsAbsoluteLagSubframe(s) ? kAbsoluteLagCodes : kRelativeLagCodes) - 1;
    const PitchCandidate pitch = SearchPitch(st.mirror.excitationHistory, target, impulse, firstCode, lastCode);

    // Fixed codebooks on what the adaptive contribution leaves: B, then A on
    // what B leaves.
    std::array<Subframe, 3> filtered = {pitch.filtered, {}, {}};
    const CodebookCandidate b = SearchCodebook(FixedCodebook::kB, target, impulse, std::span(filtered.data(), 1));
    filtered[1] = b.filtered;
    CodebookCandidate a;
    int contributions = 2;
    if (mode != 1) {
      a = SearchCodebook(FixedCodebook::kA, target, impulse, std::span(filtered.data(), 2));
      filtered[2] = a.filtered;
      contributions = 3;
    }
    const GainCodes withFixed = QuantiseGains(CorrelateContributions(target, std::span(filtered.data(), static_cast<size_t>(contributions))));

    bool fixedPresent = true;
    GainCodes gains = withFixed;
    if (mode == 2) {
      const GainCodes pitchOnly = QuantiseGains(CorrelateContributions(target, std::span(filtered.data(), 1)));
      const double reductionDb = 10.0 * std::log10((pitchOnly.error + kErrorFloor) / (std::max(withFixed.error, 0.0) + kErrorFloor));
      fixedPresent = reductionDb >= FixedCodebookThresholdDb(options_.quality);
      if (!fixedPresent) gains = pitchOnly;
    }

    // Codes and the decoder's dequantised view of them.
    stream::FrameCodes& codes = result.codes;
    codes.lagCode[s] = IsAbsoluteLagSubframe(s) ? pitch.code : pitch.code - firstCode;
    if (IsAbsoluteLagSubframe(s)) absoluteLagCode = pitch.code;
    codes.pitchGainCode[s] = gains.code[0];
    codes.fixedPresent[s] = fixedPresent ? 1 : 0;
    params.pitchLag[s] = LagTable[pitch.code];
    params.pitchGain[s] = PitchGainTable[gains.code[0]];
    params.fixedPresent[s] = codes.fixedPresent[s];
    if (fixedPresent) {
      codes.codebookBCode[s] = b.vectorNumber - 1;
      codes.codebookBGainCode[s] = gains.code[1];
      params.codebookBIndex[s] = b.vectorNumber;
      params.codebookBGain[s] = CodebookGainTable[gains.code[1]];
      if (mode != 1) {
        codes.codebookACode[s] = a.vectorNumber - 1;
        codes.codebookAGainCode[s] = gains.code[2];
        params.codebookAIndex[s] = a.vectorNumber;
        params.codebookAGain[s] = CodebookGainTable[gains.code[2]];
      }
      ++result.fixedSubframes;
    }

    // Play the subframe as the decoder will, and carry the weighted error on.
    const SubframeCodes played = PlaySubframe(st.mirror, params, s, mode, lpc[s]);
    Subframe error{};
    for (size_t n = 0; n < kSub; ++n) {
      result.reconstruction[s * kSub + n] = static_cast<int16_t>(played[n]);
      error[n] = speech[n] - static_cast<float>(played[n]);
    }
    Subframe discard{};
    FilterPoleZero(numerator, denominator, st.weighting, error, discard);
  }
  st.previousLsp = lsp;
  return result;
}

}  // namespace ruv::encoder
