// Reading speech for the encoder: WAV, FLAC or headerless PCM at any rate and
// channel count, from a file or standard input, as 8000 Hz 16-bit mono.
#pragma once

#include <cstdint>
#include <memory>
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

// Whether `path` is read as headerless PCM: --raw, or the extension .raw or .pcm.
bool IsRawInput(const std::string& path, const AudioInputOptions& options);

// Headerless 16-bit little-endian PCM read piece by piece as it arrives, from
// a file or a pipe, with the channels averaged and the rate converted to
// 8000 Hz on the way: a live capture can be coded while it runs.
class RawSpeechReader {
 public:
  // Opens `path` ("-" for standard input).
  static Status Open(const std::string& path, const RawFormat& format, std::unique_ptr<RawSpeechReader>& out);
  ~RawSpeechReader();
  RawSpeechReader(const RawSpeechReader&) = delete;
  RawSpeechReader& operator=(const RawSpeechReader&) = delete;

  // Waits for more input and appends the 8000 Hz samples it yields to `out`;
  // sets `done` once the input has ended and the converter is drained.
  Status Read(std::vector<int16_t>& out, bool& done);

 private:
  struct Resampler;
  RawSpeechReader(int fd, bool owned, std::string name, const RawFormat& format);

  int fd_;
  bool owned_;
  std::string name_;
  RawFormat format_;
  std::vector<uint8_t> partial_;  // bytes of an incomplete sample frame
  std::unique_ptr<Resampler> resampler_;
};

}  // namespace ruv::encoder
