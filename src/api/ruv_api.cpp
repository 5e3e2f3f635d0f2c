// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The exported functions of the decoder: user count, workspace sizing, decoder
// creation and destruction, and block decoding. Each export tests in a fixed
// order, computes into locals, and writes its outputs only on success.
#include <cstddef>
#include <cstring>
#include <new>

#include "api/block_layer.h"
#include "api/decoder_state.h"
#include "api/library_status.h"
#include "frame/block_header.h"
#include "frame/decode_frame.h"
#include "resample/resampler_design.h"
#include "ruv.h"

namespace ruv {

uint32_t userCount = 0;

namespace {

constexpr uint32_t kConfigVersion = 1;

struct WorkspaceSize {
  uint32_t status;
  uint32_t bytes;
};

// Checks a configuration in order (version, rate option, ceiling) and sizes its workspace.
WorkspaceSize SizeWorkspace(const RuvDecoderConfig& config) {
  if (config.version != kConfigVersion) return {RuvErrBadVersion, 0};
  if (!IsRateOption(config.rateOption)) return {RuvErrBadOutputRate, 0};
  uint32_t bytes = kDecoderStateBytes;
  if (ConvertsRate(static_cast<RateOption>(config.rateOption))) bytes += kResamplerStateBytes;
  if (bytes > kWorkspaceCeiling) return {RuvErrWorkSpaceTooLarge, 0};
  return {RuvSuccess, bytes};
}

DecoderState* StateOf(RuvDecoderHandle handle) { return reinterpret_cast<DecoderState*>(handle); }

}  // namespace
}  // namespace ruv

using namespace ruv;

extern "C" RUV_EXPORT uint32_t RuvDecodeHook(void) {
  ++userCount;
  return RuvSuccess;
}

extern "C" RUV_EXPORT uint32_t RuvDecodeUnhook(void) {
  if (!IsHooked()) return RuvErrNotHooked;
  --userCount;
  return RuvSuccess;
}

extern "C" RUV_EXPORT uint32_t RuvDecodeWorkSpaceNeeded(uint32_t* sizeOut, const RuvDecoderConfig* config) {
  if (!IsHooked()) return RuvErrNotHooked;
  const WorkspaceSize size = SizeWorkspace(*config);
  if (size.status != RuvSuccess) return size.status;
  *sizeOut = size.bytes;
  return RuvSuccess;
}

extern "C" RUV_EXPORT uint32_t RuvDecodeCreate(RuvDecoderHandle* handleOut, const RuvDecoderConfig* config,
                                               void* workspace) {
  if (!IsHooked()) return RuvErrNotHooked;
  const WorkspaceSize size = SizeWorkspace(*config);
  if (size.status != RuvSuccess) return size.status;

  // Every byte of the state starts at zero, whatever the workspace held,
  // padding included; the frame state sets its own bytes (its table is copied
  // whole, not cleared first), and the bytes around it are cleared here.
  auto* state = new (workspace) DecoderState;
  auto* bytes = static_cast<uint8_t*>(workspace);
  constexpr size_t kFrameStart = offsetof(DecoderState, frame);
  constexpr size_t kFrameEnd = kFrameStart + sizeof(FrameState);
  std::memset(bytes, 0, kFrameStart);
  std::memset(bytes + kFrameEnd, 0, kDecoderStateBytes - kFrameEnd);
  state->marker = kValidMarker;
  state->config.rateOption = static_cast<RateOption>(config->rateOption);
  state->config.flags = config->flags;
  state->config.codingMode = config->codingMode;
  InitFrameState(state->frame);
  auto* resampler = reinterpret_cast<ResamplerState*>(static_cast<uint8_t*>(workspace) + kDecoderStateBytes);
  ResamplerDesign(state->config.rateOption, resampler);
  state->resampler = resampler;
  *handleOut = reinterpret_cast<RuvDecoderHandle>(workspace);
  return RuvSuccess;
}

extern "C" RUV_EXPORT uint32_t RuvDecodeDestroy(RuvDecoderHandle handle) {
  if (!IsHooked()) return RuvErrNotHooked;
  DecoderState* state = StateOf(handle);
  if (state->marker != kValidMarker) return RuvErrBadHandle;
  state->marker = 0;
  return RuvSuccess;
}

extern "C" RUV_EXPORT uint32_t RuvDecodeBlock(RuvDecoderHandle handle, const void* input, uint32_t inputLength,
                                              void* output, uint32_t* outputBytes, uint32_t* blockStatus,
                                              uint32_t silenceWanted) {
  if (!IsHooked()) return RuvErrNotHooked;
  DecoderState* state = StateOf(handle);
  if (state->marker != kValidMarker) return RuvErrBadHandle;
  if (!IsCodingMode(state->config.codingMode)) return RuvErrBadCodingMode;

  // The block is read from the decoder's own copy; bits past the copied bytes read as zeros.
  const uint32_t taken = inputLength < kInputBufferBytes ? inputLength : kInputBufferBytes;
  if (taken != 0) std::memcpy(state->inputBuffer.data(), input, taken);
  BitReader reader = MakeBitReader(state->inputBuffer.data(), taken);

  uint32_t frames = 0;
  const uint32_t type = ReadBlockHeader(reader, frames);
  if (type == kInvalidBlockType) return RuvErrBadBlock;
  if (type == kEndOfStreamBlock) {
    *outputBytes = 0;
    *blockStatus = RUV_BLOCK_END;
    return RuvSuccess;
  }
  auto* out = static_cast<uint8_t*>(output);
  if (type == kSilentBlock && silenceWanted == 1) {
    *outputBytes = WriteSilence(state->config, out);
    *blockStatus = RUV_BLOCK_SILENCE;
    return RuvSuccess;
  }
  uint32_t written = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    written += DecodeFrame(state->config, state->frame, state->resampler, reader, out + written);
  }
  *outputBytes = written;
  *blockStatus = RUV_BLOCK_DECODED;
  return RuvSuccess;
}

extern "C" RUV_EXPORT void RuvDBlockQuery(const void* input, uint32_t* blockType, uint32_t* durationMs) {
  // Only the header's bytes are read: the second one only for a counted block.
  const auto* bytes = static_cast<const uint8_t*>(input);
  BitReader reader = MakeBitReader(bytes, bytes[0] == RUV_BLOCK_COUNTED_LEAD_BYTE ? 2u : 1u);
  uint32_t frames = 0;
  *blockType = ReadBlockHeader(reader, frames);
  *durationMs = RUV_FRAME_MS * frames;
}
