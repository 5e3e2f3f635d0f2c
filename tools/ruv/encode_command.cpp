// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv encode: speech (WAV, FLAC or raw PCM at any rate and channel count) to a
// coded stream in coding mode 0, 1 or 2.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "commands.h"
#include "interrupt.h"
#include "messages.h"
#include "pcm_sink.h"
#include "progress.h"
#include "ruv.h"
#include "ruv_encoder/encoder.h"
#include "speech_input.h"

namespace ruv::cli {
namespace {

// Codes speech from a file or standard input into a stream, piece by piece. AddEncodeCommand binds
// the command line to one set of options, and its callback hands them to RunEncode, which refuses
// bad options and outputs before it opens anything. EncodeInto then repeats read, code and drain
// until the reader reports the end. One EncodedStream lives through the whole run: its buffers are
// emptied after each piece, while its counts build up for the summary. The sink ends with Finish
// on success or Abandon on failure.
struct EncodeOptions {
  std::string input;
  std::optional<std::string> output;
  uint32_t mode = 1;
  int quality = 5;
  double bitRate = 0.0;
  bool vad = false;
  int complexity = encoder::kMaxComplexity;
  bool raw = false;
  int rawRate = 8000;
  int rawChannels = 1;
  bool force = false;
  bool quiet = false;
};

// The text goes in as an argument, not as the format, so a percent sign in a file name prints as
// it is.
void PrintError(const std::string& text) { std::fprintf(stderr, "ruv: %s\n", text.c_str()); }

// Beside the input with the extension .ruv; standard input goes to standard output.
std::string OutputFor(const EncodeOptions& options) {
  // An explicit -o wins even when the input is standard input.
  if (options.output) return *options.output;
  if (options.input == "-") return "-";
  std::filesystem::path out(options.input);
  // Replaces an existing extension or adds a missing one: talk.wav and talk both give talk.ruv, so
  // two inputs that differ only in extension share an output name.
  out.replace_extension(".ruv");
  return out.string();
}

// What --vad's silent blocks saved: a silent block carries its eight frames
// like any block, so only coding mode 2, whose frames there go without fixed
// codebooks, saves bytes: the fixed codebooks the threshold would have kept
// there, or, with a target bit rate, what the speech alone does not spend.
std::string SilentBlocksText(const EncodeOptions& options, const encoder::EncodedStream& s) {
  const std::string blocks = std::to_string(s.silentBlocks) + " silent blocks";
  if (s.codingMode != RUV_MODE_PER_SUBFRAME) {
    return blocks + " (no bytes saved: coding mode " + std::to_string(s.codingMode) +
           "'s frames are all one size; players may skip decoding them)";
  }
  if (options.bitRate > 0) return blocks + " (coded without fixed codebooks, outside the target: it holds for the speech)";
  // Widened to 64 bits before the multiplication so that a long stream cannot overflow it. Adding
  // 7 rounds up to whole bytes: 9 bits count as (9 + 7) / 8 = 2 bytes.
  const uint64_t saved = (uint64_t{s.fixedSubframesLeftOut} * RUV_FRAME_BITS_MODE2_FIXED + 7) / 8;
  return blocks + " (coded without fixed codebooks: about " + std::to_string(saved) + " bytes saved)";
}

// Puts the line together in pieces: `text` is reused for each piece, so it must be appended to
// `line` before the next snprintf overwrites it.
std::string SummaryLine(const EncodeOptions& options, const std::string& output, const encoder::EncodedStream& s,
                        uint64_t bytes, double seconds) {
  char text[256];
  // Uses the bytes sent and the stream's own duration: 16000 bytes over 20 s are 6400 bit/s. A
  // stream of no length shows 0 instead of dividing by zero.
  const double bitRate = s.Seconds() > 0 ? static_cast<double>(bytes) * 8.0 / s.Seconds() : 0.0;
  std::snprintf(text, sizeof text, "%s -> %s: coding mode %u, %u frames (%.2f s), %llu bytes, %.0f bit/s",
                DisplayName(options.input).c_str(), DisplayName(output, true).c_str(), s.codingMode, s.frames,
                s.Seconds(), static_cast<unsigned long long>(bytes), bitRate);
  std::string line = text;
  if (s.codingMode == RUV_MODE_PER_SUBFRAME) {
    // Each frame has four subframes, so 100 frames make the total 400. The parenthesis opened here
    // is closed by whichever branch below follows.
    std::snprintf(text, sizeof text, ", fixed codebooks in %u of %u subframes (", s.fixedSubframes, s.frames * 4);
    line += text;
    if (options.bitRate > 0) {
      std::snprintf(text, sizeof text, "target %.0f bit/s, frames %.0f bit/s)", options.bitRate, s.FrameBitRate());
    } else {
      std::snprintf(text, sizeof text, "quality %d)", options.quality);
    }
    line += text;
  }
  if (s.silentBlocks > 0) line += ", " + SilentBlocksText(options, s);
  // Speech time over elapsed time: 60 s coded in 0.5 s shows 120x. Too short a run to measure
  // shows 0x.
  std::snprintf(text, sizeof text, ", %.0fx real time", seconds > 0 ? s.Seconds() / seconds : 0.0);
  return line + text;
}

// "encoding talk.wav: 12.3 of 60.0 s (20 %)", or without the total when the
// length of the input is not known.
std::string ProgressText(const std::string& name, uint64_t samples, std::optional<uint64_t> total) {
  char text[128];
  const double seconds = static_cast<double>(samples) / encoder::kSampleRate;
  // A known length of zero is treated like an unknown one, which keeps the percentage from
  // dividing by zero.
  if (total && *total > 0) {
    const double all = static_cast<double>(*total) / encoder::kSampleRate;
    // The expected length may turn out too short, so only the percentage is capped: 61 s read of
    // 60 expected shows 100 %, with both times as they are.
    std::snprintf(text, sizeof text, ": %.1f of %.1f s (%.0f %%)", seconds, all,
                  100.0 * std::min(1.0, seconds / all));
  } else {
    std::snprintf(text, sizeof text, ": %.1f s", seconds);
  }
  return "encoding " + name + text;
}

// Sends what `coded` holds to the sink and clears it, keeping the counts;
// `written` counts the bytes sent.
Status Drain(PcmSink& sink, encoder::EncodedStream& coded, uint64_t& written) {
  // The buffers are cleared and the bytes counted even when the write fails. The callers then stop
  // with the error, so that count is not reported.
  Status status = sink.Write(coded.bytes);
  written += coded.bytes.size();
  // Emptying these after each piece keeps memory from growing with the input and keeps bytes
  // already sent from going out again.
  coded.bytes.clear();
  coded.blockOffsets.clear();
  coded.reconstruction.clear();
  return status;
}

// Codes the input into the sink as it arrives, a piece at a time, so that a
// live capture streams and a long file is never held whole; a signal stops
// it between pieces.
Status EncodeInto(PcmSink& sink, encoder::SpeechReader& reader, const std::string& name,
                  const encoder::EncoderOptions& options, ProgressLine& progress, encoder::EncodedStream& coded,
                  uint64_t& written) {
  // One encoder serves all pieces, because its state has to carry over from one to the next; a new
  // one for each piece would break the signal at the joins.
  encoder::StreamEncoder encoder(options);
  std::vector<int16_t> samples;
  uint64_t total = 0;
  for (bool done = false; !done;) {
    // Checked before each read, so a signal during the last piece does not stop the run: the loop
    // ends and the stream is finished as usual.
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, Located(name, std::nullopt, "interrupted"));
    // Must be empty before each read, since `total` below adds the whole size of the vector.
    samples.clear();
    // Read can deliver samples and set `done` in the same call. The loop tests `done` only after
    // the body, so that last piece is still coded.
    if (const encoder::Status s = reader.Read(samples, done); !s.ok()) return Status::Fail(ExitCodeFor(s), s.error);
    encoder.Write(samples, coded);
    total += samples.size();
    if (Status s = Drain(sink, coded, written); !s.ok()) return s;
    progress.Show(ProgressText(name, total, reader.ExpectedSamples()));
  }
  // Finish can leave more coded data behind, so a second Drain has to follow, or the end of the
  // stream would be lost. An empty input comes through here too.
  encoder.Finish(coded);
  return Drain(sink, coded, written);
}

ExitCode RunEncode(const EncodeOptions& options) {
  const encoder::EncoderOptions encoderOptions{options.mode, options.quality, options.bitRate, options.vad,
                                                options.complexity};
  if (const encoder::Status status = encoder::CheckOptions(encoderOptions); !status.ok()) {
    PrintError(status.error);
    return ExitCode::kUsage;
  }
  // Tells an -o given with an empty name from no -o at all; OutputFor would pass the empty name on
  // as a path.
  if (options.output && options.output->empty()) {
    PrintError("the output file name given with -o is empty; name a file, or - for standard output");
    return ExitCode::kUsage;
  }
  const std::string output = OutputFor(options);
  if (output == "-" && isatty(STDOUT_FILENO)) {
    PrintError("will not write a stream to a terminal; redirect standard output or give -o FILE");
    return ExitCode::kUsage;
  }
  // Comes before the input is opened, so a refused output consumes nothing from standard input.
  if (Status status = CheckOutputPath(output, options.force); !status.ok()) {
    PrintError(status.message);
    return status.code;
  }

  const encoder::AudioInputOptions inputOptions{options.raw, {options.rawRate, options.rawChannels}};
  Result<SpeechInput> input =
      OpenSpeechInput(options.input, inputOptions, "for headerless 16-bit PCM use --raw with --raw-rate");
  if (!input.ok()) {
    PrintError(input.status().message);
    return input.status().code;
  }
  const std::string name = DisplayName(options.input);
  // Needs the identity of the opened input, so it cannot move up to the other checks. It must stay
  // ahead of OpenPcmSink, which with --force may replace the very file being read.
  if (Status status = CheckOutputIsNotInput(output, input.value().id, name); !status.ok()) {
    PrintError(status.message);
    return status.code;
  }

  // The raw container suits a coded stream, whose bytes carry their own structure and need no
  // audio header around them.
  Result<std::unique_ptr<PcmSink>> sink = OpenPcmSink(output, PcmFormat{Container::kRaw, 8000, 16}, options.force);
  if (!sink.ok()) {
    PrintError(sink.status().message);
    return sink.status().code;
  }
  // A steady clock, so that setting the system time does not distort the speed. Waiting for input
  // counts as well: a live capture shows about 1x.
  const auto start = std::chrono::steady_clock::now();
  encoder::EncodedStream coded;
  uint64_t written = 0;
  ProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
  Status status = EncodeInto(*sink.value(), *input.value().reader, name, encoderOptions, progress, coded, written);
  // Takes the progress line away before any message, so that the two do not share a line.
  progress.Clear();
  if (!status.ok()) {
    // Every failure in EncodeInto ends here, not only a signal. Standard output cannot be taken
    // back, so the message claims a removal only for a named file.
    sink.value()->Abandon();
    if (status.code == ExitCode::kInterrupted && output != "-") status.message += "; the partial output was removed";
    PrintError(status.message);
    return status.code;
  }
  // Finishing can fail too, so the summary and the success code wait for it.
  if (Status finished = sink.value()->Finish(); !finished.ok()) {
    PrintError(finished.message);
    return finished.code;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Goes to standard error because standard output may be carrying the stream.
  if (!options.quiet) std::fprintf(stderr, "ruv: %s\n", SummaryLine(options, output, coded, written, seconds).c_str());
  return ExitCode::kOk;
}

}  // namespace

// The options are shared because CLI11 keeps references to the fields and uses them when it
// parses, after this function has returned. The callback's copy of the pointer keeps them alive;
// `result` is held by reference, so the caller must keep it until parsing is over.
void AddEncodeCommand(CLI::App& app, ExitCode& result) {
  auto options = std::make_shared<EncodeOptions>();
  CLI::App* command = app.add_subcommand("encode", "Encode speech to a stream");
  // The rates follow from the frame sizes: 86 bits at 2867 bit/s make a frame 30 ms long, so 4600
  // bit/s is 138 bits a frame, 6467 is 194 and 6600 is 198.
  command->footer(
      "Reads WAV, FLAC or headerless 16-bit little-endian PCM (.raw, .pcm or --raw) at any\n"
      "rate and channel count; channels are averaged and the rate converted to 8000 Hz.\n"
      "The stream goes beside the input with the extension .ruv, or to FILE with -o;\n"
      "'-' reads standard input and writes standard output. Headerless input is coded\n"
      "as it arrives: arecord -t raw -f S16_LE | ruv encode - --raw > a.ruv.\n"
      "Coding modes: 0 = both fixed codebooks (6467 bit/s), 1 = codebook B only\n"
      "(4600 bit/s), 2 = fixed codebooks only in the subframes where they remove the most\n"
      "weighted error: at a threshold set by the quality (2867 to 6600 bit/s; the rate\n"
      "reached is printed), or, with --bitrate, at one that a bit reservoir moves to\n"
      "keep the frames at that average rate.\n"
      "--complexity below 10 trades listening quality for speed at the same bit rate:\n"
      "below 9 mode 1 chooses without looking a subframe ahead, below 8 every frame is\n"
      "coded once, with the LSPs nearest its spectrum; 0 is 4 (modes 0 and 2) to 6\n"
      "(mode 1) times as fast as 10, for 0.1 to 0.2 lower PESQ.\n"
      "--vad writes eight-frame stretches whose every frame is below -60 dBFS as silent\n"
      "blocks, which players may replace by silence without decoding them. They carry\n"
      "their eight frames like any block: in coding mode 2 without fixed codebooks (86\n"
      "bits a frame), which saves bytes; modes 0 and 1, whose frames are all one size,\n"
      "save nothing.");
  command->add_option("input", options->input, "Speech file; - for standard input")->required();
  command->add_option("-o,--output", options->output, "Stream file; - for standard output");
  // default_str sets only the text in the help. The value in effect is the initializer in
  // EncodeOptions, so the two must change together, here and below.
  command->add_option("-m,--mode", options->mode, "Coding mode 0, 1 or 2")
      ->check(NonEmpty())
      ->check(CLI::IsMember({0u, 1u, 2u}))
      ->default_str("1");
  // Kept in a variable so that --bitrate can exclude it. Giving both is a parse error, while the
  // default quality does not count as given.
  CLI::Option* quality =
      command->add_option("--quality", options->quality, "Coding mode 2: 0 (lowest rate) to 10 (highest)")
          ->check(CLI::Range(0, 10))
          ->default_str("5");
  command->add_option("--bitrate", options->bitRate, "Coding mode 2: average bit rate of the frames to aim at")
      ->check(CLI::Range(encoder::kMinTargetBitRate, encoder::kMaxTargetBitRate))
      ->excludes(quality);
  command->add_flag("--vad", options->vad, "Write quiet stretches as silent blocks");
  command->add_option("--complexity", options->complexity,
                      "How widely to search: 0 (fastest) to 10 (best listening quality)")
      ->check(CLI::Range(0, encoder::kMaxComplexity))
      ->default_str(std::to_string(encoder::kMaxComplexity));
  command->add_flag("--raw", options->raw, "Read headerless 16-bit little-endian PCM");
  command->add_option("--raw-rate", options->rawRate, "Sample rate of raw input in Hz")
      ->check(CLI::Range(1000, 384000))
      ->default_str("8000");
  command->add_option("--raw-channels", options->rawChannels, "Channels of raw input")
      ->check(CLI::Range(1, 64))
      ->default_str("1");
  command->add_flag("-f,--force", options->force, "Replace an existing output file");
  command->add_flag("-q,--quiet", options->quiet, "Print errors only");
  // A CLI11 callback returns nothing, so the exit code leaves through `result`.
  command->callback([options, &result] { result = RunEncode(*options); });
}

}  // namespace ruv::cli
