// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/pcm_output.h"
#include "vector_path_param.h"

namespace ruv {
namespace {

std::vector<uint8_t> AsBytes16(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes(2 * samples.size());
  CopyFrameTo16Bit(bytes.data(), samples);
  return bytes;
}

std::vector<uint8_t> Narrow(uint32_t& dither, const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes = AsBytes16(samples);
  ConvertTo8Bit(dither, bytes.data(), bytes.data(), static_cast<uint32_t>(samples.size()));  // in place
  bytes.resize(samples.size());
  return bytes;
}

TEST(PcmOutput, SixteenBitSamplesAreLittleEndian) {
  EXPECT_EQ(AsBytes16({0x1234, -2, -32768, 32767}),
            (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F}));
}

TEST(PcmOutput, DitherSequenceFromAFreshDecoder) {
  uint32_t r = 0xFFFF;
  std::vector<uint32_t> first;
  int firstZero = 0;
  for (int i = 1; i <= 40; ++i) {
    r = StepDither(r);
    if (first.size() < 12) first.push_back(r & 0xF);
    if (firstZero == 0 && (r & 0xF) == 0) firstZero = i;
  }
  EXPECT_EQ(first, (std::vector<uint32_t>{15, 14, 13, 11, 6, 12, 8, 1, 2, 5, 11, 6}));
  EXPECT_EQ(firstZero, 30);
}

TEST(PcmOutput, RegisterRunsThroughAllNonZeroStates) {
  uint32_t r = 0xFFFF;
  uint32_t period = 0;
  do {
    r = StepDither(r);
    ++period;
    ASSERT_NE(r, 0u);
  } while (r != 0xFFFF && period <= 70000);
  EXPECT_EQ(period, 65535u);
}

// The narrowing's tests run on every vector path.
class NarrowingTest : public VectorPathTest {};

TEST_P(NarrowingTest, AddsDitherAndClampsAtFullScale) {
  uint32_t dither = 0xFFFF;
  EXPECT_EQ(Narrow(dither, {0, 32767, -32768, -1, 240, -241, 1000}),
            (std::vector<uint8_t>{128, 255, 0, 128, 129, 127, 132}));

  for (const auto& [value, before, after] : {std::tuple<int32_t, uint8_t, uint8_t>{240, 129, 128}, std::tuple<int32_t, uint8_t, uint8_t>{-1, 128, 127}}) {
    uint32_t fresh = 0xFFFF;
    const auto bytes = Narrow(fresh, std::vector<int32_t>(30, value));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29), std::vector<uint8_t>(29, before));
    EXPECT_EQ(bytes[29], after);  // the 30th dither value is the first 0
  }

  // Full scale maps to the ends whatever the dither; the register carries on.
  const auto highs = Narrow(dither, std::vector<int32_t>(100, 32767));
  const auto lows = Narrow(dither, std::vector<int32_t>(100, -32768));
  EXPECT_EQ(highs, std::vector<uint8_t>(100, 255));
  EXPECT_EQ(lows, std::vector<uint8_t>(100, 0));
}

// The path and the scalar reference agree on every count from 0 to 70 (whole
// groups of eight and the rest), in place and into another buffer, from any
// register state, and leave the same state.
TEST_P(NarrowingTest, MatchesTheScalarReference) {
  std::mt19937 rng(5);
  for (uint32_t count = 0; count <= 70; ++count) {
    for (bool inPlace : {true, false}) {
      std::vector<uint8_t> source(2 * count);
      for (auto& b : source) b = static_cast<uint8_t>(rng());
      const auto start = static_cast<uint32_t>(1 + rng() % 0xFFFF);
      uint32_t fastState = start, referenceState = start;
      std::vector<uint8_t> fast = source, reference = source;
      std::vector<uint8_t> fastOut(count), referenceOut(count);
      ConvertTo8Bit(fastState, fast.data(), inPlace ? fast.data() : fastOut.data(), count);
      ConvertTo8BitReference(referenceState, reference.data(), inPlace ? reference.data() : referenceOut.data(),
                             count);
      ASSERT_EQ(fast, reference) << count;
      ASSERT_EQ(fastOut, referenceOut) << count;
      ASSERT_EQ(fastState, referenceState) << count;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, NarrowingTest, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);

}  // namespace
}  // namespace ruv
