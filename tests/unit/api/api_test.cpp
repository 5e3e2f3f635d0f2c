// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The C ABI's contract: user count, statuses in their test order, workspace
// sizes, outputs untouched on failure, block classification and silence.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ruv.h"
#include "ruv_stream/stream_writer.h"

namespace {

// Holds one user for the duration of a test.
struct Hooked {
  // The user count outlives a single test, so the pair must stay balanced. The destructor also
  // runs when a failed ASSERT returns early, which keeps later tests from starting with a leftover
  // user.
  Hooked() { RuvDecodeHook(); }
  ~Hooked() { RuvDecodeUnhook(); }
};

// The fields are filled by position, and the fourth, set to 1, is the version. Tests that need
// another version change it on the returned value.
RuvDecoderConfig Config(uint32_t rateOption, uint32_t flags = 0, uint32_t codingMode = 1) {
  return RuvDecoderConfig{rateOption, flags, 0, 1, codingMode, 0, 0};
}

// Creates a decoder in memory it owns and needs a live Hooked first. The handle points into the
// workspace, so the vector must not be resized or the object copied while the handle is in use.
// Nothing is destroyed at the end; tests that care call RuvDecodeDestroy themselves.
struct Decoder {
  explicit Decoder(const RuvDecoderConfig& config) {
    uint32_t size = 0;
    EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
    // The size is in bytes and the vector holds 8-byte words, which also aligns the workspace. The
    // extra word covers the remainder: 25404 / 8 is 3175, and 3176 words give 25408 bytes.
    workspace.assign(size / 8 + 1, 0);
    EXPECT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), 0u);
  }
  std::vector<uint64_t> workspace;
  RuvDecoderHandle handle = nullptr;
};

struct BlockResult {
  uint32_t status;
  uint32_t outputBytes;
  uint32_t blockStatus;
  std::vector<uint8_t> output;
};

// Preset in output parameters before a call, so finding it afterwards shows that the call did not
// write them.
constexpr uint32_t kUnwritten = 0xDEADBEEF;

// The default room fits the largest counted block, 255 frames of up to 662 samples at 2 bytes,
// with one frame to spare. Whatever the call leaves alone keeps the fill 0xAB, so comparing whole
// buffers also compares how far each call wrote.
BlockResult Decode(RuvDecoderHandle h, const std::vector<uint8_t>& block, uint32_t silenceWanted = 1,
                   size_t outputRoom = 256 * 1324) {
  BlockResult r{0, kUnwritten, kUnwritten, std::vector<uint8_t>(outputRoom, 0xAB)};
  r.status = RuvDecodeBlock(h, block.data(), static_cast<uint32_t>(block.size()), r.output.data(), &r.outputBytes,
                            &r.blockStatus, silenceWanted);
  return r;
}

// The generator depends on the seed alone, so equal arguments give the same block on each run and
// platform; unsigned arithmetic wraps by definition.
std::vector<uint8_t> RandomFrameBlock(uint32_t mode, uint32_t seed, ruv::stream::BlockKind kind, size_t frames = 8) {
  std::vector<ruv::stream::FrameCodes> codes(frames);
  uint32_t x = seed * 2654435761u + 1;
  // The comma expression first advances x, then yields it without its low 8 bits, which repeat
  // after short cycles in a generator modulo 2^32.
  auto next = [&] { return x = x * 1664525u + 1013904223u, x >> 8; };
  for (auto& c : codes) {
    for (auto& v : c.lsp) v = next();
    for (int s = 0; s < 4; ++s) {
      // The pitch gain code is reduced to 0 to 19, while the other codes are taken from the
      // generator as they come.
      c.lagCode[s] = next(), c.pitchGainCode[s] = next() % 20, c.fixedPresent[s] = next();
      c.codebookACode[s] = next(), c.codebookAGainCode[s] = next(), c.codebookBCode[s] = next();
      c.codebookBGainCode[s] = next();
    }
  }
  return ruv::stream::MakeBlock(kind, ruv::CodingModeOf(mode), codes);
}

