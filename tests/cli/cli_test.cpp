// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The ruv command, run as users run it: fixture streams made with the stream
// writer, then the binary on them, checking output bytes, messages and exit
// codes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness.h"
#include "fixture_streams.h"

namespace ruv::testing {
namespace {

namespace fs = std::filesystem;

// The parts of a WAV file that matter here.
struct Wav {
  // These stay 0 when ParseWav finds no fmt chunk, so the tests' comparisons with a real rate or
  // width then fail.
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // The sizes as the header states them. They may differ from the length of `data`, as they do for
  // a WAV written to a pipe.
  uint32_t riffSize = 0, dataSize = 0;
  std::vector<uint8_t> data;  // the bytes after the data chunk header, to the end of the file
};

// Reads an `n`-byte little-endian number, `n` at most 4, starting from its last byte: 40 1F 00 00
// gives 0x1F40 = 8000. The caller must make sure that the bytes exist.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

// Checks the RIFF and WAVE marks, then walks the chunks until it meets the data chunk. Input that
// is no WAV file records a test failure and returns a Wav of zeros, so the caller goes on to its
// own checks.
Wav ParseWav(const std::vector<uint8_t>& b) {
  Wav wav;
  EXPECT_GE(b.size(), 44u);
  // The size is tested again because EXPECT_GE does not stop the function, and the comparisons
  // read up to byte 12.
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    ADD_FAILURE() << "not a WAV file";
    return wav;
  }
  wav.riffSize = Le(b, 4, 4);
  // The first chunk follows the 12 bytes of RIFF, size and WAVE. The loop goes on while a whole
  // 8-byte chunk header still fits.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le(b, at + 4, 4);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      wav.format = static_cast<uint16_t>(Le(b, at + 8, 2));
      wav.channels = static_cast<uint16_t>(Le(b, at + 10, 2));
      wav.rate = Le(b, at + 12, 4);
      wav.bits = static_cast<uint16_t>(Le(b, at + 22, 2));
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      wav.dataSize = size;
      // Takes everything up to the end of the file and not `size` bytes, since the stated size
      // cannot be relied on for piped output. Stray bytes after the samples would therefore show
      // up in the comparisons.
      wav.data.assign(b.begin() + static_cast<long>(at + 8), b.end());
      break;
    }
    // RIFF pads chunks to an even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + size % 2;
  }
  return wav;
}

// Samples that `frames` decoded frames give at `rate`: 240 per frame at 8000
// Hz; the converter's repeating sequences at 22050 and 11025 Hz.
uint64_t DecodedSamples(uint64_t frames, uint32_t rate) {
  // A frame lasts 30 ms, which is 661.5 samples at 22050 Hz and 330.75 at 11025 Hz, so whole
  // counts alternate and the sum depends on starting at frame 0. For 37 frames, 22050 Hz gives 19
  // * 661 + 18 * 662 = 24475 and 11025 Hz gives 10 * 330 + 27 * 331 = 12237. A rate not listed
  // gives 0.
  uint64_t samples = 0;
  for (uint64_t k = 0; k < frames; ++k) {
    if (rate == 8000) samples += 240;
    if (rate == 22050) samples += k % 2 == 0 ? 661 : 662;
    if (rate == 11025) samples += k % 4 == 0 ? 330 : 331;
  }
  return samples;
}

// Silence for one silent block: eight frames at the output rate.
uint64_t SilentSamples(uint32_t rate) { return rate == 8000 ? 1920 : rate == 22050 ? 5292 : 2646; }

// TypicalStream(mode, tagged, seed, 4): blocks of 8, 8, silent 8, 8, 8, counted 5.
constexpr uint64_t kTypicalDecodedFrames = 37;

// The test unpacks these fields by position, so their order must match its structured binding.
struct FormatCase {
  uint32_t rate;
  uint32_t bits;
  bool enhance = false;  // through the listener's postfilter
};

// Joins the scratch folder of Cli with a format parameter. SetUp runs for every case, so the fixed
// name a.ruv never clashes between them.
class DecodeFormats : public Cli, public ::testing::WithParamInterface<FormatCase> {};

