// ruv compare: the waveform fidelity of decoded speech against its original.
#include <cstdio>
#include <memory>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "messages.h"
#include "ruv_encoder/quality_metrics.h"
#include "speech_input.h"

namespace ruv::cli {
namespace {

struct CompareOptions {
  std::string reference;
  std::string decoded;
  bool json = false;
};

void PrintFigures(const encoder::QualityFigures& q, bool json) {
  if (json) {
    std::printf(
        "{\"lag\": %d, \"segmental_snr_db\": %.3f, \"snr_db\": %.3f, \"log_spectral_distance_db\": %.3f, "
        "\"segments\": %zu, \"kept_segments\": %zu}\n",
        q.lag, q.segmentalSnrDb, q.snrDb, q.logSpectralDistanceDb, q.segments, q.keptSegments);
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
  Result<SpeechInput> input = OpenSpeechInput(path, {});
  if (!input.ok()) return input.status();
  const std::string name = DisplayName(path);
  for (bool done = false; !done;) {
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, Located(name, std::nullopt, "interrupted"));
    if (const encoder::Status s = input.value().reader->Read(samples, done); !s.ok()) {
      return Status::Fail(ExitCodeFor(s), s.error);
    }
    if (samples.size() > kMaxCompareSamples) {
      return Status::Fail(ExitCode::kBadInput,
                          Located(name, std::nullopt, "runs longer than the 4 hours compare takes; compare excerpts"));
    }
  }
  return Status::Ok();
}

ExitCode RunCompare(const CompareOptions& options) {
  if (options.reference == "-" && options.decoded == "-") {
    std::fprintf(stderr, "ruv: only one of the two inputs can be standard input\n");
    return ExitCode::kUsage;
  }
  std::vector<int16_t> reference;
  std::vector<int16_t> decoded;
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
      "-50 dBFS of each segment's SNR clamped to [-10, 35] dB.");
  command->add_option("reference", options->reference, "Original speech; - for standard input")->required();
  command->add_option("decoded", options->decoded, "Decoded speech; - for standard input")->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  command->callback([options, &result] { result = RunCompare(*options); });
}

}  // namespace ruv::cli