TEST(UserCount, GatesEveryExportButHookAndQuery) {
  // Relies on no user being left over from tests that ran earlier in the same process.
  EXPECT_EQ(RuvDecodeUnhook(), RuvErrNotHooked);  // count stays at 0
  const RuvDecoderConfig config = Config(0);
  uint32_t size = kUnwritten;
  RuvSpeechHeader header{};
  // A header that would be accepted with a user present: tag 0xF8, rate 0x1F40 = 8000, version 1.
  // The refusal below can thus come from the user count alone.
  const uint8_t bytes[19] = {0xF8, 0x1F, 0x40, 0, 1};
  RuvDecoderHandle handle = nullptr;
  // 64 bytes are far fewer than a decoder needs. That is enough here because RuvDecodeCreate has
  // to refuse before it touches the workspace.
  uint64_t workspace[8] = {};
  EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), RuvErrNotHooked);
  EXPECT_EQ(RuvSpeechHeaderUnpack(bytes, 19, &header), RuvErrNotHooked);
  EXPECT_EQ(RuvDecodeCreate(&handle, &config, workspace), RuvErrNotHooked);
  // The zeroed workspace was never made into a decoder, so this also shows that the user count is
  // tested before the handle.
  EXPECT_EQ(RuvDecodeDestroy(reinterpret_cast<RuvDecoderHandle>(workspace)), RuvErrNotHooked);
  EXPECT_EQ(size, kUnwritten);
  EXPECT_EQ(handle, nullptr);

  EXPECT_EQ(RuvDecodeHook(), 0u);
  EXPECT_EQ(RuvDecodeHook(), 0u);
  // Two hooks and one unhook leave one user, so the next query still succeeds. The second unhook
  // brings the count to zero and closes the interface again.
  EXPECT_EQ(RuvDecodeUnhook(), 0u);
  EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
  EXPECT_EQ(RuvDecodeUnhook(), 0u);
  EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), RuvErrNotHooked);
}

TEST(Workspace, SizesAndConfigurationChecksInOrder) {
  Hooked hooked;
  struct Case {
    uint32_t version, rateOption, status, size;
  };
  // Both resampled rates need the same larger workspace. The case {2, 3} has a bad version and a
  // bad rate and must report the version, which fixes the order of the two checks.
  const Case cases[] = {{1, 0, 0, 25404},           {1, 4, 0, 51980},           {1, 5, 0, 51980},
                        {1, 1, RuvErrBadOutputRate, 0}, {1, 2, RuvErrBadOutputRate, 0}, {1, 3, RuvErrBadOutputRate, 0},
                        {1, 6, RuvErrBadOutputRate, 0}, {2, 3, RuvErrBadVersion, 0},    {0, 0, RuvErrBadVersion, 0}};
  for (const Case& c : cases) {
    RuvDecoderConfig config = Config(c.rateOption);
    config.version = c.version;
    uint32_t size = kUnwritten;
    EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), c.status) << c.rateOption;
    EXPECT_EQ(size, c.status == 0 ? c.size : kUnwritten);

    // A failed creation leaves the workspace and the handle untouched.
    std::vector<uint8_t> workspace(51980, 0x3C);
    RuvDecoderHandle handle = nullptr;
    EXPECT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), c.status);
    if (c.status != 0) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(workspace, std::vector<uint8_t>(51980, 0x3C));
    } else {
      // The handle is the workspace address itself, so the caller's memory has to stay in place
      // for as long as the handle is used.
      EXPECT_EQ(static_cast<void*>(handle), workspace.data());
    }
  }
}

TEST(Lifecycle, DestroyInvalidatesAndBadCodingModeRefusesBlocks) {
  Hooked hooked;
  Decoder d(Config(0));
  EXPECT_EQ(RuvDecodeDestroy(d.handle), 0u);
  // The memory still belongs to d, so the second call can look at it and find that it no longer
  // holds a live decoder.
  EXPECT_EQ(RuvDecodeDestroy(d.handle), RuvErrBadHandle);
  const BlockResult destroyed = Decode(d.handle, {0xF9});
  EXPECT_EQ(destroyed.status, RuvErrBadHandle);
  EXPECT_EQ(destroyed.outputBytes, kUnwritten);

  Decoder bad(Config(0, 0, 7));  // created without a check of the coding mode
  ASSERT_NE(bad.handle, nullptr);
  // 0xF9 is a valid end block and 0xFE an invalid one. Both get the same status, so the coding
  // mode decides before the block does.
  for (const std::vector<uint8_t>& block : {std::vector<uint8_t>{0xF9}, std::vector<uint8_t>{0xFE}}) {
    const BlockResult r = Decode(bad.handle, block);
    EXPECT_EQ(r.status, RuvErrBadCodingMode);  // tested before the block header
    EXPECT_EQ(r.blockStatus, kUnwritten);
  }
}

