// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv's speech encoder: 8000 Hz 16-bit speech into coded streams of coding
// mode 0, 1 or 2, by analysis by synthesis on the decoder's own fixed-point
// stages, so that its reconstruction is exactly what a decoder plays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ruv_stream/frame_codes.h"

namespace ruv::encoder {

inline constexpr int kSampleRate = 8000;
inline constexpr int kFrameSamples = 240;      // 30 ms
inline constexpr int kLookaheadSamples = 120;  // the spectral analysis looks this far ahead

struct EncoderOptions {
  uint32_t codingMode = 1;  // 0: both fixed codebooks, 1: codebook B only, 2: per-subframe choice
  // Coding mode 2 only, 0..10: how readily a subframe gets its fixed-codebook
  // contribution (28 bits). A subframe keeps it when its benefit (the
  // weighted error it removes, absolute and relative, in dB) reaches
  // FixedCodebookThresholdDb(quality).
  int quality = 5;
  // Coding mode 2 only: when nonzero, the frames' average bit rate to aim at
  // (kMinTargetBitRate..kMaxTargetBitRate); the threshold then follows the
  // bits spent instead of the quality.
  double targetBitRate = 0.0;
  // Write eight-frame stretches whose every frame is quieter than
  // kSilenceLevelDbfs as silent blocks, which a player may replace by silence.
  bool vad = false;
  // 0..kMaxComplexity: how widely the encoder searches. Lower settings trade
  // listening quality for speed (SearchEffortOf says what each one does);
  // every setting writes a stream of the same coding mode and bit rate.
  int complexity = 10;
};

inline constexpr int kMaxComplexity = 10;

// Frame level (RMS in dB relative to full scale, 32768)
// below which --vad treats a frame as silent.
inline constexpr double kSilenceLevelDbfs = -60.0;

// RMS level of a frame in dB relative to full scale (32768); -200 for digital silence.
double FrameLevelDbfs(std::span<const int16_t> frame);

// Result of an operation that can fail; the message names the cause and a fix.
struct [[nodiscard]] Status {
  // kInterrupted: the input gave way to a signal (Ctrl-C) before it ended;
  // kNotAudio: bad input in no audio format the reader knows (the caller
  // may say how to give headerless PCM).
  enum class Cause { kOptions, kIo, kBadInput, kNotAudio, kInterrupted };
  std::string error;  // empty on success
  Cause cause = Cause::kOptions;
  bool ok() const { return error.empty(); }
};

Status CheckOptions(const EncoderOptions& options);

// Mode 2's threshold on the benefit of the fixed codebooks in a subframe:
// 15 dB at quality 0 (about 4100 bit/s on speech), 5 dB lower per step, -10 dB
// at the default 5 (about 6000 bit/s) and -35 dB at 10 (nearly every subframe).
double FixedCodebookThresholdDb(int quality);

// Frame bit rates that coding mode 2 can reach: no subframe with fixed
// codebooks (86 bits a frame) to all four (198 bits).
inline constexpr double kMinTargetBitRate = 86.0 / 0.03;
inline constexpr double kMaxTargetBitRate = 198.0 / 0.03;

struct EncodedFrame {
  stream::FrameCodes codes;
  std::array<int16_t, kFrameSamples> reconstruction{};  // what the decoder plays for this frame
  uint32_t fixedSubframes = 0;                          // subframes with a fixed contribution
  uint32_t fixedSubframesLeftOut = 0;                   // FrameUse::kSilentBlock: those the threshold would have kept
};

// What a frame is coded for. The frames of a silent block are in the stream
// like any others, but a player may replace them by silence: in coding mode 2
// they are coded as cheaply as the format allows (no fixed codebooks, 86 bits),
// and they neither spend nor save the bits of a target bit rate. Modes 0 and
// 1 have frames of one size, which such frames keep.
enum class FrameUse { kSpeech, kSilentBlock };

// Encodes frame after frame, keeping the decoder's state alongside.
class Encoder {
 public:
  explicit Encoder(const EncoderOptions& options);  // options must pass CheckOptions
  Encoder(const Encoder& other);
  Encoder& operator=(const Encoder& other);
  Encoder(Encoder&&) noexcept;
  Encoder& operator=(Encoder&&) noexcept;
  ~Encoder();

