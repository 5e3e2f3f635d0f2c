// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// A decoder's output depends only on its configuration and the blocks it was
// given: not on what its workspace held before creation, not on other
// decoders decoding in between, and not on the thread it runs on.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ruv.h"
#include "ruv_stream/stream_writer.h"

// Test names and failure messages show the configuration, not its bytes.
void PrintTo(const RuvDecoderConfig& c, std::ostream* os) {
  *os << "mode " << c.codingMode << ", rate option " << c.rateOption << ", flags 0x" << std::hex << c.flags;
}

namespace {

using ruv::stream::BlockKind;
using ruv::stream::FrameCodes;
using Blocks = std::vector<std::vector<uint8_t>>;

struct Hooked {
  Hooked() { RuvDecodeHook(); }
  ~Hooked() { RuvDecodeUnhook(); }
};

RuvDecoderConfig Config(uint32_t codingMode, uint32_t rateOption, bool eightBit) {
  return RuvDecoderConfig{rateOption, eightBit ? RUV_FLAG_8BIT : 0u, 0, 1, codingMode, 0, 0};
}

std::string Name(const RuvDecoderConfig& c) {
  return "mode" + std::to_string(c.codingMode) + "_rate" + std::to_string(c.rateOption) +
         ((c.flags & RUV_FLAG_8BIT) ? "_8bit" : "_16bit");
}

// Every mode, rate and width.
std::vector<RuvDecoderConfig> AllConfigs() {
  std::vector<RuvDecoderConfig> configs;
  for (uint32_t mode : {0u, 1u, 2u}) {
    for (uint32_t rate : {RUV_RATE_8000, RUV_RATE_22050, RUV_RATE_11025}) {
      for (bool eightBit : {false, true}) configs.push_back(Config(mode, rate, eightBit));
    }
  }
  return configs;
}

std::vector<FrameCodes> RandomFrames(std::mt19937& rng, size_t count) {
  auto bits = [&](uint32_t n) { return static_cast<uint32_t>(rng()) & ((1u << n) - 1); };
  std::vector<FrameCodes> frames(count);
  for (FrameCodes& c : frames) {
    for (uint32_t& v : c.lsp) v = bits(4);
    for (int s = 0; s < 4; ++s) {
      c.lagCode[s] = bits(8);
      c.pitchGainCode[s] = bits(5);
      c.fixedPresent[s] = bits(1);
      c.codebookACode[s] = bits(9);
      c.codebookAGainCode[s] = bits(5);
      c.codebookBCode[s] = bits(9);
      c.codebookBGainCode[s] = bits(5);
    }
  }
  return frames;
}

// Blocks of every kind: eight frames, silent (decoded or replaced, by the
// caller's silenceWanted), counted with few and many frames, frameless, end.
Blocks RandomStream(uint32_t codingMode, uint32_t seed) {
  std::mt19937 rng(seed);
  Blocks blocks;
  for (int round = 0; round < 3; ++round) {
    blocks.push_back(MakeBlock(BlockKind::kEightFrames, ruv::CodingModeOf(codingMode), RandomFrames(rng, 8)));
    blocks.push_back(MakeBlock(BlockKind::kSilent, ruv::CodingModeOf(codingMode), RandomFrames(rng, 8)));
    blocks.push_back(MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(codingMode), RandomFrames(rng, 1 + rng() % 7)));
    blocks.push_back({0x80});
    blocks.push_back(MakeBlock(BlockKind::kEightFrames, ruv::CodingModeOf(codingMode), RandomFrames(rng, 8)));
    blocks.push_back({ruv::stream::kEndOfStreamByte});
  }
  // A counted block longer than the decoder takes: its missing bits read as zeros.
  blocks.push_back(MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(codingMode), RandomFrames(rng, 20)));
  return blocks;
}