TEST(StreamHeader, UnpacksChecksAndFillsBeforeRateAndVersion) {
  Hooked hooked;
  std::vector<uint8_t> h = {0xF8, 0x1F, 0x40, 0x00, 0x01, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
  RuvSpeechHeader header{};
  EXPECT_EQ(RuvSpeechHeaderUnpack(h.data(), 19, &header), 0u);
  // Walks the header as nine consecutive 32-bit fields: rate, version and seven extras. Field i is
  // read from the big-endian pair at bytes 1 + 2i, and the input stores i there except for the
  // rate.
  const uint32_t* fields = &header.sampleRate;
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(fields[i], i == 0 ? 8000u : i);

  // Takes the bytes by value, so callers can keep altering their own copy. The result starts as
  // 0x11 in each byte, so a field reading 0x11111111 was not written.
  auto unpack = [&](std::vector<uint8_t> bytes, uint32_t length, uint32_t status) {
    RuvSpeechHeader out;
    std::memset(&out, 0x11, sizeof out);
    EXPECT_EQ(RuvSpeechHeaderUnpack(bytes.data(), length, &out), status);
    return out;
  };
  EXPECT_EQ(unpack(h, 18, RuvErrBadHeader).sampleRate, 0x11111111u);  // untouched
  // 19 bytes are a minimum, not an exact length. The padding of 0xEE would show up in the result
  // if bytes past the header were read into it.
  h.resize(100, 0xEE);
  EXPECT_EQ(unpack(h, 100, 0).extra[6], 8u);
  h.resize(19);
  auto wrong = h;
  wrong[0] = 0xF9;
  EXPECT_EQ(unpack(wrong, 19, RuvErrBadHeader).version, 0x11111111u);
  wrong = h;
  std::swap(wrong[1], wrong[2]);
  // Swapping 0x1F and 0x40 yields the rate 0x401F, which is 16415. It appears in the output
  // despite the error, unlike after a bad tag or a short length.
  EXPECT_EQ(unpack(wrong, 19, RuvErrBadHeader).sampleRate, 0x401Fu);  // filled, then refused
  wrong = h;
  wrong[4] = 2;
  EXPECT_EQ(unpack(wrong, 19, RuvErrBadVersion).version, 2u);
  // The version is still 2 from the step above, so both fields are now wrong, and the status tells
  // which is tested first.
  wrong[2] = 0x41;
  EXPECT_EQ(unpack(wrong, 19, RuvErrBadHeader).sampleRate, 8001u);  // rate tested first
  wrong = h;
  wrong[17] = wrong[18] = 0xFF;
  EXPECT_EQ(unpack(wrong, 19, 0).extra[6], 65535u);
}

TEST(BlockQuery, ReportsTypeAndDurationWithoutAUser) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t type, durationMs;
  };
  // A frame lasts 30 ms: eight frames give 240, and a count byte of 0x0A gives 300. The other
  // blocks are one byte long, so a query that read a count for them would run past the vector.
  const Case cases[] = {{{0x00}, 1, 240},          {{0xC0}, 8, 240},     {{0xFA, 0x0A}, 3, 300},
                        {{0xFA, 0xFF}, 3, 255 * 30}, {{0xF9}, 0x8000, 0}, {{0xF8}, 0x100, 0},
                        {{0xFE}, 0xFFFF, 0},         {{0x80}, 2, 0},      {{0xE0}, 0x300, 0},
                        {{0xE8}, 0x400, 0},          {{0xF0}, 0x200, 0},  {{0xFB}, 4, 0},
                        {{0xFF}, 0x500, 0},          {{0xFC}, 0xFFFF, 0}, {{0xFD}, 0xFFFF, 0}};
  for (const Case& c : cases) {
    uint32_t type = kUnwritten, duration = kUnwritten;
    RuvDBlockQuery(c.bytes.data(), &type, &duration);
    EXPECT_EQ(type, c.type) << int{c.bytes[0]};
    EXPECT_EQ(duration, c.durationMs) << int{c.bytes[0]};
  }
}