// The size must come out exactly: at 8000 Hz and 16 bits, 37 decoded frames and the silence make
// (8880 + 1920) * 2 = 21600 bytes. The enhanced cases expect the same length and the same digital
// silence.
TEST_P(DecodeFormats, WavHoldsEveryFrameAndSilenceForTheSilentBlock) {
  const auto [rate, bits, enhance] = GetParam();
  Fixture("a.ruv", TypicalStream(1, true, 3).bytes);
  const RunResult run = Shell("ruv decode a.ruv --rate " + std::to_string(rate) + " --bits " + std::to_string(bits) +
                              (enhance ? " --enhance" : ""));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Wav wav = ParseWav(ReadFile(Path("a.wav")));
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, rate);
  EXPECT_EQ(wav.bits, bits);
  const uint64_t bytesPerSample = bits / 8;
  const uint64_t expected = (DecodedSamples(kTypicalDecodedFrames, rate) + SilentSamples(rate)) * bytesPerSample;
  EXPECT_EQ(wav.dataSize, expected);
  // This one is an ASSERT because the count below moves iterators that far into the data.
  ASSERT_GE(wav.data.size(), expected);

  // The silent block (after 16 decoded frames) is digital silence.
  const uint64_t silenceAt = DecodedSamples(16, rate) * bytesPerSample;
  // 8-bit WAV samples are unsigned with their midpoint at 0x80; 16-bit samples are signed, so
  // silence is two zero bytes.
  const uint8_t silent = bits == 8 ? 0x80 : 0x00;
  const auto begin = wav.data.begin() + static_cast<long>(silenceAt);
  EXPECT_EQ(std::count(begin, begin + static_cast<long>(SilentSamples(rate) * bytesPerSample), silent),
            static_cast<long>(SilentSamples(rate) * bytesPerSample));
}

// The names must be unique and hold only letters, digits or underscores. The suffix keeps
// 8000Hz16bit and 8000Hz16bitEnhanced apart.
INSTANTIATE_TEST_SUITE_P(RatesAndWidths, DecodeFormats,
                         ::testing::Values(FormatCase{8000, 16}, FormatCase{8000, 8}, FormatCase{11025, 16},
                                           FormatCase{22050, 8}, FormatCase{8000, 16, true},
                                           FormatCase{22050, 8, true}, FormatCase{11025, 16, true}),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           return std::to_string(param.param.rate) + "Hz" + std::to_string(param.param.bits) + "bit" +
                                  (param.param.enhance ? "Enhanced" : "");
                         });

// The postfilter changes the sound, at 8000 Hz and through the rate
// conversion alike; without --enhance the output is the library's own.
TEST_F(Cli, EnhanceChangesTheSoundOnlyWhenAsked) {
  Fixture("a.ruv", TypicalStream(0, true, 7).bytes);
  for (const std::string rate : {"8000", "22050"}) {
    // --force is needed from the second rate on, when the files of the first are still there. The
    // && makes a failure of either command show in the exit code.
    ASSERT_EQ(Shell("ruv decode a.ruv --raw --force --rate " + rate + " -o plain.raw && ruv decode a.ruv --raw --force "
                    "--rate " + rate + " --enhance -o enhanced.raw").exitCode, 0);
    const std::vector<uint8_t> plain = ReadFile(Path("plain.raw"));
    const std::vector<uint8_t> enhanced = ReadFile(Path("enhanced.raw"));
    // The postfilter may change sample values but must neither add nor drop samples.
    EXPECT_EQ(plain.size(), enhanced.size()) << rate;
    EXPECT_NE(plain, enhanced) << rate;
  }
  // Through the host stream library too, which decoding with loss uses: with
  // nothing lost it gives the same samples.
  ASSERT_EQ(Shell("ruv decode a.ruv --raw --force --enhance -o enhanced.raw && ruv decode a.ruv --raw --force "
                  "--enhance --loss 0 -o lossless.raw").exitCode, 0);
  // The command above wrote enhanced.raw anew at the default rate, replacing the 22050 Hz version
  // from the loop, so both files have the same format.
  EXPECT_EQ(ReadFile(Path("enhanced.raw")), ReadFile(Path("lossless.raw")));
}

// With --keep-silent all 45 frames go through the decoder. At 22050 Hz that is 23 * 661 + 22 * 662
// = 29767 samples, or 59534 bytes.
TEST_F(Cli, KeepSilentDecodesTheFramesOfSilentBlocks) {
  Fixture("a.ruv", TypicalStream(0, true, 4).bytes);
  ASSERT_EQ(Shell("ruv decode a.ruv --raw --rate 22050 --keep-silent").exitCode, 0);
  const std::vector<uint8_t> raw = ReadFile(Path("a.raw"));
  EXPECT_EQ(raw.size(), DecodedSamples(kTypicalDecodedFrames + 8, 22050) * 2);
  // The frames of the silent block decode to sound.
  const auto begin = raw.begin() + static_cast<long>(DecodedSamples(16, 22050) * 2);
  // One byte other than zero is enough to pass. Without the option these 5292 samples would all be
  // zero.
  EXPECT_LT(std::count(begin, begin + 5292 * 2, uint8_t{0}), 5292 * 2);
}

