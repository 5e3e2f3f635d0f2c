// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The decoder library seen from the tool: one decoder per stream, fed block by
// block through the C interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ruv.h"
#include "ruv_postfilter.h"
#include "ruv_stream/stream_reader.h"
#include "status.h"

namespace ruv::cli {

// Registers the tool as a user of the library for its lifetime. Hook and
// unhook must not overlap with other library calls: hold one of these in the
// main thread around all decoding threads.
class LibraryUse {
 public:
  LibraryUse() { RuvDecodeHook(); }
  ~LibraryUse() { static_cast<void>(RuvDecodeUnhook()); }
  LibraryUse(const LibraryUse&) = delete;
  LibraryUse& operator=(const LibraryUse&) = delete;
};

struct OutputSettings {
  uint32_t sampleRate = 8000;  // 8000, 11025 or 22050
  uint32_t bitsPerSample = 16; // 16 or 8
  bool enhance = false;        // the listener's postfilter at 8000 Hz, then the rate and width
};

// The library's rate option for an output rate; RUV_RATE_8000 for anything else.
[[nodiscard]] uint32_t RateOptionFor(uint32_t sampleRate);

class BlockDecoder {
 public:
  // `name` is the stream's name in messages.
  [[nodiscard]] static Result<BlockDecoder> Create(uint32_t codingMode, const OutputSettings& output,
                                                   std::string name);

  BlockDecoder(BlockDecoder&& other) noexcept;
  BlockDecoder& operator=(BlockDecoder&&) = delete;
  BlockDecoder(const BlockDecoder&) = delete;
  ~BlockDecoder();

  // Decodes `block`, found in `stream` by the stream reader, into `pcm`
  // (replacing its content). A silent block becomes silence when
  // `silenceWanted`; if it is also cut short it yields nothing. A block that
  // is cut short, or longer than the decoder takes in one call, is fed as
  // counted blocks of its complete frames, so that every frame decodes from
  // its own bits. The end-of-stream block yields nothing.
  [[nodiscard]] Status Decode(std::span<const uint8_t> stream, const stream::BlockInfo& block, bool silenceWanted,
                              std::vector<uint8_t>& pcm);

 private:
  BlockDecoder(std::vector<uint64_t> workspace, RuvDecoderHandle handle, uint32_t codingMode, uint32_t maxFrameBytes,
               std::string name)
      : workspace_(std::move(workspace)), handle_(handle), codingMode_(codingMode), maxFrameBytes_(maxFrameBytes),
        name_(std::move(name)) {}

  // Runs the library's 16-bit 8000 Hz output in `area_` (`bytes` of it)
  // through the postfilter into `pcm`.
  void Postfilter(uint32_t bytes, std::vector<uint8_t>& pcm);

  [[nodiscard]] Status DecodeBytes(std::span<const uint8_t> bytes, uint32_t frames, bool silenceWanted,
                                   size_t streamOffset, std::vector<uint8_t>& pcm);

  std::vector<uint64_t> workspace_;  // 8-byte aligned; its heap block never moves
  RuvDecoderHandle handle_ = nullptr;
  uint32_t codingMode_ = 0;
  uint32_t maxFrameBytes_ = RUV_MAX_FRAME_BYTES_8000;
  std::string name_;
  std::vector<uint8_t> area_;        // the library's output area for one call
  std::vector<uint64_t> postfilterWorkspace_;  // with --enhance; its heap block never moves
  RuvPostfilterHandle postfilter_ = nullptr;
  OutputSettings output_;
};

// The complete frames of `block` packed again as counted blocks of at most
// eight frames each, every one short enough for a single decoder call.
[[nodiscard]] std::vector<std::vector<uint8_t>> RepackFrames(std::span<const uint8_t> stream,
                                                             const stream::BlockInfo& block, uint32_t codingMode);

}  // namespace ruv::cli
