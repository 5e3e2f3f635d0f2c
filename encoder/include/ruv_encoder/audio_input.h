// Reading speech for the encoder: WAV, FLAC or headerless PCM at any rate and
// channel count, from a file or standard input, as 8000 Hz 16-bit mono.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruv_encoder/encoder.h"

namespace ruv::encoder {

// How to read headerless input (files ending in .raw or .pcm, or when forced).
struct RawFormat {
  int sampleRate = 8000;
  int channels = 1;
};

struct AudioInputOptions {
  bool raw = false;  // read headerless signed 16-bit little-endian PCM
  RawFormat rawFormat;
};

struct SpeechSignal {
  std::vector<int16_t> samples;  // 8000 Hz mono
  int sourceRate = 0;
  int sourceChannels = 0;
};

// Reads `path` ("-" for standard input), averages the channels and resamples
// to 8000 Hz.
Status ReadSpeech(const std::string& path, const AudioInputOptions& options, SpeechSignal& out);

}  // namespace ruv::encoder
