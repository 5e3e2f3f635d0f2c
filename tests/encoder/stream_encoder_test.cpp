// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Encoding a signal that arrives in pieces gives the stream that encoding it
// whole gives, whatever the pieces, also when the caller drains the bytes.
#include <gtest/gtest.h>

#include <random>

#include "library_decode.h"

namespace ruv::encoder::testing {
namespace {

TEST(StreamEncoder, PiecesGiveTheWholeSignalsStream) {
  const std::optional<std::vector<int16_t>> clip = LoadSample("front_center.wav");
  if (!clip) GTEST_SKIP() << "samples/front_center.wav is missing";
  // Speech, a pause long enough for a silent block, and a tail that is no
  // whole number of frames.
  std::vector<int16_t> signal = *clip;
  signal.insert(signal.end(), 4000, 0);
  signal.insert(signal.end(), clip->begin(), clip->begin() + 1000);
  const EncoderOptions options{.codingMode = 2, .vad = true};
  EncodedStream whole;
  ASSERT_TRUE(Encode(signal, options, whole).ok());
  ASSERT_GE(whole.silentBlocks, 1u);

  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> pieceSize(0, 300);
  StreamEncoder encoder(options);
  EncodedStream drained;
  std::vector<uint8_t> bytes;
  std::vector<size_t> offsets;
  std::vector<int16_t> reconstruction;
  auto drain = [&] {
    for (size_t offset : drained.blockOffsets) offsets.push_back(bytes.size() + offset);
    bytes.insert(bytes.end(), drained.bytes.begin(), drained.bytes.end());
    reconstruction.insert(reconstruction.end(), drained.reconstruction.begin(), drained.reconstruction.end());
    drained.bytes.clear();
    drained.blockOffsets.clear();
    drained.reconstruction.clear();
  };
  for (size_t at = 0; at < signal.size();) {
    const size_t n = std::min(pieceSize(random), signal.size() - at);
    encoder.Write(std::span(signal).subspan(at, n), drained);
    drain();
    at += n;
  }
  encoder.Finish(drained);
  drain();

  EXPECT_EQ(bytes, whole.bytes);
  EXPECT_EQ(offsets, whole.blockOffsets);
  EXPECT_EQ(reconstruction, whole.reconstruction);
  EXPECT_EQ(drained.frames, whole.frames);
  EXPECT_EQ(drained.frameBits, whole.frameBits);
  EXPECT_EQ(drained.silentBlocks, whole.silentBlocks);
}

}  // namespace
}  // namespace ruv::encoder::testing