// Workspace bytes each test decoder has: the converted size and a margin.
constexpr size_t kWorkspaceRoom = RUV_WORKSPACE_BYTES_CONVERTED + 68;
static_assert(kWorkspaceRoom % 8 == 0);

// A decoder in its own heap workspace of kWorkspaceRoom bytes.
class Decoder {
 public:
  // `poison`, if given, fills the whole room before creation.
  Decoder(const RuvDecoderConfig& config, const std::vector<uint8_t>& poison = {})
      : workspace_(new uint64_t[kWorkspaceRoom / 8]) {
    if (!poison.empty()) std::memcpy(workspace_.get(), poison.data(), kWorkspaceRoom);
    Create(config);
  }
  ~Decoder() { RuvDecodeDestroy(handle_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void Create(const RuvDecoderConfig& config) {
    EXPECT_EQ(RuvDecodeCreate(&handle_, &config, workspace_.get()), 0u);
    silenceWanted_ = 1;
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(workspace_.get()); }

  // Decodes one block and appends what the host sees (status, byte count,
  // block status, PCM) to `record`. Silent blocks alternate between replaced
  // and decoded.
  void Decode(const std::vector<uint8_t>& block, std::vector<uint8_t>& record) {
    std::vector<uint8_t> output(256 * RUV_MAX_FRAME_BYTES_22050);
    uint32_t outputBytes = 0;
    uint32_t blockStatus = 0;
    const uint32_t status = RuvDecodeBlock(handle_, block.data(), static_cast<uint32_t>(block.size()), output.data(),
                                           &outputBytes, &blockStatus, silenceWanted_);
    silenceWanted_ ^= 1;
    for (uint32_t word : {status, outputBytes, blockStatus}) {
      for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<uint8_t>(word >> shift));
    }
    record.insert(record.end(), output.begin(), output.begin() + outputBytes);
  }

  std::vector<uint8_t> DecodeAll(const Blocks& blocks) {
    std::vector<uint8_t> record;
    for (const auto& block : blocks) Decode(block, record);
    return record;
  }

 private:
  std::unique_ptr<uint64_t[]> workspace_;
  RuvDecoderHandle handle_ = nullptr;
  uint32_t silenceWanted_ = 1;
};

class Independence : public testing::TestWithParam<RuvDecoderConfig> {
 protected:
  Hooked hooked_;
};

TEST_P(Independence, OutputIgnoresWhatTheWorkspaceHeldBefore) {
  const RuvDecoderConfig config = GetParam();
  const Blocks stream = RandomStream(config.codingMode, 1000 + config.codingMode);
  const std::vector<uint8_t> reference = Decoder(config, std::vector<uint8_t>(kWorkspaceRoom, 0)).DecodeAll(stream);

  std::mt19937 rng(7);
  std::vector<uint8_t> noise(kWorkspaceRoom);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  for (const auto& [label, poison] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
           {"0xFF", std::vector<uint8_t>(kWorkspaceRoom, 0xFF)},
           {"0xA5", std::vector<uint8_t>(kWorkspaceRoom, 0xA5)},
           {"0x80", std::vector<uint8_t>(kWorkspaceRoom, 0x80)},
           {"noise", noise}}) {
    EXPECT_EQ(Decoder(config, poison).DecodeAll(stream), reference) << "workspace poisoned with " << label;
  }

  // A workspace that held a used decoder of another configuration, valid or destroyed.
  for (bool destroyFirst : {false, true}) {
    const RuvDecoderConfig other = Config((config.codingMode + 1) % 3, config.rateOption == 4 ? 5 : 4,
                                          (config.flags & RUV_FLAG_8BIT) == 0);
    Decoder reused(other, noise);
    reused.DecodeAll(RandomStream(other.codingMode, 99));
    if (destroyFirst) RuvDecodeDestroy(reinterpret_cast<RuvDecoderHandle>(reused.bytes()));
    reused.Create(config);
    EXPECT_EQ(reused.DecodeAll(stream), reference) << "over a used decoder, destroyed first: " << destroyFirst;
  }
}

