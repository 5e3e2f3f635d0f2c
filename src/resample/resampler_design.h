// Design of the polyphase resampler's filter bank and advance table.
#pragma once

#include <cstdint>

#include "resample/resampler_state.h"

namespace ruv {

// Output instants advance L/441 of an input sample per output.
inline constexpr uint32_t kResampleStep22050 = 160;
inline constexpr uint32_t kResampleStep11025 = 320;

// For option 4 (22050 Hz) or 5 (11025 Hz): fills taps and step, clears history
// and row. For option 0 it touches nothing.
void ResamplerDesign(uint32_t rateOption, ResamplerState* state);

}  // namespace ruv