TEST_F(Cli, RawAndPipedOutputsCarryTheSamePcmAsTheWavFile) {
  Fixture("a.ruv", TypicalStream(2, true, 5).bytes);
  ASSERT_EQ(Shell("ruv decode a.ruv -o a.wav && ruv decode a.ruv --raw -o a.raw").exitCode, 0);
  const Wav file = ParseWav(ReadFile(Path("a.wav")));
  const std::vector<uint8_t> raw = ReadFile(Path("a.raw"));
  // ParseWav keeps all bytes after the data header, so this also shows that nothing follows the
  // samples in the WAV file.
  EXPECT_EQ(file.data, raw);

  // Through a pipe: a WAV header of unknown length, then the same PCM.
  const RunResult piped = Shell("ruv decode - < a.ruv | cat");
  // The shell reports the status of the last command in a pipeline, here `cat`. A failure of ruv
  // itself would show in the header and PCM checks that follow.
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  const Wav pipeWav = ParseWav(piped.out);
  // A pipe cannot be rewound to fill in the size once it is known, so the header carries the
  // largest 32-bit value.
  EXPECT_EQ(pipeWav.riffSize, 0xFFFFFFFFu);
  EXPECT_EQ(pipeWav.rate, 8000u);
  EXPECT_EQ(pipeWav.data, raw);

  // Redirected to a file, standard output gets its sizes filled in.
  ASSERT_EQ(Shell("ruv decode - < a.ruv > redirected.wav").exitCode, 0);
  const Wav redirected = ParseWav(ReadFile(Path("redirected.wav")));
  EXPECT_EQ(redirected.dataSize, raw.size());
  // The RIFF size leaves out its own first 8 bytes, so a 44-byte header adds 36 to the length of
  // the samples.
  EXPECT_EQ(redirected.riffSize, 36 + raw.size());

  // Raw through the pipe is the bare PCM.
  EXPECT_EQ(Shell("cat a.ruv | ruv decode - --raw | cat").out, raw);
}

// Both fixtures share mode and seed and differ in the tag, so equal PCM means that parsing found
// the mode which the tag states.
TEST_F(Cli, UntaggedStreamsDecodeInTheDetectedMode) {
  for (uint32_t mode = 0; mode < 3; ++mode) {
    Fixture("tagged.ruv", TypicalStream(mode, true, 6).bytes);
    Fixture("plain.ruv", TypicalStream(mode, false, 6).bytes);
    // -v prints where the mode came from, and -f lets the second and third rounds replace the
    // outputs of the round before.
    const RunResult run = Shell("ruv decode -f -v --raw tagged.ruv plain.ruv -d out");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("out/tagged.raw")), ReadFile(Path("out/plain.raw"))) << "mode " << mode;
    EXPECT_NE(run.err.find("plain.ruv -> out/plain.raw: coding mode " + std::to_string(mode) + " (found by parsing"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("(from the header tag)"), std::string::npos);
  }
}

