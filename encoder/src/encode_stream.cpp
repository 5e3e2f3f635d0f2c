// A whole signal into a stream: frames grouped into blocks of eight, a counted
// block for the rest, silent blocks for quiet stretches when asked.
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

double FrameLevelDbfs(std::span<const int16_t> frame) {
  double energy = 0.0;
  for (int16_t x : frame) energy += static_cast<double>(x) * x;
  const double rms = std::sqrt(energy / static_cast<double>(kFrame));
  return rms > 0.0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
}

// Every frame of the stretch [first, first + count) lies below the silence level.
bool IsQuietStretch(std::span<const int16_t> padded, size_t first, size_t count) {
  for (size_t f = first; f < first + count; ++f) {
    if (FrameLevelDbfs(padded.subspan(f * kFrame, kFrame)) >= kSilenceLevelDbfs) return false;
  }
  return true;
}

void Append(std::vector<uint8_t>& bytes, std::span<const uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

}  // namespace

Status Encode(std::span<const int16_t> pcm, const EncoderOptions& options, EncodedStream& out) {
  if (Status status = CheckOptions(options); !status.ok()) return status;

  EncodedStream result;
  result.codingMode = options.codingMode;
  result.frames = static_cast<uint32_t>((pcm.size() + kFrame - 1) / kFrame);
  // The signal padded with zeros to whole frames and one lookahead beyond.
  std::vector<int16_t> padded(result.frames * kFrame + kLookaheadSamples, 0);
  std::copy(pcm.begin(), pcm.end(), padded.begin());
  result.reconstruction.assign(result.frames * kFrame, 0);

  const auto header = stream::MakeStreamHeader(stream::TaggedExtraFields(options.codingMode));
  Append(result.bytes, header);

  Encoder encoder(options);
  std::vector<stream::FrameCodes> codes;
  for (size_t first = 0; first < result.frames; first += kBlockFrames) {
    const size_t count = std::min(kBlockFrames, result.frames - first);
    const bool silent = options.vad && count == kBlockFrames && IsQuietStretch(padded, first, count);
    std::optional<Encoder> beforeBlock;
    if (silent) beforeBlock = encoder;
    codes.clear();
    for (size_t f = first; f < first + count; ++f) {
      const std::span<const int16_t> all(padded);
      EncodedFrame frame = encoder.EncodeFrame(all.subspan(f * kFrame).first<kFrameSamples>(),
                                               all.subspan((f + 1) * kFrame, kLookaheadSamples));
      codes.push_back(frame.codes);
      result.frameBits += stream::FrameBitCount(options.codingMode, frame.codes);
      result.fixedSubframes += frame.fixedSubframes;
      if (!silent) std::copy(frame.reconstruction.begin(), frame.reconstruction.end(), result.reconstruction.begin() + static_cast<ptrdiff_t>(f * kFrame));
    }
    // A player that replaces a silent block by silence keeps its state from
    // before the block; the encoder follows that player.
    if (silent) {
      encoder.RewindDecoderTo(*beforeBlock);
      ++result.silentBlocks;
    }
    const stream::BlockKind kind = silent ? stream::BlockKind::kSilent
                                   : count == kBlockFrames ? stream::BlockKind::kEightFrames
                                                           : stream::BlockKind::kCounted;
    result.blockOffsets.push_back(result.bytes.size());
    Append(result.bytes, stream::MakeBlock(kind, options.codingMode, codes));
  }
  result.blockOffsets.push_back(result.bytes.size());
  result.bytes.push_back(stream::kEndOfStreamByte);
  out = std::move(result);
  return {};
}

}  // namespace ruv::encoder
