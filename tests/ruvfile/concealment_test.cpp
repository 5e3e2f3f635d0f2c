// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Concealment: the same samples on every run and platform (golden hashes),
// never louder than the last good block, silent after the fade, and back to
// the true decode's path with the next good block.
#include <map>

#include "stream_helpers.h"

namespace ruvfile_test {
namespace {

struct LossRun {
  std::vector<uint8_t> pcm;
  std::vector<std::pair<size_t, size_t>> concealed;  // byte ranges
  std::vector<uint32_t> lastGoodPeak;                // per concealed range
};

int32_t PeakOf(const uint8_t* p, size_t bytes) {
  int32_t peak = 0;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const int32_t x = int16_t(uint16_t(p[i] | (p[i + 1] << 8)));
    peak = std::max(peak, x < 0 ? -x : x);
  }
  return peak;
}

// Decodes `bytes`, losing every block whose index `lost` says.
LossRun DecodeWithLoss(const std::vector<uint8_t>& bytes, uint32_t rate, bool (*lost)(uint64_t)) {
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.sampleRate = rate;
  RuvFile* file = nullptr;
  EXPECT_EQ(RuvFileOpenMemory(bytes.data(), bytes.size(), &options, &file, nullptr), RUVFILE_OK);
  LossRun run;
  std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
  uint32_t lastPeak = 0;
  for (uint64_t index = 0;; ++index) {
    size_t written = 0;
    RuvFileBlock block{};
    const bool loseIt = lost(index);
    const int32_t status = loseIt ? RuvFileLoseNext(file, 1, area.data(), area.size(), &written, &block)
                                  : RuvFileDecodeNext(file, area.data(), area.size(), &written, &block);
    if (status != RUVFILE_OK) break;
    if (loseIt && written > 0) {
      run.concealed.emplace_back(run.pcm.size(), written);
      run.lastGoodPeak.push_back(lastPeak);
    } else if (block.frames > 0 || (block.flags & RUVFILE_BLOCK_SILENCE)) {
      lastPeak = uint32_t(PeakOf(area.data(), written));
    }
    run.pcm.insert(run.pcm.end(), area.begin(), area.begin() + written);
  }
  RuvFileClose(file);
  return run;
}

bool EveryThird(uint64_t i) { return i % 3 == 1; }
bool RunOfFive(uint64_t i) { return i >= 1 && i <= 5; }

TEST(Concealment, IsBitReproducible) {
  // FNV-1a 64 of the output with every third block lost, at 8000 and 22050 Hz.
  const std::map<std::string, std::pair<std::string, std::string>> golden = {
      {"lv0880.m0.ruv", {"bf5cfeeba61e3848", "7a8555f4ce0dcace"}},
      {"lv0880.m1.ruv", {"8b82e671aa6ad1d2", "78900ee6bdc8032f"}},
      {"lv0880.m2.ruv", {"0fffdc70e4d0437a", "26dc31165b1ac69b"}},
  };
  for (const auto& [name, hashes] : golden) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(RUV_SAMPLE_DIR) + "/" + name);
    if (bytes.empty()) GTEST_SKIP() << "no " << name;
    const std::string h8 = Fnv1a(DecodeWithLoss(bytes, 8000, EveryThird).pcm);
    const std::string h22 = Fnv1a(DecodeWithLoss(bytes, 22050, EveryThird).pcm);
    EXPECT_EQ(h8, Fnv1a(DecodeWithLoss(bytes, 8000, EveryThird).pcm)) << name;
    EXPECT_EQ(h8, hashes.first) << name << " at 8000 Hz";
    EXPECT_EQ(h22, hashes.second) << name << " at 22050 Hz";
  }
}

