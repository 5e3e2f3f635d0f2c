// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Reading speech for the encoder: headerless PCM piece by piece, channels
// averaged, rates converted, samples rounded to 16 bits, and the causes of
// failures told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "ruv_encoder/audio_input.h"
#include "ruv_encoder/speech_samples.h"

namespace ruv::encoder::testing {
namespace {

// A scratch file of raw 16-bit little-endian samples, removed afterwards.
class RawFile {
 public:
  RawFile(const std::string& name, const std::vector<int16_t>& samples, bool oddByte = false)
      : path_(std::filesystem::temp_directory_path() / ("ruv_encoder_test_" + name + ".raw")) {
    std::ofstream out(path_, std::ios::binary);
    for (int16_t s : samples) {
      const auto u = static_cast<uint16_t>(s);
      out.put(static_cast<char>(u & 0xFF));
      out.put(static_cast<char>(u >> 8));
    }
    if (oddByte) out.put('\x7f');
  }
  ~RawFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A scratch WAV file of 16-bit PCM or 32-bit float samples, removed afterwards.
enum class WavSamples { kPcm16, kFloat32 };

void PutLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class WavFile {
 public:
  WavFile(const std::string& name, WavSamples kind, int rate, int channels, const std::vector<int16_t>& interleaved)
      : path_(std::filesystem::temp_directory_path() / ("ruv_encoder_test_" + name + ".wav")) {
    const uint32_t sampleBytes = kind == WavSamples::kPcm16 ? 2 : 4;
    const auto dataBytes = static_cast<uint32_t>(interleaved.size()) * sampleBytes;
    const auto frameBytes = static_cast<uint32_t>(channels) * sampleBytes;
    std::ofstream out(path_, std::ios::binary);
    out.write("RIFF", 4);
    PutLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, kind == WavSamples::kPcm16 ? 1 : 3, 2);  // PCM or IEEE float
    PutLittleEndian(out, static_cast<uint32_t>(channels), 2);
    PutLittleEndian(out, static_cast<uint32_t>(rate), 4);
    PutLittleEndian(out, static_cast<uint32_t>(rate) * frameBytes, 4);
    PutLittleEndian(out, frameBytes, 2);
    PutLittleEndian(out, 8 * sampleBytes, 2);
    out.write("data", 4);
    PutLittleEndian(out, dataBytes, 4);
    for (int16_t s : interleaved) {
      if (kind == WavSamples::kPcm16) {
        PutLittleEndian(out, static_cast<uint16_t>(s), 2);
      } else {
        const float f = static_cast<float>(s) / 32768.0f;
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        PutLittleEndian(out, bits, 4);
      }
    }
  }
  ~WavFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

std::vector<int16_t> Sine(size_t n, double hz, double rate, double amplitude) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

double Rms(const std::vector<int16_t>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(to - from));
}

// Every 16-bit value, in an order that puts large steps between neighbours.
std::vector<int16_t> EverySample() {
  std::vector<int16_t> x(65536);
  for (uint32_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
  return x;
}

TEST(AudioInput, RawAt8000HzMonoPassesThroughUnchanged) {
  const std::vector<int16_t> samples = EverySample();
  const RawFile file("mono8k", samples, /*oddByte=*/true);  // the half sample at the end is dropped
  SpeechSignal signal;
  ASSERT_TRUE(ReadSpeech(file.path(), {}, signal).ok());
  EXPECT_EQ(signal.samples, samples);
}

// 8000 Hz input of 16-bit values comes out as those values, whether it is read
// as it is stored (16-bit mono), or as floats through the channel mean and
// the rounding (stereo, float samples, two channels alike).
struct ExactInput {
  const char* name;
  WavSamples kind;
  int channels;
};

class AudioInputExact : public ::testing::TestWithParam<ExactInput> {};

TEST_P(AudioInputExact, EverySampleValueComesBackAsItWas) {
  const ExactInput& p = GetParam();
  const std::vector<int16_t> samples = EverySample();
  std::vector<int16_t> interleaved;
  for (int16_t s : samples) interleaved.insert(interleaved.end(), static_cast<size_t>(p.channels), s);
  const WavFile file(p.name, p.kind, 8000, p.channels, interleaved);
  SpeechSignal signal;
  ASSERT_TRUE(ReadSpeech(file.path(), {}, signal).ok());
  EXPECT_EQ(signal.samples, samples);
  EXPECT_EQ(signal.sourceChannels, p.channels);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioInputExact,
                         ::testing::Values(ExactInput{"pcm16_mono", WavSamples::kPcm16, 1},
                                           ExactInput{"pcm16_stereo", WavSamples::kPcm16, 2},
                                           ExactInput{"float_mono", WavSamples::kFloat32, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AudioInput, RawStereoAt16000HzBecomes8000HzMono) {
  // Left and right carry a 300 Hz sine at amplitudes 12000 and 4000; their
  // mean is the sine at 8000, at half the rate.
  const std::vector<int16_t> left = Sine(16000, 300, 16000, 12000);
  const std::vector<int16_t> right = Sine(16000, 300, 16000, 4000);
  std::vector<int16_t> interleaved;
  for (size_t i = 0; i < left.size(); ++i) {
    interleaved.push_back(left[i]);
    interleaved.push_back(right[i]);
  }
  const RawFile file("stereo16k", interleaved);
  SpeechSignal signal;
  ASSERT_TRUE(ReadSpeech(file.path(), {.raw = true, .rawFormat = {16000, 2}}, signal).ok());
  EXPECT_NEAR(static_cast<double>(signal.samples.size()), 8000.0, 16.0);
  const double expected = 8000.0 / std::numbers::sqrt2;
  EXPECT_NEAR(Rms(signal.samples, 1000, 7000), expected, 0.01 * expected);
}

// A converter that has been finished refuses more samples instead of feeding
// its drained rate converter (which crashed in libsoxr), whatever the rate;
// finishing again and writing nothing stay harmless, as a reader read on after
// its end does.
TEST(AudioInput, FinishedConverterRefusesMoreSamples) {
  for (const int rate : {8000, 16000, 44100}) {
    std::unique_ptr<SpeechConverter> converter;
    ASSERT_TRUE(SpeechConverter::Create(rate, 2, converter).ok());
    std::vector<int16_t> out;
    ASSERT_TRUE(converter->Write(std::vector<float>(2 * 4800, 0.25f), out).ok());
    ASSERT_TRUE(converter->Finish(out).ok());
    const size_t finished = out.size();
    EXPECT_NEAR(static_cast<double>(finished), 4800.0 * 8000 / rate, 2.0) << rate;
    EXPECT_TRUE(converter->Finish(out).ok());
    EXPECT_TRUE(converter->Write({}, out).ok());
    const Status more = converter->Write(std::vector<float>(2 * 4800, 0.25f), out);
    EXPECT_FALSE(more.ok()) << rate;
    EXPECT_EQ(more.cause, Status::Cause::kOptions);
    EXPECT_EQ(out.size(), finished) << rate;
  }
}

// Samples converted piece by piece, as a long file's are: rounded to the
// nearest (halves to even), clipped, NaN as silence, and the signal grown
// geometrically, not copied whole at every piece (which took seconds for a
// few minutes of 44.1 kHz input).
TEST(AudioInput, SpeechFromFloatRoundsClipsAndGrowsGeometrically) {
  std::vector<int16_t> out;
  AppendSpeechFromFloat(std::vector<float>{0.5f / 32768, 1.5f / 32768, -2.5f / 32768, 1.5f, -1.5f, std::nanf("")}, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 2, -2, 32767, -32768, 0}));
  const std::vector<float> piece(743, 0.25f);  // what 4096 frames at 44.1 kHz give at 8000 Hz
  size_t reallocations = 0;
  for (int i = 0; i < 2000; ++i) {
    const int16_t* before = out.data();
    AppendSpeechFromFloat(piece, out);
    reallocations += out.data() != before ? 1 : 0;
  }
  EXPECT_EQ(out.size(), 6 + 2000 * piece.size());
  EXPECT_EQ(out.back(), 8192);
  EXPECT_LT(reallocations, 40u);
}

TEST(AudioInput, FailuresNameTheirCause) {
  SpeechSignal signal;
  const Status missing = ReadSpeech("/nonexistent/ruv/speech.wav", {}, signal);
  EXPECT_EQ(missing.cause, Status::Cause::kIo);
  const RawFile notAudio("not_audio", {1, 2, 3, 4});
  const std::string wavName = notAudio.path() + ".wav";
  std::filesystem::copy_file(notAudio.path(), wavName);
  const Status unreadable = ReadSpeech(wavName, {}, signal);
  std::filesystem::remove(wavName);
  EXPECT_EQ(unreadable.cause, Status::Cause::kNotAudio);
  const Status badFormat = ReadSpeech(notAudio.path(), {.raw = true, .rawFormat = {0, 1}}, signal);
  EXPECT_EQ(badFormat.cause, Status::Cause::kOptions);
  EXPECT_FALSE(missing.ok() || unreadable.ok() || badFormat.ok());
}

}  // namespace
}  // namespace ruv::encoder::testing