TEST(BlockLayer, FramelessEndAndInvalidBlocks) {
  Hooked hooked;
  Decoder d(Config(0));
  struct Case {
    std::vector<uint8_t> block;
    uint32_t status, outputBytes, blockStatus;
  };
  // Success with no output and failure look different to the caller: the former writes 0 to
  // outputBytes, the latter leaves both outputs alone. 0x80 and 0xF8 have types of their own in
  // RuvDBlockQuery, yet here they succeed with block status 0.
  const Case cases[] = {{{0xF9}, 0, 0, 0x8000},           {{0xFA, 0x00}, 0, 0, 0},
                        {{0x80}, 0, 0, 0},                {{0xF8}, 0, 0, 0},
                        {{0xFC}, RuvErrBadBlock, kUnwritten, kUnwritten},
                        {{0xFD}, RuvErrBadBlock, kUnwritten, kUnwritten},
                        {{0xFE}, RuvErrBadBlock, kUnwritten, kUnwritten}};
  for (const Case& c : cases) {
    const BlockResult r = Decode(d.handle, c.block);
    EXPECT_EQ(r.status, c.status) << int{c.block[0]};
    EXPECT_EQ(r.outputBytes, c.outputBytes);
    EXPECT_EQ(r.blockStatus, c.blockStatus);
    EXPECT_EQ(r.output, std::vector<uint8_t>(r.output.size(), 0xAB)) << "nothing written";
  }
}

TEST(BlockLayer, SilenceHasTheDurationOfEightFramesAtTheOutputFormat) {
  Hooked hooked;
  struct Case {
    uint32_t rateOption, flags, bytes;
    uint8_t fill;
  };
  // Eight frames are 240 ms: 1920 samples at 8000 Hz, 5292 at 22050 Hz and 2646 at 11025 Hz, with
  // 2 bytes each in 16-bit form. Silence in 8-bit output is 0x80, the middle of the unsigned
  // range, not zero.
  const Case cases[] = {{0, 0, 3840, 0x00},      {0, 0x2000, 1920, 0x80}, {4, 0, 10584, 0x00},
                        {4, 0x2000, 5292, 0x80}, {5, 0, 5292, 0x00},      {5, 0xFFFF, 2646, 0x80}};
  for (const Case& c : cases) {
    Decoder d(Config(c.rateOption, c.flags));
    const BlockResult r = Decode(d.handle, RandomFrameBlock(1, 3, ruv::stream::BlockKind::kSilent), 1);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.blockStatus, 1u);
    ASSERT_EQ(r.outputBytes, c.bytes);
    EXPECT_EQ(std::vector<uint8_t>(r.output.begin(), r.output.begin() + c.bytes), std::vector<uint8_t>(c.bytes, c.fill));
    // The byte right after the silence must still hold the fill.
    EXPECT_EQ(r.output[c.bytes], 0xAB);
  }
}

TEST(BlockLayer, SilentBlockIsDecodedUnlessSilenceIsWantedExactly) {
  Hooked hooked;
  const auto silent = RandomFrameBlock(2, 5, ruv::stream::BlockKind::kSilent);
  // A flag of 2 is nonzero but must act like 0. Both paths return 3840 bytes, so the block status
  // is what tells decoding from replacement.
  for (uint32_t wanted : {0u, 2u}) {
    Decoder a(Config(0, 0, 2));
    const BlockResult r = Decode(a.handle, silent, wanted);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.blockStatus, 0u);
    EXPECT_EQ(r.outputBytes, 8u * 480);
  }
}

