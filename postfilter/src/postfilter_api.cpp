// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The postfilter's C interface: a workspace holding the postfilter's state
// and, for a converted output, the decoder's own resampler state and dither.
#include "ruv_postfilter.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "frame/pcm_output.h"
#include "postfilter.h"
#include "resample/rate_option.h"
#include "resample/resample_frame.h"
#include "resample/resampler_design.h"

// Wraps the frame filter in a C interface whose objects all live in memory the caller supplies, so
// a handle is simply the workspace address and there is nothing to destroy. Creation fixes the
// output rate and width and starts the histories. Both frame calls advance the same filter state,
// so a given frame goes to one of them, not to both. The converting call filters a copy, widens it
// to 32 bits, resamples or copies it to 16-bit output, and then narrows that to 8 bits when asked.
struct RuvPostfilter {
  ruv::postfilter::PostfilterState filter;
  ruv::RateOption rate;
  bool eightBit;
  uint32_t ditherState;
};

namespace {

// The resampler state follows the postfilter's own, aligned to 8.
constexpr size_t kResamplerOffset = (sizeof(RuvPostfilter) + 7) / 8 * 8;
// Ties the published maximum to the real sizes, so a state that outgrows it stops the build.
static_assert(kResamplerOffset + sizeof(ruv::ResamplerState) <= RUV_POSTFILTER_WORKSPACE_BYTES_MAX);

// The 8-bit output's dither register starts with all sixteen bits set, as the
// decoder's does.
constexpr uint32_t kDitherSeed = 0xFFFF;

bool IsValid(const RuvPostfilterConfig* config) {
  return config != nullptr && ruv::IsRateOption(config->rateOption) && config->eightBit <= 1;
}

// Meaningful only when the rate converts: otherwise the workspace ends with RuvPostfilter and this
// address lies past it.
ruv::ResamplerState* ResamplerOf(RuvPostfilter* filter) {
  return reinterpret_cast<ruv::ResamplerState*>(reinterpret_cast<unsigned char*>(filter) + kResamplerOffset);
}

}  // namespace

extern "C" {

uint32_t RuvPostfilterWorkSpaceNeeded(const RuvPostfilterConfig* config) {
  if (!IsValid(config)) return 0;
  const bool converts = ruv::ConvertsRate(static_cast<ruv::RateOption>(config->rateOption));
  return static_cast<uint32_t>(converts ? kResamplerOffset + sizeof(ruv::ResamplerState) : sizeof(RuvPostfilter));
}

RuvPostfilterHandle RuvPostfilterCreate(void* workspace, const RuvPostfilterConfig* config) {
  if (workspace == nullptr || !IsValid(config)) return nullptr;
  // The empty braces run the state's member initialisers: zero histories and a loudness gain of
  // 4096, which is 1.0 in Q12.
  auto* filter = new (workspace) RuvPostfilter{};
  filter->rate = static_cast<ruv::RateOption>(config->rateOption);
  filter->eightBit = config->eightBit != 0;
  filter->ditherState = kDitherSeed;
  if (ruv::ConvertsRate(filter->rate)) {
    auto* resampler = new (ResamplerOf(filter)) ruv::ResamplerState{};
    ruv::ResamplerDesign(filter->rate, resampler);
  }
  return filter;
}

void RuvPostfilterFrame(RuvPostfilterHandle filter, int16_t* frame) {
  ruv::postfilter::PostfilterFrame(filter->filter, std::span<int16_t, ruv::postfilter::kFrameSamples>(frame, 240));
}

uint32_t RuvPostfilterFrameOutput(RuvPostfilterHandle filter, const int16_t* frame, uint8_t* output) {
  std::array<int16_t, ruv::postfilter::kFrameSamples> shaped{};
  std::memcpy(shaped.data(), frame, sizeof shaped);
  ruv::postfilter::PostfilterFrame(filter->filter, shaped);
  std::array<int32_t, ruv::postfilter::kFrameSamples> wide{};
  for (size_t n = 0; n < wide.size(); ++n) wide[n] = shaped[n];
  uint32_t samples = ruv::postfilter::kFrameSamples;
  if (ruv::ConvertsRate(filter->rate)) {
    samples = ruv::ResampleFrame(wide, output, *ResamplerOf(filter));
  } else {
    ruv::CopyFrameTo16Bit(output, wide);
  }
  // Without conversion, 240 samples give 480 bytes here, or 240 bytes by the 8-bit path below.
  if (!filter->eightBit) return 2 * samples;
  // Source and destination are the same buffer, so `output` needs room for the 16-bit samples even
  // when 8-bit ones are returned.
  ruv::ConvertTo8Bit(filter->ditherState, output, output, samples);
  return samples;
}

}  // extern "C"
