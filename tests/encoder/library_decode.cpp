// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "library_decode.h"

#include <filesystem>

#include "ruv.h"
#include "ruv_encoder/audio_input.h"

namespace ruv::encoder::testing {

// Unpacks the stream header, creates a decoder in a caller-owned workspace and feeds it block by
// block, gathering the output as 16-bit samples. The calls nest as hook, create, destroy, unhook,
// and a failure inside falls through to the matching clean-up instead of returning early. The
// result stays empty until the whole stream has decoded.
std::optional<std::vector<int16_t>> DecodeWithLibrary(const EncodedStream& stream, uint32_t silenceWanted) {
  if (RuvDecodeHook() != RuvSuccess) return std::nullopt;
  RuvDecoderConfig config{RUV_RATE_8000, 0, 0, 1, stream.codingMode, 0, 0};
  uint32_t size = 0;
  std::optional<std::vector<int16_t>> result;
  if (RuvDecodeWorkSpaceNeeded(&size, &config) == RuvSuccess) {
    // Whole 64-bit words keep the workspace aligned, and the extra one covers the remainder: 20
    // bytes take 3 words.
    std::vector<uint64_t> workspace(size / sizeof(uint64_t) + 1);
    RuvDecoderHandle handle = nullptr;
    RuvSpeechHeader header{};
    if (RuvSpeechHeaderUnpack(stream.bytes.data(), static_cast<uint32_t>(stream.bytes.size()), &header) == RuvSuccess &&
        RuvDecodeCreate(&handle, &config, workspace.data()) == RuvSuccess) {
      std::vector<int16_t> pcm;
      std::vector<uint8_t> output(RUV_MAX_SILENCE_BYTES + 255 * RUV_MAX_FRAME_BYTES_8000);
      bool ended = false;
      bool failed = false;
      for (size_t offset : stream.blockOffsets) {
        uint32_t bytes = 0;
        uint32_t status = 0;
        // Offers everything up to the end of the stream, not just this block.
        const uint32_t available = static_cast<uint32_t>(stream.bytes.size() - offset);
        if (RuvDecodeBlock(handle, stream.bytes.data() + offset, available, output.data(), &bytes, &status,
                           silenceWanted) != RuvSuccess) {
          failed = true;
          break;
        }
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
          // Samples arrive low byte first: 0x34, 0x12 becomes 0x1234.
          pcm.push_back(static_cast<int16_t>(static_cast<uint16_t>(output[i] | (output[i + 1] << 8))));
        }
        // Overwritten on each pass, so the last block alone decides.
        ended = status == RUV_BLOCK_END;
      }
      if (!failed && ended) result = std::move(pcm);
      (void)RuvDecodeDestroy(handle);
    }
  }
  (void)RuvDecodeUnhook();
  return result;
}

std::optional<std::vector<int16_t>> LoadSample(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(RUV_SAMPLES_DIR) / name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  SpeechSignal signal;
  // An unreadable file gives the same empty result as a missing one.
  if (!ReadSpeech(path.string(), {}, signal).ok()) return std::nullopt;
  return signal.samples;
}

}  // namespace ruv::encoder::testing