// A, S, B with S replaced by silence gives for B what A, B gives.
TEST(BlockLayer, SilenceReplacedLeavesTheDecoderUntouched) {
  Hooked hooked;
  for (uint32_t rate : {0u, 4u, 5u}) {
    const auto a = RandomFrameBlock(0, 1, ruv::stream::BlockKind::kEightFrames);
    const auto s = RandomFrameBlock(0, 2, ruv::stream::BlockKind::kSilent);
    const auto b = RandomFrameBlock(0, 3, ruv::stream::BlockKind::kEightFrames);
    // Two decoders are needed because decoding changes the state that the next block starts from.
    // The rates cover the path without resampling and both with it, so leftover resampler state
    // would show up as well.
    Decoder withSilence(Config(rate, 0x2000, 0)), without(Config(rate, 0x2000, 0));
    Decode(withSilence.handle, a);
    Decode(withSilence.handle, s, 1);
    Decode(without.handle, a);
    const BlockResult r1 = Decode(withSilence.handle, b), r2 = Decode(without.handle, b);
    EXPECT_EQ(r1.outputBytes, r2.outputBytes);
    EXPECT_EQ(r1.output, r2.output) << rate;
  }
}

TEST(BlockLayer, OutputBytesPerFrameAndTheEightBitBound) {
  Hooked hooked;
  struct Case {
    uint32_t rateOption, flags, bytesForEight;
    size_t room;  // seven narrowed frames plus the last frame in its 16-bit form
  };
  // In 8-bit form a frame is decoded as 480 bytes in the output area and then narrowed to 240. The
  // last frame therefore needs 7 * 240 + 480 = 2160 bytes of room, though just 1920 are reported.
  const Case cases[] = {{0, 0, 8 * 480, 8 * 480},     {0, 0x2000, 8 * 240, 7 * 240 + 480},
                        {4, 0, 2 * (4 * 661 + 4 * 662), 8 * 1324}, {5, 0xDFFF, 2 * (330 + 3 * 331 + 330 + 3 * 331), 8 * 662}};
  for (const Case& c : cases) {
    Decoder d(Config(c.rateOption, c.flags, 1));
    // The 64 bytes beyond the allowed room act as a guard zone for the loop below.
    const BlockResult r = Decode(d.handle, RandomFrameBlock(1, 9, ruv::stream::BlockKind::kEightFrames), 1, c.room + 64);
    EXPECT_EQ(r.outputBytes, c.bytesForEight) << c.rateOption;
    for (size_t i = c.room; i < r.output.size(); ++i) ASSERT_EQ(r.output[i], 0xAB) << "wrote past the bound at " << i;
  }
}

TEST(BlockLayer, CountedBlocksShortInputAndLongInput) {
  Hooked hooked;
  // Each input gets its own new decoder, since reusing one would carry state over and make the
  // outputs differ for another reason.
  Decoder full(Config(0, 0, 1)), truncated(Config(0, 0, 1)), zeros(Config(0, 0, 1));
  const auto block = RandomFrameBlock(1, 4, ruv::stream::BlockKind::kCounted, 5);
  EXPECT_EQ(block[0], 0xFA);
  EXPECT_EQ(block[1], 5);
  const BlockResult r = Decode(full.handle, block);
  EXPECT_EQ(r.outputBytes, 5u * 480);

  // Bytes not handed over read as zeros: a block cut after its header decodes
  // like the same header followed by zero bits.
  std::vector<uint8_t> zeroFrames = {0xFA, 0x05};
  zeroFrames.resize(block.size(), 0);
  // The amount of output follows from the count byte, not from the bytes supplied: two bytes of
  // input still give five frames.
  const BlockResult cut = Decode(truncated.handle, {0xFA, 0x05});
  const BlockResult padded = Decode(zeros.handle, zeroFrames);
  EXPECT_EQ(cut.outputBytes, 5u * 480);
  EXPECT_EQ(cut.output, padded.output);

  // Only 252 bytes are taken of a longer input.
  Decoder longInput(Config(0, 0, 0)), exact(Config(0, 0, 0));
  // Twenty frames make the block longer than 252 bytes; with fewer, both calls could receive the
  // same input and the comparison would show nothing.
  auto big = RandomFrameBlock(0, 8, ruv::stream::BlockKind::kCounted, 20);
  auto first252 = std::vector<uint8_t>(big.begin(), big.begin() + 252);
  EXPECT_EQ(Decode(longInput.handle, big).output, Decode(exact.handle, first252).output);
}

