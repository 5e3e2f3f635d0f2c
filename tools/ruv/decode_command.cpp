// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv decode: streams to WAV or raw PCM, one file or a batch in parallel.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "commands.h"
#include "interrupt.h"
#include "job_pool.h"
#include "lossy_decode.h"
#include "messages.h"
#include "progress.h"
#include "stream_decode.h"

namespace ruv::cli {
namespace {

// Turns the decode command line into a list of input and output pairs and decodes them in
// parallel. CheckArguments builds the jobs and refuses a bad combination before anything is
// decoded; RunDecode then makes the output folder, derives the settings and the loss model, and
// hands the jobs to RunJobs. Each job writes its own entries of the shared `codes` and `started`
// arrays and reports through the one Progress object. Afterwards WorstOf and the count of files
// that never started decide the exit code.
struct DecodeOptions {
  std::vector<std::string> inputs;
  std::optional<std::string> output;
  std::optional<std::string> outputDir;
  bool raw = false;
  uint32_t rate = 8000;
  uint32_t bits = 16;
  int mode = -1;
  bool keepSilent = false;
  bool enhance = false;
  bool force = false;
  unsigned jobs = 0;
  bool quiet = false;
  bool verbose = false;
  std::optional<std::string> loss;  // --loss P[,BURST]
  uint64_t lossSeed = 1;
  bool conceal = false;
};

// One file to decode. A "-" stands for standard input in the first field and for standard output
// in the second.
struct Job {
  std::string input;
  std::string output;
};

// Files a decode holds open at most: the input, the temporary output, and a
// second temporary file while a long WAV output turns into RF64.
constexpr size_t kDescriptorsPerDecode = 3;

void PrintError(const std::string& text) { std::fprintf(stderr, "ruv: %s\n", text.c_str()); }

std::string Extension(const DecodeOptions& options) { return options.raw ? ".raw" : ".wav"; }

// Where the output of `input` goes: the folder of -d, else beside the input;
// standard input decodes to standard output.
std::string OutputFor(const std::string& input, const DecodeOptions& options) {
  // An explicit -o wins over everything else, which is why CheckArguments refuses it together with
  // several inputs.
  if (options.output) return *options.output;
  if (input == "-" && !options.outputDir) return "-";
  // With -d, standard input still needs a file name, so "-" decodes to stdin.wav or stdin.raw in
  // that folder.
  const std::filesystem::path in(input == "-" ? "stdin" : input);
  std::filesystem::path name = in.filename();
  // Only the last extension is replaced, and a name without one gains it: talk.one.ruv becomes
  // talk.one.wav, and talk becomes talk.wav.
  name.replace_extension(Extension(options));
  // Only the file name is kept, not the input's folder: a/x.ruv with -d out goes to out/x.wav.
  // Inputs from different folders can therefore meet in one output, which CheckArguments looks
  // for.
  if (options.outputDir) return (std::filesystem::path(*options.outputDir) / name).string();
  return (in.parent_path() / name).string();
}

// Argument checks that need more than one option; empty when all is well.
std::string CheckArguments(const DecodeOptions& options, std::vector<Job>& jobs) {
  // Fills `jobs` while it checks. After a problem the list may hold only the inputs before it, so
  // the caller must not use it then.
  if (options.output && options.outputDir) return "give either -o FILE or -d DIR, not both";
  if (options.output && options.output->empty()) {
    return "the output file name given with -o is empty; name a file, or - for standard output";
  }
  if (options.outputDir && options.outputDir->empty()) return "the folder given with -d is empty; name one";
  if (options.inputs.size() > 1 && options.output) {
    return "-o names one output, but " + std::to_string(options.inputs.size()) +
           " inputs were given; use -d DIR for a batch";
  }
  if (options.inputs.size() > 1 &&
      std::count(options.inputs.begin(), options.inputs.end(), std::string("-")) > 0) {
    return "standard input (-) can only be decoded on its own";
  }
  // Maps each output path to the input that claimed it first, so that the message for a clash can
  // name both inputs.
  std::map<std::string, std::string> seen;
  for (const std::string& input : options.inputs) {
    Job job{input, OutputFor(input, options)};
    if (job.output != "-") {
      // Makes different spellings of one path equal, so that ./x.wav and x.wav clash. This works
      // on the text of the path alone and does not follow symbolic links.
      const std::string key = std::filesystem::absolute(job.output).lexically_normal().string();
      // Applies to derived names only: an input talk.wav without -o or -d gives talk.wav again.
      // The "-" input is left out because it is not a path.
      if (!options.output && input != "-" &&
          key == std::filesystem::absolute(input).lexically_normal().string()) {
        return DisplayName(input) + " would decode onto itself; name the output with -o FILE or -d DIR";
      }
      // emplace leaves an existing entry alone and returns it, so `it->second` is the earlier
      // input. With -d out, a/x.ruv and b/x.ruv meet here at out/x.wav.
      if (auto [it, fresh] = seen.emplace(key, input); !fresh) {
        return "inputs " + DisplayName(it->second) + " and " + DisplayName(input) + " would both decode to " +
               DisplayName(job.output, true) + "; decode them into different folders";
      }
    }
    if (job.output == "-" && isatty(STDOUT_FILENO)) {
      return "will not write audio to a terminal; redirect standard output (| aplay, > file) or give -o FILE";
    }
    jobs.push_back(std::move(job));
  }
  return {};
}

std::string SummaryLine(const Job& job, const DecodeOutcome& outcome) {
  const DecodeSummary& s = outcome.summary;
  char seconds[32];
  // Milliseconds are shown as seconds with three decimals, so 1234 prints as "1.234 s" and nothing
  // is rounded away.
  std::snprintf(seconds, sizeof seconds, "%.3f s", static_cast<double>(s.durationMs) / 1000.0);
  std::string line = DisplayName(job.input) + " -> " + DisplayName(job.output, true) + ": coding mode " +
                     std::to_string(s.codingMode) + " (" + DescribeModeSource(s.modeSource) + "), " +
                     std::to_string(s.blocks) + " blocks, " + std::to_string(s.frames) + " frames decoded";
  if (s.silentReplaced > 0) line += ", " + std::to_string(s.silentReplaced) + " silent blocks as silence";
  line += ", " + std::string(seconds) + ", " + std::to_string(s.pcmBytes) + " bytes of PCM";
  return line;
}

// The folder of -d, created if need be.
Status MakeOutputDir(const std::string& dir) {
  std::error_code error;
  // Creates missing parent folders too. A folder that already exists is not an error; a path taken
  // by a plain file is.
  std::filesystem::create_directories(dir, error);
  if (!error) return Status::Ok();
  return Status::Fail(ExitCode::kIo, Located(DisplayName(dir), std::nullopt,
                                             "cannot create the output folder: " + error.message() +
                                                 "; choose another with -d"));
}

DecodeSettings SettingsFrom(const DecodeOptions& options) {
  DecodeSettings settings;
  // Filled by position, so the order must match the fields of OutputSettings: rate, width,
  // postfilter.
  settings.output = {options.rate, options.bits, options.enhance};
  settings.container = options.raw ? Container::kRaw : Container::kWav;
  settings.keepSilent = options.keepSilent;
  // The option starts at -1 for "not given". Then codingMode is left as it is, and the mode comes
  // from the stream's header tag or from detection; casting -1 would ask for mode 4294967295.
  if (options.mode >= 0) settings.codingMode = static_cast<uint32_t>(options.mode);
  settings.force = options.force;
  return settings;
}

// Prints what a job's decode found: warnings, the failure, the summary.
void ReportJob(const Job& job, const DecodeOutcome& outcome, const DecodeOptions& options, Progress& progress) {
  // --quiet drops the warnings but not the failure printed below.
  if (!options.quiet) {
    for (const std::string& warning : outcome.warnings) progress.Print("ruv: warning: " + warning);
  }
  if (!outcome.status.ok()) progress.Print("ruv: " + outcome.status.message);
  // Bad input still gets its summary, because the sound part of a damaged stream is decoded and
  // the figures tell how much that was. After other failures there is none.
  if (options.verbose && (outcome.status.ok() || outcome.status.code == ExitCode::kBadInput)) {
    progress.Print("ruv: " + SummaryLine(job, outcome));
  }
}

// The worst exit code of the batch; a batch with failures says how many.
ExitCode WorstOf(const std::vector<ExitCode>& codes, const DecodeOptions& options, Progress& progress) {
  ExitCode worst = ExitCode::kOk;
  size_t failed = 0;
  for (ExitCode code : codes) {
    worst = Worse(worst, code);
    // Files that were never started keep their initial kOk and so do not count as failed;
    // RunDecode accounts for them separately.
    failed += code != ExitCode::kOk ? 1 : 0;
  }
  // With a single file the count would only repeat the error already printed.
  if (codes.size() > 1 && failed > 0 && !options.quiet) {
    progress.Print("ruv: " + std::to_string(failed) + " of " + std::to_string(codes.size()) +
                   " files had problems (see above)");
  }
  return worst;
}

ExitCode RunDecode(const DecodeOptions& options) {
  std::vector<Job> jobs;
  // Runs first, so that arguments it refuses leave no new folder behind.
  if (const std::string problem = CheckArguments(options, jobs); !problem.empty()) {
    PrintError(problem);
    return ExitCode::kUsage;
  }
  if (options.outputDir) {
    if (const Status made = MakeOutputDir(*options.outputDir); !made.ok()) {
      PrintError(made.message);
      return made.code;
    }
  }
  const DecodeSettings settings = SettingsFrom(options);
  std::optional<LossModel> lossModel;
  if (options.loss) {
    // Parsed once here and shared by the jobs, so each file of a batch is decoded with the same
    // rate, burst and seed.
    lossModel = ParseLossModel(*options.loss, options.lossSeed);
    if (!lossModel) {
      PrintError("--loss takes P or P,BURST: a loss rate in percent (0 to 100) and a mean burst of "
                 "at least 1 block, e.g. --loss 5 or --loss 5,3");
      return ExitCode::kUsage;
    }
  } else if (options.conceal) {
    PrintError("--conceal conceals the blocks that --loss loses; give --loss too");
    return ExitCode::kUsage;
  }
  // Progress is turned on only for a batch, without --quiet and with standard error on a terminal,
  // so that a log file does not collect it.
  Progress progress(jobs.size(), jobs.size() > 1 && !options.quiet && isatty(STDERR_FILENO));
  std::vector<ExitCode> codes(jobs.size(), ExitCode::kOk);
  // char and not bool: vector<bool> packs several flags into one word, and threads setting
  // neighbouring flags would then race. With char each job writes its own element, as it does in
  // `codes`, and no lock is needed. Both arrays keep their size from here on.
  std::vector<char> started(jobs.size(), 0);

  // Library use spans all decoding threads; each thread owns its decoders.
  const LibraryUse library;
  // The callbacks refer to local variables of this function, and the results are read right after
  // the call, so this relies on RunJobs returning only once its started jobs are done. The last
  // callback tells it when to stop starting new ones.
  RunJobs(
      jobs.size(), ThreadsFor(jobs.size(), options.jobs, kDescriptorsPerDecode),
      [&](size_t i) {
        // Set before the decode, so a file interrupted halfway counts as started and brings its
        // own exit code; only files that were never begun are counted as skipped below.
        started[i] = 1;
        const DecodeOutcome outcome =
            lossModel ? DecodeStreamWithLoss(jobs[i].input, jobs[i].output, settings, *lossModel, options.conceal)
                      : DecodeStream(jobs[i].input, jobs[i].output, settings);
        codes[i] = outcome.status.code;
        ReportJob(jobs[i], outcome, options, progress);
        progress.Step();
      },
      [] { return Interrupted(); });
  // A signal that came between two files stops the batch with no file
  // failing: the files never started make it an interrupted run all the same.
  const ExitCode worst = WorstOf(codes, options, progress);
  // Counts the zeros that are left: if 7 of 10 files were started, 3 were skipped, and the run
  // ends as interrupted even when the 7 went well.
  const auto skipped = static_cast<size_t>(std::count(started.begin(), started.end(), 0));
  if (skipped == 0) return worst;
  progress.Print("ruv: interrupted; " + std::to_string(skipped) + " of " + std::to_string(jobs.size()) +
                 " files were not decoded");
  return Worse(worst, ExitCode::kInterrupted);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, ExitCode& result) {
  // Shared with the callback at the end, which runs only during the parse, when this function has
  // already returned. The options below also write straight into this object.
  auto options = std::make_shared<DecodeOptions>();
  CLI::App* command = app.add_subcommand("decode", "Decode streams to WAV or raw PCM");
  command->footer(
      "Outputs go beside each input with the extension .wav (or .raw), into DIR with -d,\n"
      "or to FILE with -o. '-' reads standard input and writes standard output, block by\n"
      "block: ruv decode - < a.ruv | aplay. Silent blocks become digital silence unless\n"
      "--keep-silent. An existing file is replaced only with --force, and only once the\n"
      "new one is complete. --enhance passes the 8000 Hz speech through the listener's\n"
      "postfilter (sharper formants and pitch, the same loudness) before any rate\n"
      "conversion; without it the output is the decoder library's own, bit for bit.\n"
      "--loss simulates a network that loses blocks (the same pattern for the same\n"
      "--loss-seed); lost blocks play as silence, or are concealed with --conceal.\n" +
      std::string(ExitCodeHelp()));
  command->add_option("inputs", options->inputs, "Stream files; - for standard input")->required();
  command->add_option("-o,--output", options->output, "Output file; - for standard output");
  command->add_option("-d,--output-dir", options->outputDir, "Folder for the outputs of a batch");
  command->add_flag("--raw", options->raw, "Write headerless PCM instead of WAV");
  // default_str only sets the text shown in the help. The value used when the option is absent is
  // the initializer in DecodeOptions, so the two have to be changed together; the same holds for
  // --bits.
  command->add_option("--rate", options->rate, "Output sample rate in Hz")
      ->check(NonEmpty())
      ->check(CLI::IsMember({8000u, 11025u, 22050u}))
      ->default_str("8000");
  command->add_option("--bits", options->bits, "Bits per sample: 16 (signed) or 8 (unsigned)")
      ->check(NonEmpty())
      ->check(CLI::IsMember({16u, 8u}))
      ->default_str("16");
  // The unset value -1 is outside the accepted set, which works because checks run only on values
  // the user gives. It therefore cannot be typed in, and SettingsFrom can rely on it to mean "not
  // given".
  command->add_option("--mode", options->mode, "Coding mode of the stream (default: header tag, else detected)")
      ->check(NonEmpty())
      ->check(CLI::IsMember({0, 1, 2}));
  command->add_flag("--keep-silent", options->keepSilent,
                    "Decode the frames of silent blocks instead of writing silence");
  command->add_flag("--enhance", options->enhance, "Postfilter the speech for listening");
  command->add_option("--loss", options->loss,
                      "Lose P % of the blocks, in bursts of BURST blocks on average (P or P,BURST)");
  command->add_option("--loss-seed", options->lossSeed, "Seed of the loss pattern (default 1)");
  command->add_flag("--conceal", options->conceal, "Conceal lost blocks (default: play them as silence)");
  command->add_flag("-f,--force", options->force, "Replace existing output files");
  // The range starts at 1, so the initial 0 can only mean that the option was not given; it is
  // passed to ThreadsFor as it is.
  command->add_option("-j,--jobs", options->jobs, "Files decoded at once (default: one per core; fewer if ulimit -n is low)")
      ->check(CLI::Range(1u, 1024u));
  CLI::Option* quiet = command->add_flag("-q,--quiet", options->quiet, "Print errors only");
  // The exclusion works in both directions, so ReportJob does not meet --quiet and --verbose
  // together.
  command->add_flag("-v,--verbose", options->verbose, "Print a summary of each file")->excludes(quiet);
  command->callback([options, &result] { result = RunDecode(*options); });
}

}  // namespace ruv::cli