  // Codes the next frame. `lookahead` holds the samples that follow it, up to
  // kLookaheadSamples (fewer at the end of the input; the rest count as zero).
  EncodedFrame EncodeFrame(std::span<const int16_t, kFrameSamples> frame, std::span<const int16_t> lookahead,
                           FrameUse use = FrameUse::kSpeech);

  // Takes the decoder-side state of `earlier` (a copy made before some frames):
  // a player that replaces those frames by silence is left in that state.
  void RewindDecoderTo(const Encoder& earlier);

  const EncoderOptions& Options() const { return options_; }

 private:
  struct State;
  // Mode 2's threshold in dB for the next frame.
  double FixedCodebookThreshold();
  EncoderOptions options_;
  std::unique_ptr<State> state_;
};

// A whole coded stream: the tagged header, blocks of eight frames, a counted
// block for the rest, the end-of-stream block.
struct EncodedStream {
  uint32_t codingMode = 1;
  std::vector<uint8_t> bytes;
  std::vector<size_t> blockOffsets;     // byte offset of every block, the end-of-stream block last
  std::vector<int16_t> reconstruction;  // frames * 240 samples, as a decoder plays them with
                                        // silent blocks replaced by silence
  uint32_t frames = 0;
  uint64_t frameBits = 0;  // bits of the frames alone, without block and stream headers
  uint32_t fixedSubframes = 0;
  uint32_t silentBlocks = 0;
  // Coding mode 2: subframes of silent blocks coded without the fixed
  // codebooks that speech there would have had, RUV_FRAME_BITS_MODE2_FIXED
  // (28) bits each: what --vad saves at a fixed quality. Modes 0 and 1
  // save nothing.
  uint32_t fixedSubframesLeftOut = 0;

  double Seconds() const { return frames * 0.03; }
  // Bits of the whole stream per second of speech.
  double BitRate() const { return Seconds() > 0 ? static_cast<double>(bytes.size()) * 8.0 / Seconds() : 0.0; }
  // Bits of the frames alone per second of speech.
  double FrameBitRate() const { return Seconds() > 0 ? static_cast<double>(frameBits) / Seconds() : 0.0; }
};

// Encodes a signal that arrives in pieces, a block at a time: the stream
// header first, then every block of eight frames as soon as its samples and
// the lookahead after them are in, the rest and the end-of-stream block at
// Finish. Everything is appended to the EncodedStream passed in; a caller that
// sends the bytes on may clear `bytes`, `blockOffsets` and `reconstruction`
// between calls (offsets count from the start of `bytes` as it then stands).
class StreamEncoder {
 public:
  explicit StreamEncoder(const EncoderOptions& options);  // options must pass CheckOptions

  // Takes more samples (8000 Hz mono) and appends what they complete.
  void Write(std::span<const int16_t> pcm, EncodedStream& out);
  // Codes what is left, padded with zeros to whole frames, and ends the stream;
  // call it once, after the last Write.
  void Finish(EncodedStream& out);

 private:
  // Codes the first `frames` (up to eight) frames of `samples`, which reach
  // a lookahead beyond them, as one block.
  void EncodeBlock(std::span<const int16_t> samples, size_t frames, EncodedStream& out);
  void WriteHeaderOnce(EncodedStream& out);

  EncoderOptions options_;
  Encoder encoder_;
  std::vector<int16_t> pending_;  // samples not coded yet
  bool headerWritten_ = false;
};

// Encodes `pcm` (8000 Hz mono), padded with zeros to whole frames.
Status Encode(std::span<const int16_t> pcm, const EncoderOptions& options, EncodedStream& out);

}  // namespace ruv::encoder