TEST(Lifecycle, RecreatingOverAUsedDecoderEqualsAFreshOne) {
  Hooked hooked;
  for (uint32_t rate : {0u, 4u}) {
    const RuvDecoderConfig config = Config(rate, 0, 2);
    Decoder used(config), fresh(config);
    // Three blocks leave filter history and other state behind, which the creation below must wipe
    // completely.
    for (uint32_t seed = 0; seed < 3; ++seed) Decode(used.handle, RandomFrameBlock(2, seed, ruv::stream::BlockKind::kEightFrames));
    RuvDecoderHandle again = nullptr;
    // Created again over the same memory with no destroy in between, so RuvDecodeCreate may not
    // depend on what the workspace held.
    ASSERT_EQ(RuvDecodeCreate(&again, &config, used.workspace.data()), 0u);
    const auto block = RandomFrameBlock(2, 77, ruv::stream::BlockKind::kEightFrames);
    EXPECT_EQ(Decode(again, block).output, Decode(fresh.handle, block).output);
  }
}

// What RuvDecodeCreate leaves in the workspace, every byte of it, is pinned:
// creation copies its tables from constant data (or computes them, in a build
// with RUV_COMPUTE_TABLES), and either way the workspace must be the one that
// computing them always gave. The checksums were taken from the computing
// implementation, over 64 KiB from the workspace start (what the host held
// beyond the decoder's bytes must stay as it was) with the workspace filled
// with 0x00 or 0xA5 first. The 8 bytes at 25008 hold the resampler's address,
// which depends on where the workspace lies, and are left out.
TEST(Lifecycle, CreateWritesTheWorkspaceThatComputingTheTablesGives) {
  Hooked hooked;
  constexpr size_t kSpan = 65536;
  constexpr size_t kAddressOffset = 25008;
  struct Case {
    uint32_t rateOption;
    uint8_t fill;
    uint64_t checksum;
  };
  // Two fills are needed per rate. A zero byte that creation stopped writing would go unnoticed
  // over 0x00 but changes the checksum over 0xA5.
  const Case cases[] = {
      {RUV_RATE_8000, 0x00, 0x8e78ffdbb9a9cfbfull},  {RUV_RATE_8000, 0xA5, 0x7fba76ad2492df4bull},
      {RUV_RATE_22050, 0x00, 0xb97817326fd58a41ull}, {RUV_RATE_22050, 0xA5, 0xec2bcd7d4ff1da30ull},
      {RUV_RATE_11025, 0x00, 0xab4963cf00aeb67cull}, {RUV_RATE_11025, 0xA5, 0x63491bf5309b3695ull},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> workspace(kSpan / 8);
    std::memset(workspace.data(), c.fill, kSpan);
    const RuvDecoderConfig config = Config(c.rateOption);
    RuvDecoderHandle handle = nullptr;
    ASSERT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(workspace.data());
    uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (size_t i = 0; i < kSpan; ++i) {
      const bool address = i >= kAddressOffset && i < kAddressOffset + 8;
      // The order, exclusive or first and then multiply, is part of FNV-1a; changing it or the
      // skipped range makes all six checksums invalid.
      if (!address) h = (h ^ bytes[i]) * 1099511628211ull;
    }
    EXPECT_EQ(h, c.checksum) << "rate option " << c.rateOption << ", fill " << int{c.fill};
  }
}

TEST(Lifecycle, OnlyFlagBit0x2000SelectsEightBitOutput) {
  Hooked hooked;
  const auto block = RandomFrameBlock(1, 6, ruv::stream::BlockKind::kEightFrames);
  // The second decoder gets 0xDFFF, all the low 16 flag bits but 0x2000. Its full 480 bytes per
  // frame show that none of the others narrows the output.
  Decoder eight(Config(0, 0xFFFF)), sixteen(Config(0, 0xFFFF & ~0x2000u));
  EXPECT_EQ(Decode(eight.handle, block).outputBytes, 8u * 240);
  EXPECT_EQ(Decode(sixteen.handle, block).outputBytes, 8u * 480);
}

}  // namespace