TEST_P(Independence, StaysInsideItsReportedWorkspace) {
  // A host may hand over exactly the reported bytes (25404 at 8000 Hz): what
  // lies after them must survive creation and decoding untouched.
  const RuvDecoderConfig config = GetParam();
  uint32_t size = 0;
  ASSERT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
  constexpr uint8_t kCanary = 0xC3;
  Decoder decoder(config, std::vector<uint8_t>(kWorkspaceRoom, kCanary));
  decoder.DecodeAll(RandomStream(config.codingMode, 5000));
  size_t changed = 0;
  for (size_t i = size; i < kWorkspaceRoom; ++i) changed += decoder.bytes()[i] != kCanary;
  EXPECT_EQ(changed, 0u) << "bytes changed past the reported " << size;
}

TEST_P(Independence, InterleavedDecodersMatchEachDecodedAlone) {
  // The parameter's decoder alongside one of the same configuration and one
  // each of another coding mode, rate and width.
  const RuvDecoderConfig config = GetParam();
  const bool eightBit = (config.flags & RUV_FLAG_8BIT) != 0;
  const uint32_t otherRate = config.rateOption == RUV_RATE_8000 ? RUV_RATE_22050 : RUV_RATE_8000;
  const Blocks stream = RandomStream(config.codingMode, 2000);
  const std::vector<uint8_t> alone = Decoder(config).DecodeAll(stream);
  for (const RuvDecoderConfig& other :
       {config, Config((config.codingMode + 1) % 3, config.rateOption, eightBit),
        Config(config.codingMode, otherRate, eightBit), Config(config.codingMode, config.rateOption, !eightBit)}) {
    const Blocks otherStream = RandomStream(other.codingMode, 3000 + other.codingMode);
    const std::vector<uint8_t> otherAlone = Decoder(other).DecodeAll(otherStream);
    Decoder a(config);
    Decoder b(other);
    std::vector<uint8_t> recordA, recordB;
    for (size_t i = 0; i < std::max(stream.size(), otherStream.size()); ++i) {
      if (i < stream.size()) a.Decode(stream[i], recordA);
      if (i < otherStream.size()) b.Decode(otherStream[i], recordB);
    }
    EXPECT_EQ(recordA, alone) << "next to " << Name(other);
    EXPECT_EQ(recordB, otherAlone) << "next to " << Name(config);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryConfiguration, Independence, testing::ValuesIn(AllConfigs()),
                         [](const auto& p) { return Name(p.param); });

TEST(Threads, ConcurrentDecodersMatchSerialDecoding) {
  Hooked hooked;  // the user count is raised before any thread starts and only read by them
  const std::vector<RuvDecoderConfig> configs = AllConfigs();
  std::vector<Blocks> streams;
  std::vector<std::vector<uint8_t>> serial;
  for (size_t i = 0; i < configs.size(); ++i) {
    streams.push_back(RandomStream(configs[i].codingMode, static_cast<uint32_t>(4000 + i)));
    serial.push_back(Decoder(configs[i]).DecodeAll(streams[i]));
  }

  // Every thread runs several decoders of its own, block by block in turn, so
  // that calls on different decoders overlap across threads.
  constexpr size_t kThreads = 6;
  std::vector<std::vector<uint8_t>> concurrent(configs.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<Decoder>> decoders;
      std::vector<size_t> mine;
      for (size_t i = t; i < configs.size(); i += kThreads) {
        decoders.push_back(std::make_unique<Decoder>(configs[i]));
        mine.push_back(i);
      }
      for (size_t block = 0; block < streams[0].size(); ++block) {
        for (size_t k = 0; k < mine.size(); ++k) decoders[k]->Decode(streams[mine[k]][block], concurrent[mine[k]]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < configs.size(); ++i) EXPECT_EQ(concurrent[i], serial[i]) << Name(configs[i]);
}

}  // namespace
