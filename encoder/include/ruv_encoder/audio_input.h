// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Reading speech for the encoder: WAV, FLAC or headerless PCM at any rate and
// channel count, from a file or a pipe, as 8000 Hz 16-bit mono, piece by
// piece: memory stays the same however long the input runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// Where the bytes of the input come from. The tool supplies one whose reads
// give way to Ctrl-C; OpenByteSource gives a plain one.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `into.size()` bytes, waiting for at least one; `got` 0 means
  // the input has ended.
  [[nodiscard]] virtual Status Read(std::span<uint8_t> into, size_t& got) = 0;
  // The byte count of a source that can seek (a regular file); empty for a pipe.
  [[nodiscard]] virtual std::optional<uint64_t> SeekableSize() const = 0;
  // Moves a source that can seek to `offset`; false on failure.
  [[nodiscard]] virtual bool SeekTo(uint64_t offset) = 0;
};

// Audio that arrives in pieces as interleaved floats of full scale 1.0, as
// the encoder codes it: the channels averaged, the rate converted to 8000 Hz
// (libsoxr, very high quality), the samples rounded to 16 bits. SpeechReader
// runs every input through one of these (16-bit mono input at 8000 Hz, which
// it would give back unchanged, is handed over as it is), so samples handed
// over from memory code exactly as the same samples read from a file; how the
// signal is cut into pieces does not change the result.
class SpeechConverter {
 public:
  static Status Create(int sampleRate, int channels, std::unique_ptr<SpeechConverter>& out);
  ~SpeechConverter();
  SpeechConverter(const SpeechConverter&) = delete;
  SpeechConverter& operator=(const SpeechConverter&) = delete;

  // Converts whole interleaved sample frames and appends the 8000 Hz samples they yield.
  Status Write(std::span<const float> interleaved, std::vector<int16_t>& out);
  // Appends what the rate converter still holds; call it after the last
  // Write. Once it has run, Finish appends nothing and a Write of samples
  // fails (kOptions).
  Status Finish(std::vector<int16_t>& out);

 private:
  struct RateConverter;
  friend Status Resample(std::span<const float> in, int fromRate, int toRate, std::vector<float>& out);
  SpeechConverter(int channels, std::unique_ptr<RateConverter> converter);
  int channels_;
  std::unique_ptr<RateConverter> converter_;
  bool finished_ = false;  // Finish has drained the rate converter
};

// Converts one channel from `fromRate` to `toRate` with the converter above
// (for bringing decoded 8000 Hz speech back to a corpus's rate).
Status Resample(std::span<const float> in, int fromRate, int toRate, std::vector<float>& out);

// Opens `path` ("-" for standard input) for reading; refuses directories.
Status OpenByteSource(const std::string& path, std::unique_ptr<ByteSource>& out);

// Whether `path` is read as headerless PCM: --raw, or the extension .raw or .pcm.
bool IsRawInput(const std::string& path, const AudioInputOptions& options);

// Speech read piece by piece from a ByteSource, channels averaged and the rate
// converted to 8000 Hz on the way: a live capture is coded while it runs, and
// a long file never sits in memory whole.
class SpeechReader {
 public:
  // `name` stands for the input in messages; `raw` picks headerless PCM in
  // `options.rawFormat`, otherwise any format libsndfile reads.
  static Status Open(std::unique_ptr<ByteSource> source, const std::string& name, bool raw,
                     const RawFormat& rawFormat, std::unique_ptr<SpeechReader>& out);
  ~SpeechReader();
  SpeechReader(const SpeechReader&) = delete;
  SpeechReader& operator=(const SpeechReader&) = delete;

  // Waits for more input and appends the 8000 Hz samples it yields to `out`;
  // sets `done` once the input has ended and the converter is drained.
  Status Read(std::vector<int16_t>& out, bool& done);

  int SourceRate() const;
  int SourceChannels() const;
  // Samples at 8000 Hz that the input holds, when its header or size tells.
  std::optional<uint64_t> ExpectedSamples() const;

 private:
  struct Decoder;
  struct RawDecoder;
  struct SoundFileDecoder;
  SpeechReader(std::string name, std::unique_ptr<Decoder> decoder, std::unique_ptr<SpeechConverter> converter);

  std::string name_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<SpeechConverter> converter_;  // of the decoder's mono samples
};

// Reads the whole of `path` ("-" for standard input) through a SpeechReader.
Status ReadSpeech(const std::string& path, const AudioInputOptions& options, SpeechSignal& out);

}  // namespace ruv::encoder
