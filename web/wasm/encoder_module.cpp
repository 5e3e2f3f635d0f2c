// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The encoder's face as a WebAssembly module: a handful of C functions over
// ruv::encoder::StreamEncoder, for web/ruv.js. Speech goes in as full-scale
// 32-bit floats at 8000 Hz (converted to 16-bit exactly as the ruv tool's
// audio input does), coded bytes come out as they are completed. The module
// has no resampler: its host brings speech at 8000 Hz (web/ruv.js says how).
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>

#include "ruv_encoder/encoder.h"
#include "ruv_encoder/speech_samples.h"

#define RUV_WASM_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

struct ModuleEncoder {
  explicit ModuleEncoder(const ruv::encoder::EncoderOptions& options) : encoder(options) {}
  ruv::encoder::StreamEncoder encoder;
  ruv::encoder::EncodedStream coded;  // bytes completed and not yet taken
};

std::string lastError;  // the message of the last refused RuvWasmEncoderCreate

}  // namespace

// Memory for the host's arguments (speech samples) and nothing else.
RUV_WASM_EXPORT(RuvWasmAlloc) void* RuvWasmAlloc(uint32_t bytes) { return std::malloc(bytes); }
RUV_WASM_EXPORT(RuvWasmFree) void RuvWasmFree(void* block) { std::free(block); }

// A stream encoder for coding mode 0, 1 or 2; quality 0..10 and a target bit
// rate (0: none) for mode 2; vad nonzero writes quiet stretches as silent
// blocks; complexity 0..10 as `ruv encode --complexity`. Null when the
// options are refused: RuvWasmLastError says why.
RUV_WASM_EXPORT(RuvWasmEncoderCreate)
ModuleEncoder* RuvWasmEncoderCreate(uint32_t codingMode, int32_t quality, double targetBitRate, uint32_t vad,
                                    int32_t complexity) {
  const ruv::encoder::EncoderOptions options{codingMode, quality, targetBitRate, vad != 0, complexity};
  if (const ruv::encoder::Status status = ruv::encoder::CheckOptions(options); !status.ok()) {
    lastError = status.error;
    return nullptr;
  }
  return new (std::nothrow) ModuleEncoder(options);
}

// The reason of the last refusal, NUL-terminated.
RUV_WASM_EXPORT(RuvWasmLastError) const char* RuvWasmLastError() { return lastError.c_str(); }

// Takes `count` samples and codes the blocks they complete; returns the bytes
// now waiting (RuvWasmEncoderBytes).
RUV_WASM_EXPORT(RuvWasmEncoderWrite)
uint32_t RuvWasmEncoderWrite(ModuleEncoder* e, const float* samples, uint32_t count) {
  std::vector<int16_t> speech;
  ruv::encoder::AppendSpeechFromFloat(std::span<const float>(samples, count), speech);
  e->encoder.Write(speech, e->coded);
  return static_cast<uint32_t>(e->coded.bytes.size());
}

// Codes the rest and the end-of-stream block; returns the bytes waiting.
RUV_WASM_EXPORT(RuvWasmEncoderFinish) uint32_t RuvWasmEncoderFinish(ModuleEncoder* e) {
  e->encoder.Finish(e->coded);
  return static_cast<uint32_t>(e->coded.bytes.size());
}

// The waiting bytes; valid until the next call on the encoder.
RUV_WASM_EXPORT(RuvWasmEncoderBytes) const uint8_t* RuvWasmEncoderBytes(ModuleEncoder* e) {
  return e->coded.bytes.data();
}

// Forgets the waiting bytes once the host has copied them (the counts stay).
RUV_WASM_EXPORT(RuvWasmEncoderTake) void RuvWasmEncoderTake(ModuleEncoder* e) {
  e->coded.bytes.clear();
  e->coded.blockOffsets.clear();
  e->coded.reconstruction.clear();
}

// Frames coded so far.
RUV_WASM_EXPORT(RuvWasmEncoderFrames) uint32_t RuvWasmEncoderFrames(const ModuleEncoder* e) {
  return e->coded.frames;
}

RUV_WASM_EXPORT(RuvWasmEncoderDestroy) void RuvWasmEncoderDestroy(ModuleEncoder* e) { delete e; }
