// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// What the fuzz targets share: a reader over the fuzzer's bytes, decoder
// configurations drawn from them, and one RuvDecodeBlock call wrapped in every
// check that a host relies on (statuses and their order, output byte counts,
// nothing written past the output bound, nothing written on failure).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ruv.h"

namespace ruv::fuzz {

[[noreturn]] inline void BrokenPromise(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
  std::abort();
}

// Aborts, so that libFuzzer records the input and a replay fails.
#define RUV_FUZZ_CHECK(cond)                                              \
  do {                                                                    \
    if (!(cond)) ::ruv::fuzz::BrokenPromise(__FILE__, __LINE__, #cond);   \
  } while (0)

// The fuzzer's bytes, taken from the front; past the end every byte reads 0.
class ByteSource {
 public:
  explicit ByteSource(std::span<const uint8_t> data) : data_(data) {}
  bool Empty() const { return pos_ >= data_.size(); }
  uint8_t Byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  // Up to `count` bytes, fewer at the end of the input.
  std::span<const uint8_t> Bytes(size_t count) {
    const size_t n = std::min(count, data_.size() - pos_);
    const std::span<const uint8_t> out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Decoder options as a host might pass them, valid ones most of the time.
// `validOnly` keeps to configurations that decode.
inline RuvDecoderConfig ConfigFromBytes(ByteSource& in, bool validOnly) {
  static constexpr uint32_t kModes[16] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 7, 255, 0xFFFFFFFF};
  static constexpr uint32_t kRates[16] = {0, 4, 5, 0, 4, 5, 0, 4, 5, 0, 4, 5, 1, 3, 6, 0xFFFFFFFF};
  static constexpr uint32_t kVersions[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 0xFFFFFFFF};
  const uint8_t modeByte = in.Byte();
  const uint8_t rateByte = in.Byte();
  const uint8_t flagByte = in.Byte();
  const size_t pick = validOnly ? 12 : 16;
  RuvDecoderConfig config{};
  config.codingMode = kModes[modeByte % pick];
  config.rateOption = kRates[rateByte % pick];
  config.version = kVersions[(modeByte >> 4) % pick];
  // Bit 0x2000 selects 8-bit output; the other bits must change nothing.
  config.flags = ((flagByte & 1) ? RUV_FLAG_8BIT : 0u) | ((flagByte & 2) ? ~RUV_FLAG_8BIT : 0u);
  config.reserved3 = (flagByte & 4) ? 0xFFFFFFFF : 0;
  config.reserved6 = (flagByte & 8) ? 0xFFFFFFFF : 0;
  config.reserved7 = (flagByte & 16) ? 0xFFFFFFFF : 0;
  return config;
}

// silenceWanted as hosts pass it: only exactly 1 asks for silence.
inline uint32_t SilenceWantedFromBits(uint32_t bits) {
  static constexpr uint32_t kValues[8] = {1, 0, 1, 2, 1, 0xFFFFFFFF, 0x101, 0};
  return kValues[bits % 8];
}

inline bool IsValidRate(uint32_t rateOption) {
  return rateOption == RUV_RATE_8000 || rateOption == RUV_RATE_22050 || rateOption == RUV_RATE_11025;
}

// Status that RuvDecodeWorkSpaceNeeded and RuvDecodeCreate owe a configuration,
// tests in their documented order (the user count is checked by the caller).
inline uint32_t ExpectedConfigStatus(const RuvDecoderConfig& config) {
  if (config.version != 1) return RuvErrBadVersion;
  if (!IsValidRate(config.rateOption)) return RuvErrBadOutputRate;
  return RuvSuccess;
}

// Total samples that the first `frames` frames of a decoder give at its rate:
// 240 per frame, or the resampler's ceil((441 * 240 * F + 1) / L) - 1 with
// L = 160 (22050 Hz) or 320 (11025 Hz).
inline uint64_t SamplesAfterFrames(uint32_t rateOption, uint64_t frames) {
  if (rateOption == RUV_RATE_8000) return 240 * frames;
  const uint64_t step = rateOption == RUV_RATE_22050 ? 160 : 320;
  return (441 * 240 * frames + 1 + step - 1) / step - 1;
}

inline uint32_t MaxFrameBytes(uint32_t rateOption) {
  if (rateOption == RUV_RATE_22050) return RUV_MAX_FRAME_BYTES_22050;
  if (rateOption == RUV_RATE_11025) return RUV_MAX_FRAME_BYTES_11025;
  return RUV_MAX_FRAME_BYTES_8000;
}

// Eight frames of silence: 1920, 5292 or 2646 samples by rate.
inline uint32_t SilenceBytes(const RuvDecoderConfig& config) {
  const uint32_t samples = config.rateOption == RUV_RATE_22050 ? 5292 : config.rateOption == RUV_RATE_11025 ? 2646 : 1920;
  return (config.flags & RUV_FLAG_8BIT) ? samples : 2 * samples;
}

// A decoder in a workspace of exactly the reported size, so that the address
// sanitizer sees any access past it. The workspace is left uninitialised
// (valgrind then reports any decision that rests on bytes the decoder never
// set) or filled with `workspaceFill`.
class Decoder {
 public:
  // Asks for the size and creates, checking both calls against the
  // configuration; valid() tells whether a decoder exists afterwards.
  explicit Decoder(const RuvDecoderConfig& config, std::optional<uint8_t> workspaceFill = std::nullopt)
      : config_(config) {
    constexpr uint32_t kUnwritten = 0xDEADBEEF;
    uint32_t size = kUnwritten;
    const uint32_t expected = ExpectedConfigStatus(config);
    const uint32_t sizeStatus = RuvDecodeWorkSpaceNeeded(&size, &config);
    RUV_FUZZ_CHECK(sizeStatus == expected);
    if (sizeStatus != RuvSuccess) {
      RUV_FUZZ_CHECK(size == kUnwritten);
      CheckFailedCreate(expected);
      return;
    }
    const bool converted = config.rateOption != RUV_RATE_8000;
    RUV_FUZZ_CHECK(size == (converted ? RUV_WORKSPACE_BYTES_CONVERTED : RUV_WORKSPACE_BYTES_8000));
    workspace_.reset(new uint8_t[size]);  // new[] aligns far beyond RUV_WORKSPACE_ALIGNMENT
    if (workspaceFill) std::memset(workspace_.get(), *workspaceFill, size);
    Create();
  }

  bool exists() const { return workspace_ != nullptr; }
  bool valid() const { return valid_; }
  RuvDecoderHandle handle() const { return handle_; }
  const RuvDecoderConfig& config() const { return config_; }
  uint64_t frames() const { return frames_; }
  void AddFrames(uint64_t n) { frames_ += n; }

  // Destroys the decoder: the first call succeeds, a second is refused.
  void Destroy() {
    if (!workspace_) return;
    RUV_FUZZ_CHECK(RuvDecodeDestroy(handle_) == (valid_ ? RuvSuccess : RuvErrBadHandle));
    valid_ = false;
  }

  // A fresh decoder in the same workspace, over whatever it holds.
  void Create() {
    RuvDecoderHandle handle = nullptr;
    RUV_FUZZ_CHECK(RuvDecodeCreate(&handle, &config_, workspace_.get()) == RuvSuccess);
    RUV_FUZZ_CHECK(handle == reinterpret_cast<RuvDecoderHandle>(workspace_.get()));
    handle_ = handle;
    valid_ = true;
    frames_ = 0;
  }

  ~Decoder() {
    if (valid_) RuvDecodeDestroy(handle_);
  }

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

 private:
  // A refused creation leaves the workspace and the handle as they were.
  void CheckFailedCreate(uint32_t expected) {
    std::vector<uint8_t> workspace(RUV_WORKSPACE_BYTES_CONVERTED, 0x5C);
    RuvDecoderHandle handle = reinterpret_cast<RuvDecoderHandle>(&workspace);
    RUV_FUZZ_CHECK(RuvDecodeCreate(&handle, &config_, workspace.data()) == expected);
    RUV_FUZZ_CHECK(handle == reinterpret_cast<RuvDecoderHandle>(&workspace));
    RUV_FUZZ_CHECK(std::all_of(workspace.begin(), workspace.end(), [](uint8_t b) { return b == 0x5C; }));
  }

  RuvDecoderConfig config_;
  std::unique_ptr<uint8_t[]> workspace_;
  RuvDecoderHandle handle_ = nullptr;
  bool valid_ = false;
  uint64_t frames_ = 0;
};

struct BlockResult {
  uint32_t status = 0;
  uint32_t outputBytes = 0;
  uint32_t blockStatus = 0;
  std::vector<uint8_t> pcm;  // the outputBytes bytes of output

  bool operator==(const BlockResult&) const = default;
};

// What the host learns before the call: the block's type and frame count from
// RuvDBlockQuery, given the header's bytes (missing ones read as zeros, as the
// decoder reads them).
struct BlockHeader {
  uint32_t type = 0;
  uint32_t frames = 0;
};

inline BlockHeader QueryBlock(std::span<const uint8_t> block) {
  uint8_t head[2] = {0, 0};
  std::copy_n(block.begin(), std::min<size_t>(block.size(), 2), head);
  BlockHeader h;
  uint32_t durationMs = 0;
  RuvDBlockQuery(head, &h.type, &durationMs);
  RUV_FUZZ_CHECK(durationMs % 30 == 0 && durationMs <= 255 * 30);
  h.frames = durationMs / 30;
  return h;
}

// One RuvDecodeBlock call with every check a host relies on. `hooked` says
// whether the library currently has a user. `fill` is the byte the output
// area holds before the call, so that untouched bytes can be told apart.
inline BlockResult CheckedDecode(Decoder& decoder, std::span<const uint8_t> block, uint32_t silenceWanted,
                                 bool hooked, uint8_t fill) {
  constexpr size_t kGuard = 64;
  constexpr uint32_t kUnwritten = 0xDEADBEEF;
  const RuvDecoderConfig& config = decoder.config();
  const BlockHeader header = QueryBlock(block);
  const bool silence = header.type == RUV_BLOCK_TYPE_SILENT && silenceWanted == 1;

  // The area a host sizes from the query: N frames at most, or the silence.
  const uint32_t bound = std::max(header.frames * MaxFrameBytes(config.rateOption), silence ? SilenceBytes(config) : 0u);
  std::vector<uint8_t> area(kGuard + bound + kGuard, fill);
  uint8_t* output = area.data() + kGuard;

  // The input in an allocation of exactly its length: reading past it is caught.
  std::unique_ptr<uint8_t[]> input(new uint8_t[block.size()]);
  std::copy(block.begin(), block.end(), input.get());

  BlockResult r;
  r.outputBytes = kUnwritten;
  r.blockStatus = kUnwritten;
  r.status = RuvDecodeBlock(decoder.handle(), input.get(), static_cast<uint32_t>(block.size()), output,
                            &r.outputBytes, &r.blockStatus, silenceWanted);

  // The input is not modified.
  RUV_FUZZ_CHECK(std::equal(block.begin(), block.end(), input.get()));
  // Nothing outside the bound, ever.
  RUV_FUZZ_CHECK(std::all_of(area.begin(), area.begin() + kGuard, [&](uint8_t b) { return b == fill; }));
  RUV_FUZZ_CHECK(std::all_of(area.end() - kGuard, area.end(), [&](uint8_t b) { return b == fill; }));

  // Statuses in their test order: user count, handle, coding mode, block header.
  uint32_t expected = RuvSuccess;
  if (!hooked) {
    expected = RuvErrNotHooked;
  } else if (!decoder.valid()) {
    expected = RuvErrBadHandle;
  } else if (config.codingMode >= RUV_CODING_MODES) {
    expected = RuvErrBadCodingMode;
  } else if (header.type == RUV_BLOCK_TYPE_INVALID) {
    expected = RuvErrBadBlock;
  }
  RUV_FUZZ_CHECK(r.status == expected);

  if (r.status != RuvSuccess) {
    // A failed call writes nothing at all.
    RUV_FUZZ_CHECK(r.outputBytes == kUnwritten && r.blockStatus == kUnwritten);
    RUV_FUZZ_CHECK(std::all_of(area.begin(), area.end(), [&](uint8_t b) { return b == fill; }));
    r.outputBytes = 0;
    r.blockStatus = 0;
    return r;
  }

  RUV_FUZZ_CHECK(r.outputBytes <= bound);
  const bool eightBit = (config.flags & RUV_FLAG_8BIT) != 0;
  size_t scratchEnd = r.outputBytes;  // past this, nothing may change
  if (header.type == RUV_BLOCK_TYPE_END) {
    RUV_FUZZ_CHECK(r.blockStatus == RUV_BLOCK_END && r.outputBytes == 0);
  } else if (silence) {
    RUV_FUZZ_CHECK(r.blockStatus == RUV_BLOCK_SILENCE && r.outputBytes == SilenceBytes(config));
    const uint8_t quiet = eightBit ? 0x80 : 0x00;
    RUV_FUZZ_CHECK(std::all_of(output, output + r.outputBytes, [&](uint8_t b) { return b == quiet; }));
  } else {
    RUV_FUZZ_CHECK(r.blockStatus == RUV_BLOCK_DECODED);
    // Exactly the samples the frames give at this point of the decoder's life.
    const uint64_t before = SamplesAfterFrames(config.rateOption, decoder.frames());
    const uint64_t after = SamplesAfterFrames(config.rateOption, decoder.frames() + header.frames);
    RUV_FUZZ_CHECK(r.outputBytes == (after - before) * (eightBit ? 1 : 2));
    if (eightBit && header.frames > 0) {
      // The last frame was written in its 16-bit form before it was narrowed.
      scratchEnd += after - SamplesAfterFrames(config.rateOption, decoder.frames() + header.frames - 1);
    }
    decoder.AddFrames(header.frames);
  }
  RUV_FUZZ_CHECK(scratchEnd <= bound);
  RUV_FUZZ_CHECK(std::all_of(output + scratchEnd, output + bound, [&](uint8_t b) { return b == fill; }));
  r.pcm.assign(output, output + r.outputBytes);
  return r;
}

// Keeps an input cheap to run: decoding frames takes nearly all of a target's
// time (the resampler of the converted rates most of it), so an input
// decodes at most a budget of frames. A block past the budget ends the input,
// except that one block per input may be as long as its header says (up to
// 255 frames, the edge of the output bound) when the input asks; a counted
// block that would overrun the budget otherwise has its count cut to what
// is left, as a host may pass any count it likes.
class FrameBudget {
 public:
  explicit FrameBudget(uint32_t frames) : left_(frames) {}

  // The block to decode in place of `block` (in `scratch` when its count was
  // cut), or nullopt to end the input. `silence`: it will be replaced by
  // silence, which costs nothing; `long`: the input asks for its long block.
  std::optional<std::span<const uint8_t>> Admit(std::span<const uint8_t> block, bool silence, bool longAsked,
                                                std::vector<uint8_t>& scratch) {
    const BlockHeader header = QueryBlock(block);
    const uint32_t frames = silence ? 0 : header.frames;
    if (frames > left_) {
      if (longAsked && !longUsed_) {
        longUsed_ = true;
        return block;
      }
      if (header.type != RUV_BLOCK_TYPE_COUNTED || block.size() < 2) return std::nullopt;
      scratch.assign(block.begin(), block.end());
      scratch[1] = static_cast<uint8_t>(left_);
      left_ = 0;
      return std::span<const uint8_t>(scratch);
    }
    left_ -= frames;
    return block;
  }

 private:
  uint32_t left_;
  bool longUsed_ = false;
};

// Holds one user of the library for the duration of an input.
struct HookedScope {
  HookedScope() { RUV_FUZZ_CHECK(RuvDecodeHook() == RuvSuccess); }
  ~HookedScope() { RuvDecodeUnhook(); }
  HookedScope(const HookedScope&) = delete;
  HookedScope& operator=(const HookedScope&) = delete;
};

}  // namespace ruv::fuzz
