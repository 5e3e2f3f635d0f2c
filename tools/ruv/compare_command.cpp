// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv compare: the waveform fidelity of decoded speech against its original.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "commands.h"
#include "byte_input.h"
#include "interrupt.h"
#include "lossy_decode.h"
#include "messages.h"
#include "ruv_encoder/quality_metrics.h"
#include "speech_input.h"

namespace ruv::cli {
namespace {

// Measures how close decoded speech comes to its original, in one of two ways. Without --loss,
// RunCompare reads both inputs whole as speech and prints one set of figures. With --loss, DECODED
// is a stream: CompareUnderLoss decodes it twice under the same loss model, first concealed and
// then as silence, and the two sets are printed side by side. Both ways get their figures from
// encoder::CompareSpeech and print either aligned text or one JSON object.
struct CompareOptions {
  std::string reference;
  std::string decoded;
  bool json = false;
  std::optional<std::string> loss;  // --loss P[,BURST]: DECODED is a stream, decoded with loss
  uint64_t lossSeed = 1;
};

// A figure in decibels as JSON: three decimals, or null where it has no
// finite value (the SNR against digital silence), which JSON cannot spell.
std::string JsonDb(double db) {
  if (!std::isfinite(db)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", db);
  return text;
}

void PrintFigures(const encoder::QualityFigures& q, bool json) {
  if (json) {
    // The strings returned by JsonDb are temporaries that live until the printf call ends, so
    // their c_str pointers stay valid for it. The text form below needs no such step, since printf
    // spells an infinite figure as inf.
    std::printf(
        "{\"lag\": %d, \"segmental_snr_db\": %s, \"snr_db\": %s, \"log_spectral_distance_db\": %s, "
        "\"segments\": %zu, \"kept_segments\": %zu}\n",
        q.lag, JsonDb(q.segmentalSnrDb).c_str(), JsonDb(q.snrDb).c_str(), JsonDb(q.logSpectralDistanceDb).c_str(),
        q.segments, q.keptSegments);
    return;
  }
  std::printf("lag                    %d samples\n", q.lag);
  std::printf("segmental SNR          %.2f dB (%zu of %zu segments of 20 ms above -50 dBFS)\n", q.segmentalSnrDb,
              q.keptSegments, q.segments);
  std::printf("SNR                    %.2f dB\n", q.snrDb);
  std::printf("log-spectral distance  %.2f dB\n", q.logSpectralDistanceDb);
}

// The longest signal compare takes, so that an endless input fails plainly
// instead of filling memory: four hours at 8000 Hz (two bytes a sample).
constexpr size_t kMaxCompareSamples = size_t{4} * 3600 * encoder::kSampleRate;

// Reads a whole input for comparison.
Status ReadWhole(const std::string& path, std::vector<int16_t>& samples) {
  Result<SpeechInput> input =
      OpenSpeechInput(path, {}, "headerless 16-bit PCM at 8000 Hz is read from a file named *.raw or *.pcm");
  if (!input.ok()) return input.status();
  const std::string name = DisplayName(path);
  for (bool done = false; !done;) {
    // Checked before each Read, so that Ctrl-C ends a long input between two reads instead of
    // after the whole of it.
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, Located(name, std::nullopt, "interrupted"));
    // The reader reports through the encoder's own Status type; ExitCodeFor maps it to the tool's
    // exit codes, and its text is passed on unchanged.
    if (const encoder::Status s = input.value().reader->Read(samples, done); !s.ok()) {
      return Status::Fail(ExitCodeFor(s), s.error);
    }
    // The limit is 4 * 3600 * 8000 = 115,200,000 samples, about 230 MB at two bytes each. A signal
    // of exactly that length still passes. The check follows the Read, so the vector can briefly
    // hold more than the limit.
    if (samples.size() > kMaxCompareSamples) {
      return Status::Fail(ExitCode::kBadInput,
                          Located(name, std::nullopt, "runs longer than the 4 hours compare takes; compare excerpts"));
    }
  }
  return Status::Ok();
}

// Speech samples of 16-bit little-endian PCM bytes.
std::vector<int16_t> Samples(const std::vector<uint8_t>& pcm) {
  // The division drops an odd last byte, which has no partner: 7 bytes give 3 samples.
  std::vector<int16_t> samples(pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first: 0x34 0x12 becomes 0x1234 = 4660. Going through uint16_t keeps the
    // bit pattern, so 0xFF 0xFF becomes -1 and not 65535.
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  }
  return samples;
}

// Prints the two sets of figures under one loss pattern. Only the segmental SNR and the
// log-spectral distance are shown; the lag and the overall SNR that CompareSpeech also gives are
// left out in both forms.
void PrintLossFigures(const LossModel& model, uint64_t lost, uint64_t blocks, const encoder::QualityFigures& concealed,
                      const encoder::QualityFigures& silence, bool json) {
  if (json) {
    // uint64_t is a different underlying type on different platforms, so the counts and the seed
    // are cast to match %llu.
    std::printf(
        "{\"loss_percent\": %.3f, \"burst\": %.3f, \"seed\": %llu, \"lost_blocks\": %llu, \"blocks\": %llu, "
        "\"concealed\": {\"segmental_snr_db\": %s, \"log_spectral_distance_db\": %s}, "
        "\"silence\": {\"segmental_snr_db\": %s, \"log_spectral_distance_db\": %s}}\n",
        model.percent, model.burst, static_cast<unsigned long long>(model.seed), static_cast<unsigned long long>(lost),
        static_cast<unsigned long long>(blocks), JsonDb(concealed.segmentalSnrDb).c_str(),
        JsonDb(concealed.logSpectralDistanceDb).c_str(), JsonDb(silence.segmentalSnrDb).c_str(),
        JsonDb(silence.logSpectralDistanceDb).c_str());
    return;
  }
  std::printf("lost blocks            %llu of %llu (%.1f %% asked, bursts of %.1f, seed %llu)\n",
              static_cast<unsigned long long>(lost), static_cast<unsigned long long>(blocks), model.percent,
              model.burst, static_cast<unsigned long long>(model.seed));
  std::printf("                       concealed   silence\n");
  std::printf("segmental SNR          %6.2f dB   %6.2f dB\n", concealed.segmentalSnrDb, silence.segmentalSnrDb);
  std::printf("log-spectral distance  %6.2f dB   %6.2f dB\n", concealed.logSpectralDistanceDb,
              silence.logSpectralDistanceDb);
}

// REFERENCE against a stream decoded with loss: concealed, and as silence.
ExitCode CompareUnderLoss(const CompareOptions& options, const std::vector<int16_t>& reference) {
  // Parsed before the stream is opened, so a mistyped --loss fails without reading DECODED; the
  // reference has been read by then.
  const std::optional<LossModel> model = ParseLossModel(*options.loss, options.lossSeed);
  if (!model) {
    std::fprintf(stderr, "ruv: --loss takes P or P,BURST: a loss rate in percent (0 to 100) and a mean burst of "
                         "at least 1 block\n");
    return ExitCode::kUsage;
  }
  Result<ByteInput> input = ByteInput::Open(options.decoded);
  std::vector<uint8_t> bytes;
  // A failed open and a failed read end up in the same status. The loop below then does not run,
  // so input.value() is only reached after a successful open.
  Status status = input.ok() ? input.value().ReadAll(bytes) : input.status();
  encoder::QualityFigures figures[2];
  uint64_t lost = 0, blocks = 0;
  // The first pass has conceal 1 and fills figures[0], the second has conceal 0 and fills
  // figures[1], through the index 1 - conceal. PrintLossFigures is called with them in that order.
  for (int conceal = 1; status.ok() && conceal >= 0; --conceal) {
    LossyDecodeSettings settings;
    // The model carries the seed, so both passes lose the same blocks and the two sets of figures
    // differ only by what was played in the gaps.
    settings.loss = model;
    settings.conceal = conceal == 1;
    Result<LossyDecodeResult> decoded = DecodeWithLoss(bytes, input.value().name(), settings);
    if (!decoded.ok()) {
      status = decoded.status();
      break;
    }
    // The second pass overwrites these counts with its own; since both use the same stream and
    // model, one pair stands for the two.
    lost = decoded.value().lostBlocks;
    blocks = decoded.value().blocks;
    figures[1 - conceal] = encoder::CompareSpeech(reference, Samples(decoded.value().pcm));
  }
  if (!status.ok()) {
    std::fprintf(stderr, "ruv: %s\n", status.message.c_str());
    return status.code;
  }
  PrintLossFigures(*model, lost, blocks, figures[0], figures[1], options.json);
  return ExitCode::kOk;
}

ExitCode RunCompare(const CompareOptions& options) {
  // Standard input can be read through only once, so it cannot serve as both signals.
  if (options.reference == "-" && options.decoded == "-") {
    std::fprintf(stderr, "ruv: only one of the two inputs can be standard input\n");
    return ExitCode::kUsage;
  }
  std::vector<int16_t> reference;
  std::vector<int16_t> decoded;
  if (options.loss) {
    if (const Status status = ReadWhole(options.reference, reference); !status.ok()) {
      std::fprintf(stderr, "ruv: %s\n", status.message.c_str());
      return status.code;
    }
    return CompareUnderLoss(options, reference);
  }
  // The pairs hold pointers, so ReadWhole fills the two vectors declared above and not copies of
  // them. The reference is read first, and the first failure ends the command.
  for (auto [path, samples] : {std::pair{&options.reference, &reference}, std::pair{&options.decoded, &decoded}}) {
    if (const Status status = ReadWhole(*path, *samples); !status.ok()) {
      std::fprintf(stderr, "ruv: %s\n", status.message.c_str());
      return status.code;
    }
  }
  PrintFigures(encoder::CompareSpeech(reference, decoded), options.json);
  return ExitCode::kOk;
}

}  // namespace

void AddCompareCommand(CLI::App& app, ExitCode& result) {
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = app.add_subcommand("compare", "Measure decoded speech against its original");
  command->footer(
      "Both files are read as WAV, FLAC or headerless 16-bit PCM at 8000 Hz (.raw) and\n"
      "brought to 8000 Hz mono. DECODED is aligned to REFERENCE at the cross-correlation\n"
      "peak (lag 0 to 400 samples); segmental SNR is the mean over 20 ms segments above\n"
      "-50 dBFS of each segment's SNR clamped to [-10, 35] dB. With --loss P[,BURST],\n"
      "DECODED is a ruv stream, decoded at 8000 Hz twice with the same blocks lost (as\n"
      "ruv decode --loss does): once concealed, once played as silence.");
  command->add_option("reference", options->reference, "Original speech; - for standard input")->required();
  command->add_option("decoded", options->decoded, "Decoded speech; - for standard input")->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  command->add_option("--loss", options->loss, "DECODED is a stream: lose P % of its blocks (P or P,BURST)");
  command->add_option("--loss-seed", options->lossSeed, "Seed of the loss pattern (default 1)");
  // The callback runs during the parse, after this function has returned. Its copy of the shared
  // pointer keeps alive the options that the parser writes into; `result` belongs to the caller
  // and must outlive the parse.
  command->callback([options, &result] { result = RunCompare(*options); });
}

}  // namespace ruv::cli
