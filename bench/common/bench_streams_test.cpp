// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The benchmark streams must be what the figures claim: streams the decoder
// accepts block by block, and frames with the stated share of fractional
// pitch lags and mode 2 flags, checked against the decoder's own lag table.
#include "bench_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "frame/frame_parser.h"
#include "frame/frame_parser_tables.h"
#include "ruv.h"

namespace ruv::bench {
namespace {

struct StreamCase {
  uint32_t codingMode;
  Mode2Flags flags;
  uint32_t frames;  // 1003: 125 blocks of eight and a counted block of three
};

class PackedStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PackedStream, SplitsBackIntoItsBlocksAndDecodes) {
  const StreamCase c = GetParam();
  RandomFrameOptions options;
  options.codingMode = c.codingMode;
  options.frames = c.frames;
  options.mode2Flags = c.flags;
  const CodedStream packed = PackStream(c.codingMode, RandomFrames(options));
  ASSERT_EQ(packed.frames, c.frames);

  const SplitResult split = SplitStream(packed.bytes, c.codingMode);
  ASSERT_EQ(split.error, "");
  ASSERT_EQ(split.stream.blocks.size(), packed.blocks.size());
  for (size_t i = 0; i < packed.blocks.size(); ++i) {
    EXPECT_EQ(split.stream.blocks[i].offset, packed.blocks[i].offset) << "block " << i;
    EXPECT_EQ(split.stream.blocks[i].length, packed.blocks[i].length) << "block " << i;
    EXPECT_EQ(split.stream.blocks[i].frames, packed.blocks[i].frames) << "block " << i;
  }
  EXPECT_EQ(StreamCodingMode(packed.bytes), static_cast<int>(c.codingMode));

  // Every block decodes to its frames' worth of 8000 Hz samples.
  ASSERT_EQ(RuvDecodeHook(), RuvSuccess);
  const RuvDecoderConfig config{RUV_RATE_8000, 0, 0, 1, c.codingMode, 0, 0};
  std::unique_ptr<void, decltype(&std::free)> workspace(std::aligned_alloc(8, RUV_WORKSPACE_BYTES_8000 + 4),
                                                          &std::free);
  RuvDecoderHandle handle = nullptr;
  ASSERT_EQ(RuvDecodeCreate(&handle, &config, workspace.get()), RuvSuccess);
  std::vector<uint8_t> output(8 * RUV_MAX_FRAME_BYTES_8000);
  for (const BlockSpan& block : packed.blocks) {
    uint32_t bytes = 0, status = 0;
    ASSERT_EQ(RuvDecodeBlock(handle, packed.bytes.data() + block.offset, block.length, output.data(), &bytes,
                             &status, 0),
              RuvSuccess);
    EXPECT_EQ(bytes, block.frames * RUV_MAX_FRAME_BYTES_8000);
  }
  EXPECT_EQ(RuvDecodeDestroy(handle), RuvSuccess);
  EXPECT_EQ(RuvDecodeUnhook(), RuvSuccess);
}

INSTANTIATE_TEST_SUITE_P(AllModes, PackedStream,
                         ::testing::Values(StreamCase{0, Mode2Flags::kTypical, 1003},
                                           StreamCase{1, Mode2Flags::kTypical, 1003},
                                           StreamCase{2, Mode2Flags::kTypical, 1003},
                                           StreamCase{2, Mode2Flags::kAll, 1003}));

// Share of subframes whose lag, as the decoder dequantises it, has a fraction.
double FractionalShare(const std::vector<stream::FrameCodes>& frames) {
  uint32_t fractional = 0;
  for (const auto& f : frames) {
    for (int s = 0; s < 4; ++s) {
      const uint32_t code = s % 2 == 0 ? f.lagCode[s] : RelativeLagWindowStart(f.lagCode[s - 1]) + f.lagCode[s];
      fractional += (LagTable[code] & 0xFFu) != 0 ? 1 : 0;
    }
  }
  return fractional / (4.0 * static_cast<double>(frames.size()));
}

TEST(RandomFrames, HaveTheRequestedShareOfFractionalLags) {
  for (const double share : {0.0, 0.27, 1.0}) {
    RandomFrameOptions options;
    options.fractionalLagShare = share;
    EXPECT_NEAR(FractionalShare(RandomFrames(options)), share, 0.02) << "share " << share;
  }
}

TEST(RandomFrames, FlagMode2SubframesAsAsked) {
  RandomFrameOptions options;
  options.codingMode = 2;
  for (const Mode2Flags flags : {Mode2Flags::kTypical, Mode2Flags::kAll}) {
    options.mode2Flags = flags;
    uint32_t flagged = 0;
    const auto frames = RandomFrames(options);
    for (const auto& f : frames) flagged += f.fixedPresent[0] + f.fixedPresent[1] + f.fixedPresent[2] + f.fixedPresent[3];
    const double share = flagged / (4.0 * static_cast<double>(frames.size()));
    EXPECT_NEAR(share, flags == Mode2Flags::kAll ? 1.0 : 0.75, 0.02);
    // The share read back from the packed stream's bits is the same.
    EXPECT_DOUBLE_EQ(FixedSubframeShare(PackStream(2, frames)), share);
  }
}

}  // namespace
}  // namespace ruv::bench
