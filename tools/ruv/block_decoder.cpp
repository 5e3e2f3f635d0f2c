#include "block_decoder.h"

#include <algorithm>

#include "messages.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::cli {
namespace {

// Frames per repacked counted block: eight frames fit in one decoder call in
// every coding mode (at most 16 + 8 * 198 bits).
constexpr uint32_t kRepackFrames = 8;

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
  RuvDecoderConfig config{};
  config.rateOption = RateOptionFor(output.sampleRate);
  config.flags = output.bitsPerSample == 8 ? RUV_FLAG_8BIT : 0u;
  config.version = 1;
  config.codingMode = codingMode;
  uint32_t bytes = 0;
  if (const uint32_t status = RuvDecodeWorkSpaceNeeded(&bytes, &config); status != RuvSuccess) {
    return Status::Fail(ExitCode::kUsage, "ruv: the decoder refused the output settings (status " +
                                              std::to_string(status) + ")");
  }
  std::vector<uint64_t> workspace((bytes + 7) / 8);
  RuvDecoderHandle handle = nullptr;
  if (const uint32_t status = RuvDecodeCreate(&handle, &config, workspace.data()); status != RuvSuccess) {
    return Status::Fail(ExitCode::kUsage, "ruv: the decoder could not be created (status " +
                                              std::to_string(status) + ")");
  }
  uint32_t maxFrameBytes = RUV_MAX_FRAME_BYTES_8000;
  if (config.rateOption == RUV_RATE_22050) maxFrameBytes = RUV_MAX_FRAME_BYTES_22050;
  if (config.rateOption == RUV_RATE_11025) maxFrameBytes = RUV_MAX_FRAME_BYTES_11025;
  return BlockDecoder(std::move(workspace), handle, codingMode, maxFrameBytes, std::move(name));
}

BlockDecoder::BlockDecoder(BlockDecoder&& other) noexcept
    : workspace_(std::move(other.workspace_)), handle_(other.handle_), codingMode_(other.codingMode_),
      maxFrameBytes_(other.maxFrameBytes_), name_(std::move(other.name_)), area_(std::move(other.area_)) {
  other.handle_ = nullptr;
}

BlockDecoder::~BlockDecoder() {
  if (handle_ != nullptr) static_cast<void>(RuvDecodeDestroy(handle_));
}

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
  pcm.insert(pcm.end(), area_.begin(), area_.begin() + std::min<size_t>(outputBytes, area_.size()));
  return Status::Ok();
}

Status BlockDecoder::Decode(std::span<const uint8_t> stream, const stream::BlockInfo& block, bool silenceWanted,
                            std::vector<uint8_t>& pcm) {
  pcm.clear();
  const stream::BlockClass kind = stream::ClassOfBlockType(block.type);
  if (kind == stream::BlockClass::kEndOfStream || kind == stream::BlockClass::kInvalid) return Status::Ok();
  const bool whole = !block.truncated && block.bytes <= stream::kDecoderInputBytes;
  const std::span<const uint8_t> bytes = stream.subspan(block.offset, block.bytes);
  if (kind == stream::BlockClass::kSilent && silenceWanted) {
    if (block.truncated) return Status::Ok();
    return DecodeBytes(bytes, block.frames, true, block.offset, pcm);
  }
  if (whole) return DecodeBytes(bytes, block.frames, false, block.offset, pcm);
  for (const std::vector<uint8_t>& part : RepackFrames(stream, block, codingMode_)) {
    if (Status status = DecodeBytes(part, part[1], false, block.offset, pcm); !status.ok()) return status;
  }
  return Status::Ok();
}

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
        const uint32_t take = std::min(16u, frameBits - done);
        writer.Write(BitsAt(stream, bit + done, take), take);
        done += take;
      }
      bit += frameBits;
    }
    writer.PadToByte();
    parts.push_back(writer.TakeBytes());
  }
  return parts;
}

}  // namespace ruv::cli
