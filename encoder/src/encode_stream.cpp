// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// A whole signal into a stream: frames grouped into blocks of eight, a counted
// block for the rest, silent blocks for quiet stretches when asked. A silent
// block carries its eight frames like a block of eight: hosts find where
// blocks end from the frames, whatever they play.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ruv_encoder/encoder.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::encoder {
namespace {

constexpr size_t kFrame = kFrameSamples;
constexpr size_t kBlockFrames = stream::kFramesPerBlock;

// Every one of the first `frames` frames of `samples` lies below the silence level.
bool IsQuietStretch(std::span<const int16_t> samples, size_t frames) {
  for (size_t f = 0; f < frames; ++f) {
    if (FrameLevelDbfs(samples.subspan(f * kFrame, kFrame)) >= kSilenceLevelDbfs) return false;
  }
  return true;
}

void Append(std::vector<uint8_t>& bytes, std::span<const uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

}  // namespace

StreamEncoder::StreamEncoder(const EncoderOptions& options) : options_(options), encoder_(options) {}

void StreamEncoder::WriteHeaderOnce(EncodedStream& out) {
  if (headerWritten_) return;
  out.codingMode = options_.codingMode;
  Append(out.bytes, stream::MakeStreamHeader(stream::TaggedExtraFields(options_.codingMode)));
  headerWritten_ = true;
}

void StreamEncoder::Write(std::span<const int16_t> pcm, EncodedStream& out) {
  WriteHeaderOnce(out);
  pending_.insert(pending_.end(), pcm.begin(), pcm.end());
  // A block is complete once its eight frames and the lookahead after them are in.
  constexpr size_t kBlockSamples = kBlockFrames * kFrame;
  size_t coded = 0;
  while (pending_.size() - coded >= kBlockSamples + kLookaheadSamples) {
    EncodeBlock(std::span<const int16_t>(pending_).subspan(coded), kBlockFrames, out);
    coded += kBlockSamples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(coded));
}

void StreamEncoder::Finish(EncodedStream& out) {
  WriteHeaderOnce(out);
  // The rest padded with zeros to whole frames and one lookahead beyond.
  const size_t frames = (pending_.size() + kFrame - 1) / kFrame;
  pending_.resize(frames * kFrame + kLookaheadSamples, 0);
  for (size_t first = 0; first < frames; first += kBlockFrames) {
    EncodeBlock(std::span<const int16_t>(pending_).subspan(first * kFrame), std::min(kBlockFrames, frames - first), out);
  }
  pending_.clear();
  out.blockOffsets.push_back(out.bytes.size());
  out.bytes.push_back(stream::kEndOfStreamByte);
}

void StreamEncoder::EncodeBlock(std::span<const int16_t> samples, size_t frames, EncodedStream& out) {
  const bool silent = options_.vad && frames == kBlockFrames && IsQuietStretch(samples, frames);
  std::optional<Encoder> beforeBlock;
  if (silent) beforeBlock = encoder_;
  std::vector<stream::FrameCodes> codes;
  for (size_t f = 0; f < frames; ++f) {
    const EncodedFrame frame = encoder_.EncodeFrame(samples.subspan(f * kFrame).first<kFrameSamples>(),
                                                    samples.subspan((f + 1) * kFrame, kLookaheadSamples),
                                                    silent ? FrameUse::kSilentBlock : FrameUse::kSpeech);
    codes.push_back(frame.codes);
    out.frameBits += stream::FrameBitCount(CodingModeOf(options_.codingMode), frame.codes);
    out.fixedSubframes += frame.fixedSubframes;
    out.fixedSubframesLeftOut += frame.fixedSubframesLeftOut;
    // A player that replaces a silent block by silence plays zeros.
    if (silent) {
      out.reconstruction.insert(out.reconstruction.end(), kFrame, 0);
    } else {
      out.reconstruction.insert(out.reconstruction.end(), frame.reconstruction.begin(), frame.reconstruction.end());
    }
  }
  out.frames += static_cast<uint32_t>(frames);
  // A player that replaces a silent block by silence keeps its state from
  // before the block; the encoder follows that player.
  if (silent) {
    encoder_.RewindDecoderTo(*beforeBlock);
    ++out.silentBlocks;
  }
  const stream::BlockKind kind = silent                   ? stream::BlockKind::kSilent
                                 : frames == kBlockFrames ? stream::BlockKind::kEightFrames
                                                          : stream::BlockKind::kCounted;
  out.blockOffsets.push_back(out.bytes.size());
  Append(out.bytes, stream::MakeBlock(kind, CodingModeOf(options_.codingMode), codes));
}

Status Encode(std::span<const int16_t> pcm, const EncoderOptions& options, EncodedStream& out) {
  if (Status status = CheckOptions(options); !status.ok()) return status;
  EncodedStream result;
  StreamEncoder encoder(options);
  encoder.Write(pcm, result);
  encoder.Finish(result);
  out = std::move(result);
  return {};
}

}  // namespace ruv::encoder
