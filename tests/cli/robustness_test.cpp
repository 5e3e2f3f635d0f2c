// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The ruv command under hostile use: invocations a careless or malicious user
// makes, each with the exit code, the message and the files it must leave.
// Every case also holds to what every run must: no temporary file left, and
// no control character but the newline on standard error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "fixture_streams.h"

namespace ruv::testing {
namespace {

struct HostileCase {
  const char* name;
  const char* setup;    // shell lines run first; a.ruv (tagged, coding mode 1) and speech.wav exist
  const char* command;  // the invocation
  int exitCode;
  const char* message;  // a part of standard error ("" for none expected)
  const char* check;    // a shell test that must pass afterwards ("" for none)
  bool jsonOut = false; // standard output must parse as JSON
};

// w.ruv: a.ruv (coding mode 1) with a header tag that says coding mode 0.
constexpr const char* kMistag = "cp a.ruv w.ruv && printf '\\000' | dd of=w.ruv bs=1 seek=8 conv=notrunc 2>/dev/null";
// half.raw: four times the PCM of a.ruv, then as long again of digital silence.
constexpr const char* kHalfSilent =
    "ruv decode -q --raw a.ruv -o s.raw && cat s.raw s.raw s.raw s.raw > sound.raw && "
    "head -c $(stat -c %s sound.raw) /dev/zero > quiet.raw && cat sound.raw quiet.raw > half.raw";

// A name of 255 bytes, the longest a file name may be: 251 x and an extension.
const std::string kLongStem(251, 'x');

std::vector<HostileCase> Cases() {
  static const std::string longSetup = "cp a.ruv " + kLongStem + ".ruv";
  static const std::string longCommand = "ruv decode " + kLongStem + ".ruv";
  static const std::string longCheck = "test -f " + kLongStem + ".wav";
  return {
      // The output may never be the input, by any name, with or without --force.
      {"DecodeOntoItselfWithForce", "cp a.ruv keep", "ruv decode a.ruv -o a.ruv -f", 2,
       "a.ruv: is the input a.ruv itself", "cmp a.ruv keep"},
      {"DecodeOntoItselfThroughDotSlash", "cp a.ruv keep", "ruv decode a.ruv -o ./a.ruv -f", 2, "is the input",
       "cmp a.ruv keep"},
      {"DecodeOntoAHardLink", "cp a.ruv keep && ln a.ruv hard.ruv", "ruv decode a.ruv -o hard.ruv -f", 2,
       "hard.ruv: is the input a.ruv itself", "cmp a.ruv keep && cmp hard.ruv keep"},
      {"DecodeOntoASymlink", "cp a.ruv keep && ln -s a.ruv link.ruv", "ruv decode a.ruv -o link.ruv -f", 2,
       "link.ruv: is the input", "cmp a.ruv keep && test -L link.ruv"},
      {"DecodeFromStdinOntoItself", "cp a.ruv keep", "ruv decode - -o a.ruv -f < a.ruv", 2, "is the input <stdin>",
       "cmp a.ruv keep"},
      {"EncodeOntoItself", "cp speech.wav keep", "ruv encode speech.wav -o speech.wav -f", 2,
       "speech.wav: is the input speech.wav itself", "cmp speech.wav keep"},
      // A replaced file keeps its permissions.
      {"ForceKeepsTheModeOfTheReplacedFile", "ruv decode -q a.ruv && chmod 600 a.wav", "ruv decode -f a.ruv", 0, "",
       "test \"$(stat -c %a a.wav)\" = 600"},
      {"ForceKeepsTheModeInEncode", "ruv encode -q speech.wav -o out.ruv && chmod 640 out.ruv",
       "ruv encode -q -f speech.wav -o out.ruv", 0, "", "test \"$(stat -c %a out.ruv)\" = 640"},
      // Messages that say what happened.
      {"DanglingSymlinkAsOutput", "ln -s missing.wav a.wav", "ruv decode a.ruv", 3,
       "a.wav: is a symbolic link to a file that does not exist", "test -L a.wav && test ! -e missing.wav"},
      {"DanglingSymlinkReplacedWithForce", "ln -s missing.wav a.wav", "ruv decode -f a.ruv", 0, "",
       "test -f a.wav && test ! -L a.wav"},
      {"OutputNameOfTheLongestLength", longSetup.c_str(), longCommand.c_str(), 0, "", longCheck.c_str()},
      {"EmptyOutputNameInDecode", "", "ruv decode a.ruv -o ''", 2, "the output file name given with -o is empty",
       "test ! -e a.wav"},
      {"EmptyOutputFolderInDecode", "", "ruv decode a.ruv -d ''", 2, "the folder given with -d is empty",
       "test ! -e a.wav"},
      {"EmptyOutputNameInEncode", "", "ruv encode speech.wav -o ''", 2, "the output file name given with -o is empty",
       "test ! -e speech.ruv"},
      {"ControlCharactersInANameAreEscaped", "", "ruv decode \"$(printf 'bad\\033]0;x\\007.ruv')\"", 3,
       "bad\\x1B]0;x\\x07.ruv: cannot open", ""},
      {"BytesThatAreNotUtf8AreEscaped", "", "ruv info \"$(printf 'n\\377\\\\.ruv')\"", 3, "n\\xFF\\\\.ruv: cannot open",
       ""},
      {"CommandTypoIsNamed", "", "ruv decod a.ruv", 2, "'decod' is not a ruv command; did you mean 'decode'?", ""},
      {"UnknownCommandListsTheCommands", "", "ruv transmogrify", 2, "the commands are decode, info, encode, compare",
       ""},
      // Inputs that are not what they claim.
      {"EncodeADirectory", "mkdir folder", "ruv encode folder -o x.ruv", 3, "folder: is a directory",
       "test ! -e x.ruv"},
      {"EncodeAnEmptyWav", ": > empty.wav", "ruv encode empty.wav", 1, "empty.wav: not a readable audio file",
       "test ! -e empty.ruv"},
      {"CompareADirectory", "mkdir folder", "ruv compare folder speech.wav", 3, "folder: is a directory", ""},
      // An empty value is no value, not the number 0.
      {"EmptyModeInEncode", "", "ruv encode speech.wav --mode ''", 2, "--mode: needs a value, not an empty one",
       "test ! -e speech.ruv"},
      {"EmptyRateInDecode", "", "ruv decode a.ruv --rate ''", 2, "--rate: needs a value, not an empty one",
       "test ! -e a.wav"},
      {"EmptyModeInInfo", "", "ruv info a.ruv --mode ''", 2, "--mode: needs a value, not an empty one", ""},
      // Bytes in no audio format: each command says how it takes headerless PCM.
      {"EncodeTextSaysHowToGiveRawPcm", "echo words > notes.txt", "ruv encode notes.txt", 1,
       "notes.txt: not a readable audio file (Format not recognised.); for headerless 16-bit PCM use --raw with "
       "--raw-rate",
       "test ! -e notes.ruv"},
      {"CompareTextSaysHowToGiveRawPcm", "echo words > notes.txt", "ruv compare notes.txt speech.wav", 1,
       "not a readable audio file (Format not recognised.); headerless 16-bit PCM at 8000 Hz is read from a file "
       "named *.raw or *.pcm",
       ""},
      // Against digital silence the SNR has no finite value: JSON says null.
      {"CompareJsonAgainstDigitalSilence", "ruv decode -q --raw a.ruv -o s.raw && head -c $(stat -c %s s.raw) /dev/zero > quiet.raw",
       "ruv compare --json quiet.raw s.raw > out.json", 0, "", "grep -q '\"snr_db\": null,' out.json"},
      {"InfoJsonOnANameThatIsNotUtf8", "cp a.ruv \"$(printf 'n\\377.ruv')\"", "ruv info --json a.ruv n*.ruv", 0, "",
       "", true},
      // A wrong coding-mode tag is named as such, not as a file cut short.
      {"WrongModeTagIsNamedInDecode", kMistag, "ruv decode w.ruv", 1,
       "the header tag says coding mode 0, but only coding mode 1 reads this stream to its end-of-stream block: "
       "the tag is wrong; decode it with --mode 1",
       ""},
      {"WrongModeTagIsNamedInInfo", kMistag, "ruv info w.ruv", 1, "the header tag says coding mode 0, but only", ""},
      {"WrongModeGivenIsNamed", "", "ruv decode a.ruv --mode 2 -o x.wav", 1,
       "--mode gives coding mode 2, but only coding mode 1 reads", ""},
      // --vad: silent blocks carry their eight frames, as the format has them, so
      // in coding mode 1 the stream is as long as without --vad (and says so);
      // it frames cleanly, decodes to its full length and plays the pause as
      // digital silence, its frames decoded with --keep-silent or not.
      {"VadWritesSilentBlocksWithTheirFrames", kHalfSilent,
       "ruv encode -q half.raw -o plain.ruv && ruv encode --vad half.raw -o vad.ruv", 0,
       "silent blocks (no bytes saved: coding mode 1's frames are all one size",
       "test $(stat -c %s vad.ruv) -eq $(stat -c %s plain.ruv) && ruv info vad.ruv | grep -q 'problems:     none' && "
       "test $(ruv info --json --blocks vad.ruv | grep -c '\"kind\": \"silent\"') -ge 4 && "
       "ruv decode -q --raw vad.ruv -o back.raw && test $(stat -c %s back.raw) -eq $(stat -c %s half.raw) && "
       "ruv decode -q --raw --keep-silent vad.ruv -o kept.raw && test $(stat -c %s kept.raw) -eq $(stat -c %s half.raw) && "
       "test \"$(tail -c 80000 back.raw | tr -d '\\000' | wc -c)\" = 0"},
      // An untagged stream from a pipe is held while ruvfile parses it, then decodes as from a file.
      {"UntaggedStreamFromAPipe",
       "cp a.ruv p.ruv && head -c 14 /dev/zero | dd of=p.ruv bs=1 seek=5 conv=notrunc 2>/dev/null",
       "ruv decode -q --raw - < p.ruv > piped.raw && ruv decode -q --raw p.ruv -o file.raw", 0, "",
       "cmp piped.raw file.raw && test $(stat -c %s file.raw) -gt 10000"},
      // A batch of more files than the limit on open files lets be open at once.
      {"BatchUnderALowLimitOnOpenFiles", "mkdir in && for i in $(seq 30); do cp a.ruv in/s$i.ruv; done",
       "ulimit -n 20 && ruv decode -q -j 16 -d out in/*.ruv", 0, "", "test $(ls out | wc -l) = 30"},
      {"InfoRejectsABadLeadByteAtOnce", "", "ruv info /dev/zero", 1, "starts with the byte 0x00", ""},
      {"InfoOfALargeFileThatIsNoStreamGivesItsSize", "truncate -s 1M zeros.ruv", "ruv info --json zeros.ruv > out.json",
       1, "starts with the byte 0x00", "grep -q '\"bytes\": 1048576,' out.json"},
      {"InfoRejectsABadLeadByteFromAPipeAtOnce", "", "ruv info - < /dev/zero", 1, "starts with the byte 0x00", ""},
  };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public Cli, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, EndsAsAUserExpects) {
  const HostileCase& c = GetParam();
  Fixture("a.ruv", TypicalStream(1, true, 7).bytes);
  ASSERT_EQ(Shell("ruv decode -q a.ruv -o speech.wav").exitCode, 0);
  if (*c.setup != '\0') {
    ASSERT_EQ(Shell(c.setup).exitCode, 0) << c.setup;
  }

  const RunResult run = Shell(c.command);
  EXPECT_EQ(run.exitCode, c.exitCode) << c.command << "\n" << run.err;
  if (*c.message != '\0') {
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  for (char ch : run.err) {
    EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "control character in: " << run.err;
  }
  if (*c.check != '\0') {
    EXPECT_EQ(Shell(c.check).exitCode, 0) << c.check;
  }
  for (const std::string& name : Listing()) EXPECT_EQ(name.find(".ruv-"), std::string::npos) << name;
  if (c.jsonOut) {
    const nlohmann::json parsed = nlohmann::json::parse(run.out.begin(), run.out.end(), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << std::string(run.out.begin(), run.out.end());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1]["file"], "n\\xFF.ruv");
  }
}

INSTANTIATE_TEST_SUITE_P(Invocations, Hostile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

}  // namespace
}  // namespace ruv::testing