// Frames give the same PCM whether a block is long, cut short or neither:
// the tool feeds the decoder what it cannot take in one call as counted blocks.
TEST_F(Cli, LongAndCutBlocksDecodeEveryCompleteFrame) {
  // In this mode a frame's length depends on its flags, so splitting a block means walking its
  // frames one by one.
  const uint32_t mode = 2;
  Fixture("eights.ruv", BuildStream(mode, {{Piece::kEightFrames}, {Piece::kEightFrames}, {Piece::kEightFrames},
                                           {Piece::kEightFrames}, {Piece::kEightFrames}, {Piece::kEndOfStream}},
                                    true, 8)
                            .bytes);
  // The same seed and 40 frames as the five blocks of eight above, so the two streams should
  // decode to the same PCM.
  const FixtureStream counted = BuildStream(mode, {{Piece::kCounted, 40}, {Piece::kEndOfStream}}, true, 8);
  // Guards the premise that the block is a long one. Even with no flag set, 40 frames of 86 bits
  // take 430 bytes.
  ASSERT_GT(counted.blockBytes[0], 252u);
  Fixture("counted.ruv", counted.bytes);
  ASSERT_EQ(Shell("ruv decode --raw eights.ruv && ruv decode --raw counted.ruv").exitCode, 0);
  const std::vector<uint8_t> reference = ReadFile(Path("eights.raw"));
  ASSERT_EQ(reference.size(), 40u * 480);
  EXPECT_EQ(ReadFile(Path("counted.raw")), reference);

  // Cut the counted block a little after its 30th frame ends.
  std::vector<uint8_t> cut = counted.bytes;
  // The first frame starts after the 19-byte stream header and the 16 bits of the counted block's
  // header, at bit 168.
  uint64_t bit = (19 + 0) * 8 + 16;
  for (int f = 0; f < 30; ++f) {
    uint32_t flags = 0;
    // The four flags are bits 82 to 85 of the frame, and each one set adds 28 bits: two flags make
    // 86 + 56 = 142. This repeats the reader's arithmetic by hand, so the cut does not depend on
    // the code under test.
    for (int i = 0; i < 4; ++i) flags += (cut[(bit + 82 + i) / 8] >> (7 - (bit + 82 + i) % 8)) & 1;
    bit += 86 + 28 * flags;
  }
  // Keeps 17 to 24 bits beyond the 30th frame, depending on where in a byte it ends. That is less
  // than the 86 bits of the shortest frame, so the 31st can never be complete.
  cut.resize(bit / 8 + 3);
  Fixture("cut.ruv", cut);
  const RunResult run = Shell("ruv decode --raw cut.ruv");
  EXPECT_EQ(run.exitCode, kBadInput);
  // The message gives the block's start, byte 19, and the 40 frames its header announces, not the
  // place of the cut.
  EXPECT_NE(run.err.find("cut.ruv: byte 19: the stream ends inside a block of 40 frames"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("decoded its 30 complete frames"), std::string::npos) << run.err;
  const std::vector<uint8_t> partial = ReadFile(Path("cut.raw"));
  ASSERT_EQ(partial.size(), 30u * 480);
  // The partial output must equal the beginning of the full decode, so a cut later in the block
  // leaves the earlier frames unchanged.
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), reference.begin()));
}

struct BadInputCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int exitCode;
  // A part of the expected message, found anywhere in standard error.
  const char* message;
};

TEST_F(Cli, BadInputsEndWithAMessageAndNoOutput) {
  const std::vector<uint8_t> good = TypicalStream(1, true).bytes;
  std::vector<uint8_t> badLead = good, badRate = good, badVersion = good;
  // Each copy spoils one header field and leaves the others valid, so just one check can fire.
  // Setting byte 1 to 0x40 makes the rate 0x4040 = 16448, and byte 4 is the low byte of the
  // version.
  badLead[0] = 0x52;
  badRate[1] = 0x40;
  badVersion[4] = 2;
  const std::vector<BadInputCase> cases = {
      {"empty.ruv", {}, kBadInput, "empty.ruv: byte 0: the file is empty"},
      {"short.ruv", {good.begin(), good.begin() + 10}, kBadInput, "short.ruv: byte 10: the file ends after 10 bytes"},
      {"lead.ruv", badLead, kBadInput, "lead.ruv: byte 0: the file starts with the byte 0x52"},
      {"rate.ruv", badRate, kBadInput, "rate.ruv: byte 1: the header gives a sample rate of 16448 Hz"},
      {"version.ruv", badVersion, kBadInput, "version.ruv: byte 3: the header gives stream version 2"},
  };
  // Decoding with loss reads the stream another way and must say the same.
  for (const BadInputCase& c : cases) {
    Fixture(c.name, c.bytes);
    for (const std::string command : {"ruv decode ", "ruv decode --loss 5 "}) {
      const RunResult run = Shell(command + c.name);
      EXPECT_EQ(run.exitCode, c.exitCode) << command << c.name;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // Checked after each command, since a file left by the first would make the second fail for
      // another reason.
      EXPECT_FALSE(fs::exists(Path(fs::path(c.name).replace_extension(".wav").string()))) << c.name;
    }
  }
  // A folder or a missing file is an I/O error with its own exit code, apart from a file that
  // opens but holds a bad stream.
  fs::create_directory(Path("folder.ruv"));
  const RunResult folder = Shell("ruv decode folder.ruv");
  EXPECT_EQ(folder.exitCode, kIo);
  EXPECT_NE(folder.err.find("folder.ruv: is a directory"), std::string::npos) << folder.err;
  const RunResult missing = Shell("ruv decode missing.ruv");
  EXPECT_EQ(missing.exitCode, kIo);
  EXPECT_NE(missing.err.find("missing.ruv: cannot open: No such file or directory"), std::string::npos);

  // Untagged and cut: no mode can be trusted, so the tool asks for one.
  std::vector<uint8_t> plainCut = TypicalStream(1, false).bytes;
  // The cut takes the end-of-stream block away, and with it the strongest evidence that
  // DecideCodingMode accepts for a mode found by parsing.
  plainCut.resize(plainCut.size() - 30);
  Fixture("plain-cut.ruv", plainCut);
  const RunResult undecided = Shell("ruv decode plain-cut.ruv");
  EXPECT_EQ(undecided.exitCode, kBadInput);
  EXPECT_NE(undecided.err.find("cannot tell the coding mode"), std::string::npos) << undecided.err;
  EXPECT_NE(undecided.err.find("--mode"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("plain-cut.wav")));
  // With the mode given, the tool decodes what it can. The exit code still reports bad input
  // because the stream is cut, but this time the output is kept.
  const RunResult given = Shell("ruv decode plain-cut.ruv --mode 1");
  EXPECT_EQ(given.exitCode, kBadInput);
  EXPECT_TRUE(fs::exists(Path("plain-cut.wav")));
}