// Never louder than the last good block, on speech and on the loud random
// vectors (whose frames clip), and silent once the fade has run out.
TEST(Concealment, NeverLouderThanTheLastGoodBlockAndFadesToSilence) {
  std::vector<std::vector<uint8_t>> streams;
  for (const VectorStream& v : VectorStreams()) streams.push_back(v.bytes);
  for (const char* name : {"lv0880.m0.ruv", "lv0930.m1.ruv", "lv0930.m2.ruv"}) {
    streams.push_back(ReadBytes(std::string(RUV_SAMPLE_DIR) + "/" + name));
  }
  for (const std::vector<uint8_t>& bytes : streams) {
    if (bytes.empty()) continue;
    for (uint32_t rate : {8000u, 22050u}) {
      for (auto pattern : {EveryThird, RunOfFive}) {
        const LossRun run = DecodeWithLoss(bytes, rate, pattern);
        ASSERT_FALSE(run.concealed.empty());
        size_t concealedSoFar = 0;
        for (size_t k = 0; k < run.concealed.size(); ++k) {
          const auto [from, bytesConcealed] = run.concealed[k];
          EXPECT_LE(uint32_t(PeakOf(run.pcm.data() + from, bytesConcealed)), run.lastGoodPeak[k]);
          // Consecutive lost blocks: past 300 ms of loss everything is zero.
          const bool follows = k > 0 && run.concealed[k - 1].first + run.concealed[k - 1].second == from;
          concealedSoFar = follows ? concealedSoFar + bytesConcealed : bytesConcealed;
          const size_t fadeBytes = size_t(rate) * 300 / 1000 * 2 + 4;
          if (concealedSoFar > fadeBytes) {
            const size_t start = from + bytesConcealed - std::min(bytesConcealed, concealedSoFar - fadeBytes);
            EXPECT_EQ(PeakOf(run.pcm.data() + start, from + bytesConcealed - start), 0) << "at byte " << start;
          }
        }
      }
    }
  }
}

// Concealment keeps the full decode's length, and its samples up to the first loss.
TEST(Concealment, KeepsTheLengthOfTheFullDecode) {
  const std::vector<uint8_t> bytes = ReadBytes(std::string(RUV_SAMPLE_DIR) + "/lv0930.m2.ruv");
  if (bytes.empty()) GTEST_SKIP() << "no sample";
  for (uint32_t rate : {8000u, 11025u, 22050u}) {
    const LossRun none = DecodeWithLoss(bytes, rate, [](uint64_t) { return false; });
    const LossRun lossy = DecodeWithLoss(bytes, rate, EveryThird);
    EXPECT_EQ(lossy.pcm.size(), none.pcm.size());
    // Before the first loss the output is the full decode's.
    ASSERT_FALSE(lossy.concealed.empty());
    const size_t first = lossy.concealed[0].first;
    EXPECT_TRUE(std::equal(lossy.pcm.begin(), lossy.pcm.begin() + long(first), none.pcm.begin()));
  }
}

// A host of bare blocks: RuvFileConceal fills a gap it cannot name.
TEST(Concealment, FillsAGapBetweenBareBlocks) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[1];
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = int32_t(v.mode);
  RuvFile* file = nullptr;
  ASSERT_EQ(RuvFileOpenBlocks(&options, &file, nullptr), RUVFILE_OK);
  std::vector<uint8_t> pcm(RUVFILE_MAX_BLOCK_BYTES);
  size_t written = 0;
  ASSERT_EQ(RuvFileDecodeBlock(file, v.bytes.data() + 19, v.blockLengths[0], pcm.data(), pcm.size(), &written),
            RUVFILE_OK);
  const int32_t lastPeak = PeakOf(pcm.data(), written);
  ASSERT_EQ(RuvFileConceal(file, 100, pcm.data(), pcm.size(), &written), RUVFILE_OK);
  EXPECT_EQ(written, 4u * 480u);  // 100 ms: four frames
  EXPECT_LE(PeakOf(pcm.data(), written), lastPeak);
  // More than 255 frames, up to durations whose rounding up passes 32 bits.
  for (uint32_t tooLong : {255u * 30u + 1u, UINT32_MAX - 28u, UINT32_MAX}) {
    written = 12345;
    EXPECT_EQ(RuvFileConceal(file, tooLong, pcm.data(), pcm.size(), &written), RUVFILE_ERR_ARGUMENT) << tooLong;
    EXPECT_EQ(written, 12345u);
  }
  EXPECT_EQ(RuvFileConceal(file, 30, pcm.data(), 10, &written), RUVFILE_ERR_BUFFER_TOO_SMALL);
  RuvFileClose(file);
}

}  // namespace
}  // namespace ruvfile_test
