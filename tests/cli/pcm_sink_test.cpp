// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Where decoded PCM goes: a WAV file becomes RF64 once its PCM passes what a
// WAV file's 32-bit sizes hold (a small limit stands in for 4 GiB here), and
// stays a plain WAV file below it.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "pcm_sink.h"

namespace ruv::cli {
namespace {

namespace fs = std::filesystem;

struct SoundFile {
  int major = 0;
  sf_count_t frames = 0;
  std::vector<int16_t> samples;
};

SoundFile ReadBack(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  SoundFile result;
  if (file == nullptr) return result;
  result.major = info.format & SF_FORMAT_TYPEMASK;
  result.frames = info.frames;
  result.samples.resize(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_readf_short(file, result.samples.data(), info.frames), info.frames);
  sf_close(file);
  return result;
}

// Writes `pieces` pieces of `bytes` bytes each, counting samples up from 0.
void WriteCounting(PcmSink& sink, size_t pieces, size_t bytes) {
  int16_t next = 0;
  for (size_t p = 0; p < pieces; ++p) {
    std::vector<uint8_t> pcm(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2, ++next) {
      pcm[i] = static_cast<uint8_t>(next & 0xFF);
      pcm[i + 1] = static_cast<uint8_t>((next >> 8) & 0xFF);
    }
    ASSERT_TRUE(sink.Write(pcm).ok());
  }
}

class PcmSinkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "ruv-sink-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PcmSinkFiles, WavPastItsLimitBecomesRf64WithEverySample) {
  const fs::path path = dir_ / "long.wav";
  const PcmFormat format{Container::kWav, 22050, 16, /*wavDataLimit=*/4000};
  Result<std::unique_ptr<PcmSink>> sink = OpenPcmSink(path.string(), format, false);
  ASSERT_TRUE(sink.ok()) << sink.status().message;
  WriteCounting(*sink.value(), 5, 3000);
  ASSERT_TRUE(sink.value()->Finish().ok());

  const SoundFile back = ReadBack(path);
  EXPECT_EQ(back.major, SF_FORMAT_RF64);
  ASSERT_EQ(back.frames, 7500);
  std::vector<int16_t> expected(7500);
  std::iota(expected.begin(), expected.end(), int16_t{0});
  EXPECT_EQ(back.samples, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporaries
}

TEST_F(PcmSinkFiles, WavWithinItsLimitStaysPlainWav) {
  const fs::path path = dir_ / "short.wav";
  Result<std::unique_ptr<PcmSink>> sink = OpenPcmSink(path.string(), {Container::kWav, 8000, 16, 4000}, false);
  ASSERT_TRUE(sink.ok());
  WriteCounting(*sink.value(), 2, 2000);
  ASSERT_TRUE(sink.value()->Finish().ok());
  const SoundFile back = ReadBack(path);
  EXPECT_EQ(back.major, SF_FORMAT_WAV);
  EXPECT_EQ(back.frames, 2000);
  EXPECT_EQ(fs::file_size(path), 44u + 4000u);  // the 44-byte header of a plain WAV file
}

}  // namespace
}  // namespace ruv::cli
