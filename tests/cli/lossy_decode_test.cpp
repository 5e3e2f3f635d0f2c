// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruv decode --loss and ruv compare --loss: the loss model's rate and
// bursts, the same pattern for the same seed, and ruvfile's output where
// nothing is lost.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lossy_decode.h"

namespace ruv::cli {
namespace {

TEST(LossModel, ParsesRatesAndBurstsAndRefusesTheRest) {
  ASSERT_TRUE(ParseLossModel("5", 3).has_value());
  // Without a second number the burst length falls back to 1.
  EXPECT_EQ(ParseLossModel("5", 3)->burst, 1.0);
  EXPECT_EQ(ParseLossModel("2.5,3", 1)->burst, 3.0);
  // strtod reads "nan" and "inf" as numbers, which are neither rates nor bursts.
  for (const char* bad : {"", "x", "-1", "101", "5,", "5,0.5", "5,3,1", "5%", "nan", "-nan", "NAN(1)", "inf", "5,nan",
                          "5,inf", "5,infinity"}) {
    EXPECT_FALSE(ParseLossModel(bad, 1).has_value()) << bad;
  }
}

TEST(LossPattern, LosesTheRateAskedInBurstsOfTheLengthAsked) {
  for (const auto& [percent, burst] : {std::pair{5.0, 1.0}, std::pair{10.0, 1.0}, std::pair{5.0, 3.0}}) {
    LossPattern pattern(LossModel{percent, burst, 7});
    // A twin with the same settings, stepped in lockstep, so a mismatch shows at the exact block.
    LossPattern again(LossModel{percent, burst, 7});
    uint64_t lost = 0, runs = 0;
    bool previous = false;
    constexpr int kBlocks = 200000;
    for (int i = 0; i < kBlocks; ++i) {
      const bool now = pattern.NextLost();
      EXPECT_EQ(now, again.NextLost());
      lost += now;
      // Counts a run only at its first lost block, so lost / runs is the mean burst length.
      runs += now && !previous;
      previous = now;
    }
    // For 5 percent this allows 9400 to 10600 lost blocks out of 200000.
    EXPECT_NEAR(100.0 * double(lost) / kBlocks, percent, 0.3);
    // At 10 percent and burst 1, independent losses would average 1 / 0.9, about 1.11 per run, and
    // fall outside this tolerance.
    EXPECT_NEAR(double(lost) / double(runs), burst, 0.1);
  }
}

TEST(DecodeWithLoss, IsRepeatableAndLosslessWithoutLoss) {
  std::ifstream in(std::string(RUV_SAMPLE_DIR) + "/lv0930.m1.ruv", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened also reads as empty, so a missing sample skips the test.
  if (bytes.empty()) GTEST_SKIP() << "no sample";
  LossyDecodeSettings clean;
  const Result<LossyDecodeResult> reference = DecodeWithLoss(bytes, "lv0930.m1.ruv", clean);
  ASSERT_TRUE(reference.ok());
  LossyDecodeSettings lossy;
  lossy.loss = LossModel{30, 1, 5};
  for (bool conceal : {false, true}) {
    lossy.conceal = conceal;
    const Result<LossyDecodeResult> a = DecodeWithLoss(bytes, "lv0930.m1.ruv", lossy);
    const Result<LossyDecodeResult> b = DecodeWithLoss(bytes, "lv0930.m1.ruv", lossy);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_GT(a.value().lostBlocks, 0u);
    EXPECT_EQ(a.value().pcm, b.value().pcm);
    // Equal length means a lost block still takes up its time in the output, with or without
    // concealment.
    EXPECT_EQ(a.value().pcm.size(), reference.value().pcm.size());
    EXPECT_NE(a.value().pcm, reference.value().pcm);
  }
  // conceal is still true from the loop's last pass, so this also checks that concealment changes
  // nothing when no block is lost.
  lossy.loss = LossModel{0, 1, 5};
  EXPECT_EQ(DecodeWithLoss(bytes, "lv0930.m1.ruv", lossy).value().pcm, reference.value().pcm);
}

}  // namespace
}  // namespace ruv::cli
