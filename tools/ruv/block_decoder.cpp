// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "block_decoder.h"

#include <algorithm>
#include <array>

#include "messages.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::cli {
namespace {

// Frames per repacked counted block: eight frames fit in one decoder call in
// every coding mode (at most 16 + 8 * 198 bits).
constexpr uint32_t kRepackFrames = 8;

// Reads count bits, most significant first: from byte 0xFA, bit 4 and count 4 give 0xA. At most 32
// fit the result, and nothing checks the range, so the bits must lie inside the stream.
uint32_t BitsAt(std::span<const uint8_t> stream, uint64_t bit, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i, ++bit) {
    value = (value << 1) | ((stream[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1u);
  }
  return value;
}

Status LibraryFailure(const std::string& name, uint32_t status, size_t offset) {
  return Status::Fail(ExitCode::kBadInput,
                      Located(name, offset, "the decoder refused the block with status " + std::to_string(status) +
                                                "; please report this as a bug"));
}

}  // namespace

uint32_t RateOptionFor(uint32_t sampleRate) {
  if (sampleRate == 22050) return RUV_RATE_22050;
  if (sampleRate == 11025) return RUV_RATE_11025;
  return RUV_RATE_8000;
}

Result<BlockDecoder> BlockDecoder::Create(uint32_t codingMode, const OutputSettings& output, std::string name) {
  // With the postfilter the library decodes at 8000 Hz, 16-bit, and the
  // postfilter converts to the output's rate and width with the same stages.
  RuvDecoderConfig config{};
  config.rateOption = output.enhance ? RUV_RATE_8000 : RateOptionFor(output.sampleRate);
  // 8-bit output is asked of the library only without the postfilter, because Postfilter reads
  // area_ as 16-bit samples.
  config.flags = output.bitsPerSample == 8 && !output.enhance ? RUV_FLAG_8BIT : 0u;
  config.version = 1;
  config.codingMode = codingMode;
  uint32_t bytes = 0;
  if (const uint32_t status = RuvDecodeWorkSpaceNeeded(&bytes, &config); status != RuvSuccess) {
    return Status::Fail(ExitCode::kUsage, "ruv: the decoder refused the output settings (status " +
                                              std::to_string(status) + ")");
  }
  // Whole 64-bit words keep the workspace aligned for them; the size rounds up, so 9 bytes take 2
  // words.
  std::vector<uint64_t> workspace((bytes + 7) / 8);
  RuvDecoderHandle handle = nullptr;
  if (const uint32_t status = RuvDecodeCreate(&handle, &config, workspace.data()); status != RuvSuccess) {
    return Status::Fail(ExitCode::kUsage, "ruv: the decoder could not be created (status " +
                                              std::to_string(status) + ")");
  }
  // Follows the library's rate, not the final one: with the postfilter, area_ holds 8000 Hz
  // frames.
  uint32_t maxFrameBytes = RUV_MAX_FRAME_BYTES_8000;
  if (config.rateOption == RUV_RATE_22050) maxFrameBytes = RUV_MAX_FRAME_BYTES_22050;
  if (config.rateOption == RUV_RATE_11025) maxFrameBytes = RUV_MAX_FRAME_BYTES_11025;
  // From here the object owns the handle, so the failure return below also destroys it.
  BlockDecoder decoder(std::move(workspace), handle, codingMode, maxFrameBytes, std::move(name));
  decoder.output_ = output;
  if (output.enhance) {
    const RuvPostfilterConfig postfilter{RateOptionFor(output.sampleRate), output.bitsPerSample == 8 ? 1u : 0u};
    decoder.postfilterWorkspace_.resize((RuvPostfilterWorkSpaceNeeded(&postfilter) + 7) / 8);
    decoder.postfilter_ = RuvPostfilterCreate(decoder.postfilterWorkspace_.data(), &postfilter);
    if (decoder.postfilter_ == nullptr) {
      return Status::Fail(ExitCode::kUsage, "ruv: the postfilter refused the output settings");
    }
  }
  return decoder;
}

// Moving a vector keeps its heap buffer, so addresses into the two workspaces stay valid. The
// source's handle must become null, or both destructors would destroy the same decoder.
BlockDecoder::BlockDecoder(BlockDecoder&& other) noexcept
    : workspace_(std::move(other.workspace_)), handle_(other.handle_), codingMode_(other.codingMode_),
      maxFrameBytes_(other.maxFrameBytes_), name_(std::move(other.name_)), area_(std::move(other.area_)),
      postfilterWorkspace_(std::move(other.postfilterWorkspace_)), postfilter_(other.postfilter_),
      output_(other.output_) {
  other.handle_ = nullptr;
  other.postfilter_ = nullptr;
}

// The body runs before the members are destroyed, so workspace_ still exists during the call. The
// postfilter gets no call of its own; its storage goes with its vector.
BlockDecoder::~BlockDecoder() {
  if (handle_ != nullptr) static_cast<void>(RuvDecodeDestroy(handle_));
}

// Makes one library call and appends its output to pcm without clearing it, so the parts of a
// repacked block add up. area_ is scratch space, overwritten by each call.
Status BlockDecoder::DecodeBytes(std::span<const uint8_t> bytes, uint32_t frames, bool silenceWanted,
                                 size_t streamOffset, std::vector<uint8_t>& pcm) {
  // The output area follows the library's bound: the block's frames at the
  // largest per-frame size of the output rate, or the silence of a block.
  area_.resize(std::max<size_t>(size_t{frames} * maxFrameBytes_, RUV_MAX_SILENCE_BYTES));
  uint32_t outputBytes = 0;
  uint32_t blockStatus = 0;
  const uint32_t status = RuvDecodeBlock(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), area_.data(),
                                         &outputBytes, &blockStatus, silenceWanted ? 1u : 0u);
  if (status != RuvSuccess) return LibraryFailure(name_, status, streamOffset);
  // Keeps the copies below inside area_ whatever size is reported.
  outputBytes = static_cast<uint32_t>(std::min<size_t>(outputBytes, area_.size()));
  if (postfilter_ != nullptr && blockStatus == RUV_BLOCK_SILENCE) {
    // Silence stays digital silence at the output rate, as the library writes
    // it, and leaves the postfilter untouched, as it leaves the decoder.
    const size_t samples = outputBytes / 2 * output_.sampleRate / RUV_CODED_SAMPLE_RATE;
    // Silence is 0x80 in unsigned 8-bit PCM and 0 in 16-bit, which needs two bytes a sample.
    pcm.insert(pcm.end(), output_.bitsPerSample == 8 ? samples : 2 * samples,
               output_.bitsPerSample == 8 ? uint8_t{0x80} : uint8_t{0});
  } else if (postfilter_ != nullptr) {
    Postfilter(outputBytes, pcm);
  } else {
    pcm.insert(pcm.end(), area_.begin(), area_.begin() + outputBytes);
  }
  return Status::Ok();
}