TEST_F(Cli, DamageInsideTheStreamIsReportedAndTheSoundPartKept) {
  const FixtureStream fixture = TypicalStream(0, true, 9);
  std::vector<uint8_t> invalid = fixture.bytes;
  // Block 3 is the one right after the silent block. Its first byte becomes an invalid code, and
  // since a block's length follows from its code, nothing after it can be located.
  invalid[fixture.blockOffsets[3]] = 0xFD;
  Fixture("invalid.ruv", invalid);
  RunResult run = Shell("ruv decode --raw invalid.ruv");
  EXPECT_EQ(run.exitCode, kBadInput);
  EXPECT_NE(run.err.find("invalid.ruv: byte " + std::to_string(fixture.blockOffsets[3]) +
                         ": invalid block code 0xFD"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(Path("invalid.raw")).size(), (16 + 8) * 480u);  // two blocks, then the silence

  std::vector<uint8_t> trailing = fixture.bytes;
  // Bytes after the end-of-stream block cost no speech, so the tool warns, exits with 0 and writes
  // all 45 frames.
  trailing.insert(trailing.end(), {0xDE, 0xAD});
  Fixture("trailing.ruv", trailing);
  run = Shell("ruv decode --raw trailing.ruv");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("warning: trailing.ruv: byte " + std::to_string(fixture.bytes.size()) +
                         ": 2 bytes follow the end-of-stream block"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(Path("trailing.raw")).size(), (kTypicalDecodedFrames + 8) * 480u);
  // -q must silence the warning too; -f is there because trailing.raw exists from the run before.
  EXPECT_EQ(Shell("ruv decode --raw -q -f trailing.ruv").err, "");
}

TEST_F(Cli, ExistingOutputIsKeptWithoutForce) {
  Fixture("a.ruv", TypicalStream(1, true).bytes);
  WriteFile(Path("a.wav"), {'k', 'e', 'e', 'p'});
  const RunResult refused = Shell("ruv decode a.ruv");
  EXPECT_EQ(refused.exitCode, kIo);
  EXPECT_NE(refused.err.find("a.wav: exists; use --force to replace it"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(Path("a.wav")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

  // A stream that fails leaves the old file alone even with --force.
  Fixture("bad.ruv", {0xF8, 1, 2});
  WriteFile(Path("bad.wav"), {'o', 'l', 'd'});
  // The stream has the right lead byte but ends after 3 bytes, so it fails at the header. The old
  // file must survive, which means that --force may not remove it before decoding has succeeded.
  EXPECT_EQ(Shell("ruv decode -f bad.ruv").exitCode, kBadInput);
  EXPECT_EQ(ReadFile(Path("bad.wav")), (std::vector<uint8_t>{'o', 'l', 'd'}));

  EXPECT_EQ(Shell("ruv decode -f a.ruv").exitCode, 0);
  EXPECT_EQ(ParseWav(ReadFile(Path("a.wav"))).dataSize, (kTypicalDecodedFrames + 8) * 480u);
  // Listing also returns dot files, and Shell removes its own captures, so a temporary file left
  // by the tool would appear here.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.ruv", "a.wav", "bad.ruv", "bad.wav"}));  // no temporaries
}

TEST_F(Cli, UnwritableOutputsFailWithTheReason) {
  Fixture("a.ruv", TypicalStream(1, true).bytes);
  // On Linux, /dev/full opens normally and fails each write with ENOSPC. It already exists, yet
  // the test expects the write error and not a refusal to replace it.
  RunResult run = Shell("ruv decode a.ruv -o /dev/full");
  EXPECT_EQ(run.exitCode, kIo);
  EXPECT_NE(run.err.find("/dev/full: write error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos);

  // The redirection inside the command line wins over the one Shell puts around it, so the samples
  // go to the full device.
  run = Shell("ruv decode - < a.ruv > /dev/full");
  EXPECT_EQ(run.exitCode, kIo);
  EXPECT_NE(run.err.find("<stdout>: write error"), std::string::npos) << run.err;

  run = Shell("ruv decode a.ruv -o no/such/folder/a.wav");
  EXPECT_EQ(run.exitCode, kIo);
  EXPECT_NE(run.err.find("create the folder first"), std::string::npos) << run.err;

  run = Shell("ruv decode a.ruv -o .");
  EXPECT_EQ(run.exitCode, kIo);
  EXPECT_NE(run.err.find("is a directory"), std::string::npos) << run.err;
}

TEST_F(Cli, BatchDecodesTheGoodFilesAndNamesTheBadOne) {
  for (uint32_t i = 0; i < 5; ++i) Fixture("s" + std::to_string(i) + ".ruv", TypicalStream(i % 3, true, i).bytes);
  // Exactly 19 bytes, a full header's length, so the complaint is about the first byte, 'n'
  // (0x6E), and not about a short file.
  Fixture("bad.ruv", {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm', '!', '!', '!', '!', '!', '!', '!'});
  // The bad file stands in the middle to show that files after it still decode. One failure sets
  // the exit code of the whole batch.
  const RunResult run = Shell("ruv decode -j 3 -d out s0.ruv s1.ruv bad.ruv s2.ruv s3.ruv s4.ruv");
  EXPECT_EQ(run.exitCode, kBadInput);
  EXPECT_NE(run.err.find("bad.ruv: byte 0: the file starts with the byte 0x6E"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 of 6 files had problems"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("decoding ["), std::string::npos);  // no progress bar off a terminal
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ParseWav(ReadFile(Path("out/s" + std::to_string(i) + ".wav"))).dataSize,
              (kTypicalDecodedFrames + 8) * 480u);
  }
  EXPECT_FALSE(fs::exists(Path("out/bad.wav")));
}

// Covers missing and unknown commands, values out of range and options that contradict each other,
// then names that would collide. All must end with the usage code and some message.
TEST_F(Cli, UsageErrorsAreRefusedBeforeAnyWork) {
  Fixture("a.ruv", TypicalStream(1, true).bytes);
  Fixture("b.ruv", TypicalStream(1, true).bytes);
  for (const char* line : {"ruv", "ruv decode", "ruv decode a.ruv --rate 9000", "ruv decode a.ruv --bits 12",
                           "ruv decode a.ruv --mode 3", "ruv decode a.ruv b.ruv -o x.wav",
                           "ruv decode a.ruv -o x.wav -d out", "ruv decode - a.ruv -d out", "ruv frobnicate",
                           "ruv decode -q -v a.ruv"}) {
    const RunResult run = Shell(line);
    EXPECT_EQ(run.exitCode, kUsage) << line << ": " << run.err;
    EXPECT_FALSE(run.err.empty()) << line;
  }
  // A second a.ruv in another folder: with -d, both inputs map to out/a.wav.
  mkdir(Path("x").c_str(), 0755);
  Fixture("x/a.ruv", TypicalStream(1, true).bytes);
  // A valid stream named .wav, whose default output name is its own. Even -f must not let the tool
  // overwrite its input.
  Fixture("talk.wav", TypicalStream(1, true).bytes);
  const RunResult onto = Shell("ruv decode -f talk.wav");
  EXPECT_EQ(onto.exitCode, kUsage);
  EXPECT_NE(onto.err.find("talk.wav would decode onto itself"), std::string::npos) << onto.err;
  const RunResult clash = Shell("ruv decode a.ruv x/a.ruv -d out");
  EXPECT_EQ(clash.exitCode, kUsage);
  EXPECT_NE(clash.err.find("would both decode to out/a.wav"), std::string::npos) << clash.err;
  // The clash must be noticed before the first of the two files is written.
  EXPECT_FALSE(fs::exists(Path("out/a.wav")));

  const RunResult help = Shell("ruv --help");
  EXPECT_EQ(help.exitCode, 0);
  const std::string text(help.out.begin(), help.out.end());
  for (const char* part : {"decode", "info", "Exit codes", "130"}) EXPECT_NE(text.find(part), std::string::npos);
  const RunResult version = Shell("ruv --version");
  EXPECT_EQ(version.exitCode, 0);
  // A search that may match only at position 0, so this tests that the text begins with "ruv ".
  EXPECT_EQ(std::string(version.out.begin(), version.out.end()).rfind("ruv ", 0), 0u);
}

// A tagged stream from a pipe decodes while it arrives: the PCM of the first
// blocks comes out before the rest of the stream has been written.
TEST_F(Cli, PipeDecodesBlocksAsTheyArrive) {
  const FixtureStream fixture = TypicalStream(1, true, 2);
  int feed[2], drain[2];
  // `feed` carries the stream to the child's standard input, and `drain` brings its PCM back.
  ASSERT_EQ(pipe(feed), 0);
  ASSERT_EQ(pipe(drain), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(feed[0], STDIN_FILENO);
    dup2(drain[1], STDOUT_FILENO);
    // The child must not keep feed[1]: holding the write end of its own input, it would never see
    // end of file. The test on `fd` spares the descriptors now serving as standard input and
    // output.
    for (int fd : {feed[0], feed[1], drain[0], drain[1]}) {
      if (fd > STDOUT_FILENO) close(fd);
    }
    execl(RUV_BINARY, "ruv", "decode", "-", "--raw", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops the child's ends as well. With drain[1] still open here, the read loop below
  // would never reach end of file.
  close(feed[0]);
  close(drain[1]);
  // Everything up to the end of the second block (16 frames).
  const size_t firstPart = fixture.blockOffsets[2];
  ASSERT_EQ(write(feed[1], fixture.bytes.data(), firstPart), static_cast<ssize_t>(firstPart));
  std::vector<uint8_t> pcm;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pcm.size() < 16 * 480 && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{drain[0], POLLIN, 0};
    // poll returns 0 after 100 ms without data, which brings control back to the deadline test. A
    // plain read could hang for good if the tool waited for the whole stream.
    if (poll(&ready, 1, 100) <= 0) continue;  // wait without blocking past the deadline
    uint8_t chunk[4096];
    const ssize_t got = read(drain[0], chunk, sizeof chunk);
    if (got <= 0) break;
    pcm.insert(pcm.end(), chunk, chunk + got);
  }
  // Equality also rules out extra output: the silent block has not been sent, so nothing beyond 16
  // * 480 = 7680 bytes may come.
  EXPECT_EQ(pcm.size(), 16u * 480) << "PCM of the first two blocks before the rest of the stream";
  const size_t rest = fixture.bytes.size() - firstPart;
  ASSERT_EQ(write(feed[1], fixture.bytes.data() + firstPart, rest), static_cast<ssize_t>(rest));
  close(feed[1]);
  // Read to end of file before waiting for the child: if it blocked on a full pipe, waitpid would
  // never return.
  for (;;) {
    uint8_t chunk[4096];
    const ssize_t got = read(drain[0], chunk, sizeof chunk);
    if (got <= 0) break;
    pcm.insert(pcm.end(), chunk, chunk + got);
  }
  close(drain[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(pcm.size(), (kTypicalDecodedFrames + 8) * 480u);
}

// Ctrl-C while a pipe is still delivering: exit 130, no output, no temporary.
TEST_F(Cli, InterruptRemovesThePartialOutput) {
  const std::vector<uint8_t> stream = TypicalStream(1, true).bytes;
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With no standard input (as in CI), the pipe may have got descriptor 0 already.
    if (feed[0] != STDIN_FILENO) {
      dup2(feed[0], STDIN_FILENO);
      close(feed[0]);
    }
    close(feed[1]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    execl(RUV_BINARY, "ruv", "decode", "-", "-o", "out.wav", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(feed[0]);
  // Only the first 200 bytes are sent and feed[1] stays open, so the decoder keeps waiting for
  // input and cannot finish before the signal.
  ASSERT_EQ(write(feed[1], stream.data(), 200), 200);
  // Wait until the decoder has started its temporary output.
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    // The temporary's name starts with ".out.wav.", and up to 500 rounds of 10 ms give it about 5
    // seconds to appear. Interrupting earlier would leave nothing to clean up and prove nothing.
    for (const std::string& name : Listing()) started |= name.find(".out.wav.") == 0;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(started);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // Closed only after the child has gone, so the signal ended it and not the end of its input.
  close(feed[1]);
  // The tool must catch the signal and exit by itself with 130, which is 128 plus the number of
  // SIGINT. Dying of the signal would fail here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kInterrupted);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Listing().empty()) << Listing().front();
}

// On a terminal, encode draws a progress line (cleared before the summary);
// elsewhere it prints none. `script` gives the command a terminal.
TEST_F(Cli, EncodeShowsProgressOnATerminalOnly) {
  Fixture("a.ruv", TypicalStream(1, true, 5).bytes);
  // Makes speech to encode out of a decoded fixture: 45 frames, 1.35 s, which the progress line
  // shows as 1.4 s.
  ASSERT_EQ(Shell("ruv decode -q a.ruv -o speech.wav").exitCode, 0);
  if (Shell("command -v script").exitCode != 0) GTEST_SKIP() << "script (util-linux) is not installed";
  // `script` can be installed where no pseudo-terminal is available, as in some containers, so a
  // trial run decides whether to skip.
  if (Shell("script -qec true /dev/null").exitCode != 0) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  // Quoted twice: the inner quotes protect the binary's path in the shell that `script` starts,
  // the outer ones make the whole command one argument. The path is spelled out because the `ruv`
  // function of Shell does not exist in that new shell.
  const RunResult tty = Shell("script -qec " + Quote(Quote(RUV_BINARY) + " encode speech.wav -o x.ruv") + " /dev/null");
  ASSERT_EQ(tty.exitCode, 0) << tty.err;
  const std::string screen(tty.out.begin(), tty.out.end());
  EXPECT_NE(screen.find("\r\033[Kencoding speech.wav: "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" of 1.4 s ("), std::string::npos) << screen;
  // The summary begins with the same return and erase-line sequence as the progress text, which
  // wipes the last progress line.
  EXPECT_NE(screen.find("\r\033[Kruv: speech.wav -> x.ruv: coding mode 1"), std::string::npos) << screen;

  // Standard error goes to a file here, so neither progress nor escape sequences may appear. -f
  // replaces the x.ruv of the first run.
  const RunResult piped = Shell("ruv encode -f speech.wav -o x.ruv");
  ASSERT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err.find("encoding"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find('\033'), std::string::npos) << piped.err;
}

TEST_F(Cli, InfoReportsLayoutInTextAndJson) {
  // Untagged, so the info command has to find mode 2 by parsing and show how each mode fared.
  const FixtureStream fixture = TypicalStream(2, false, 12);
  Fixture("a.ruv", fixture.bytes);
  const RunResult text = Shell("ruv info a.ruv");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string out(text.out.begin(), text.out.end());
  // 37 decoded and 8 silent frames make 45, and 45 * 30 ms = 1.350 s. The end-of-stream block
  // counts as the seventh block.
  for (const char* line :
       {"coding mode:  2 (found by parsing", "duration:     1.350 s (45 frames)",
        "blocks:       7: 4 of eight frames, 1 counted, 1 silent, 0 frameless, 1 end of stream",
        "problems:     none", "mode 2:     reads the stream to its end-of-stream block"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }

  const RunResult json = Shell("ruv info --json --blocks a.ruv");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["coding_mode"], 2);
  EXPECT_EQ(j["mode_source"], "parse");
  EXPECT_EQ(j["frames"], 45);
  EXPECT_EQ(j["duration_ms"], 1350);
  EXPECT_EQ(j["blocks"]["silent"], 1);
  EXPECT_EQ(j["blocks"]["end_of_stream"], 1);
  ASSERT_EQ(j["block_list"].size(), fixture.blockOffsets.size());
  // Compares the reader's layout with the offsets and sizes that the fixture recorded while
  // building the stream.
  for (size_t i = 0; i < fixture.blockOffsets.size(); ++i) {
    EXPECT_EQ(j["block_list"][i]["offset"], fixture.blockOffsets[i]);
    EXPECT_EQ(j["block_list"][i]["bytes"], fixture.blockBytes[i]);
  }
  EXPECT_EQ(j["block_list"][2]["kind"], "silent");

  std::vector<uint8_t> cut = TypicalStream(0, true, 12).bytes;
  // In mode 0 a block of eight frames takes 195 bytes, so the second runs from byte 214 to 409 and
  // a cut at 300 falls inside it.
  cut.resize(300);
  Fixture("cut.ruv", cut);
  const RunResult damaged = Shell("ruv info --json cut.ruv a.ruv");
  EXPECT_EQ(damaged.exitCode, kBadInput);
  const nlohmann::json both = nlohmann::json::parse(damaged.out);
  // Two inputs give an array in the order of the arguments, where a single one gave a bare object.
  // The sound file is still reported in full although the first sets the exit code.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["problems"][0]["kind"], "truncated_block");
  EXPECT_EQ(both[0]["problems"][0]["offset"], 19 + 195);
  EXPECT_EQ(both[0]["problems"][0]["loses_speech"], true);
  EXPECT_EQ(both[1]["problems"].size(), 0u);

  // Five bytes are too few for a header, yet the wrong first byte, 'h' (0x68), is what gets
  // reported. ruv is last in the pipeline, so the exit code is its own.
  const RunResult garbage = Shell("printf 'hello' | ruv info -");
  EXPECT_EQ(garbage.exitCode, kBadInput);
  EXPECT_NE(garbage.err.find("<stdin>: byte 0: the file starts with the byte 0x68"), std::string::npos) << garbage.err;
}

}  // namespace
}  // namespace ruv::testing