// Takes the decoded bytes from area_, one frame at a time in order, and appends the converted
// frames to pcm; a tail shorter than a frame would be left out.
void BlockDecoder::Postfilter(uint32_t bytes, std::vector<uint8_t>& pcm) {
  // The library writes whole frames (and silence of whole frames) at 8000 Hz.
  std::array<int16_t, RUV_POSTFILTER_FRAME_SAMPLES> frame{};
  std::array<uint8_t, RUV_MAX_FRAME_BYTES_22050> converted{};
  for (uint32_t at = 0; at + 2 * frame.size() <= bytes; at += 2 * frame.size()) {
    for (size_t n = 0; n < frame.size(); ++n) {
      frame[n] = static_cast<int16_t>(area_[at + 2 * n] | (area_[at + 2 * n + 1] << 8));
    }
    const uint32_t written = RuvPostfilterFrameOutput(postfilter_, frame.data(), converted.data());
    pcm.insert(pcm.end(), converted.begin(), converted.begin() + written);
  }
}

// Picks the route for a block: no output for an end-of-stream or invalid one, one library call for
// a whole one, repacked parts for one that is cut short or larger than the library's input limit.
Status BlockDecoder::Decode(std::span<const uint8_t> stream, const stream::BlockInfo& block, bool silenceWanted,
                            std::vector<uint8_t>& pcm) {
  pcm.clear();
  const stream::BlockClass kind = stream::ClassOfBlockType(block.type);
  if (kind == stream::BlockClass::kEndOfStream || kind == stream::BlockClass::kInvalid) return Status::Ok();
  const bool whole = !block.truncated && block.bytes <= stream::kDecoderInputBytes;
  const std::span<const uint8_t> bytes = stream.subspan(block.offset, block.bytes);
  // Silent blocks come out as silence only on request; otherwise they fall through and their
  // frames are decoded like the others. With silence requested, a truncated one gives no output.
  if (kind == stream::BlockClass::kSilent && silenceWanted) {
    if (block.truncated) return Status::Ok();
    return DecodeBytes(bytes, block.frames, true, block.offset, pcm);
  }
  if (whole) return DecodeBytes(bytes, block.frames, false, block.offset, pcm);
  for (const std::vector<uint8_t>& part : RepackFrames(stream, block, codingMode_)) {
    // part[1] is the frame count that RepackFrames writes as the second byte. On failure pcm keeps
    // the output of the earlier parts.
    if (Status status = DecodeBytes(part, part[1], false, block.offset, pcm); !status.ok()) return status;
  }
  return Status::Ok();
}

// Frames are packed by bits and need not start on a byte, so their bits are copied behind a new
// header. 19 complete frames become parts of 8, 8 and 3; none gives an empty list, and Decode then
// succeeds with empty pcm.
std::vector<std::vector<uint8_t>> RepackFrames(std::span<const uint8_t> stream, const stream::BlockInfo& block,
                                               uint32_t codingMode) {
  std::vector<std::vector<uint8_t>> parts;
  uint64_t bit = uint64_t{block.offset} * 8 + block.headerBits;
  for (uint32_t first = 0; first < block.completeFrames; first += kRepackFrames) {
    const uint32_t count = std::min(kRepackFrames, block.completeFrames - first);
    stream::BitWriter writer;
    writer.Write(0xFA, 8);  // counted block code word
    writer.Write(count, 8);
    for (uint32_t f = 0; f < count; ++f) {
      // The reader found every one of these frames complete, so its length is known.
      const uint32_t frameBits = stream::FrameBitsAt(stream, bit, codingMode).value_or(0);
      for (uint32_t done = 0; done < frameBits;) {
        // A 198-bit frame goes over as twelve writes of 16 bits and one of 6.
        const uint32_t take = std::min(16u, frameBits - done);
        writer.Write(BitsAt(stream, bit + done, take), take);
        done += take;
      }
      bit += frameBits;
    }
    // The next part starts with its own header, so this one must end on a whole byte.
    writer.PadToByte();
    parts.push_back(writer.TakeBytes());
  }
  return parts;
}

}  // namespace ruv::cli
