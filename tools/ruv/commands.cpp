// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "messages.h"

#include "interrupt.h"
#include "pcm_sink.h"

#ifndef RUV_TOOL_VERSION
// Builds the command line application, runs the chosen command and turns its result into the
// process exit code. RunTool registers the commands around one shared result variable, looks at
// the first argument for a mistyped command name, installs the signal handlers and then parses.
// The command itself runs inside the parse, from its callback, so whatever it relies on has to be
// set up before that call.
#define RUV_TOOL_VERSION "unknown"
#endif

namespace ruv::cli {

void AddCommands(CLI::App& app, ExitCode& result) {
  // One line per command, in the order --help lists them.
  AddDecodeCommand(app, result);
  AddInfoCommand(app, result);
  AddEncodeCommand(app, result);
  AddCompareCommand(app, result);
}

CLI::Validator NonEmpty() {
  // CLI11 takes an empty string from a validator as success and any other text as the error to
  // report.
  return CLI::Validator(
      [](const std::string& value) { return value.empty() ? std::string("needs a value, not an empty one") : std::string(); },
      "");
}

const char* ExitCodeHelp() {
  return "\nExit codes:\n"
         "  0    success\n"
         "  1    bad input: not a ruv stream, or a damaged one (its sound part is still decoded)\n"
         "  2    usage: bad arguments, or an output that is the input itself\n"
         "  3    I/O: a file cannot be read or written, or the output exists (see --force)\n"
         "  129  hung up (SIGHUP: the terminal closed); partial outputs are removed\n"
         "  130  interrupted (Ctrl-C, SIGINT or SIGTERM); partial outputs are removed\n";
}

namespace {

// Edits (insertions, deletions, substitutions) that turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the edit table is enough. Before pass i, row[j] holds the distance from the first i
  // - 1 characters of `a` to the first j of `b`; `diagonal` saves the entry that the previous step
  // overwrote. "decod" against "decode" ends at 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The message for a first argument that names no command, with the nearest
// command when one is close; empty when `word` is a command or an option.
std::string UnknownCommandMessage(const CLI::App& app, std::string_view word) {
  // Options and an empty word are left to the parser, which has its own messages for them.
  if (word.empty() || word[0] == '-') return {};
  std::string names;
  std::string nearest;
  size_t best = 3;  // suggest only within two edits
  for (const CLI::App* command : app.get_subcommands({})) {
    const std::string& name = command->get_name();
    if (name == word) return {};
    names += (names.empty() ? "" : ", ") + name;
    const size_t distance = EditDistance(word, name);
    // The test is strict, so of two equally close commands the one added first wins: "code" is two
    // edits from both decode and encode, and decode is suggested.
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  std::string text = "'" + EscapeName(word) + "' is not a ruv command; ";
  if (!nearest.empty()) return text + "did you mean '" + nearest + "'? (ruv --help lists the commands)";
  return text + "the commands are " + names;
}

}  // namespace

int RunTool(int argc, const char* const* argv) {
  CLI::App app{"ruv: encode, decode and inspect ruv speech streams (8000 Hz CELP, 30 ms frames)", "ruv"};
  app.set_version_flag("--version", "ruv " RUV_TOOL_VERSION);
  app.footer(std::string(ExitCodeHelp()) +
             "\nRun 'ruv COMMAND --help' for a command's options; 'man ruv' for the full manual.");
  app.require_subcommand(1);
  // Subcommands inherit this setting when they are added, so it has to come before AddCommands.
  app.fallthrough();
  // The callbacks keep a reference to this variable, so it must stay in scope until the parse has
  // returned.
  ExitCode result = ExitCode::kOk;
  AddCommands(app, result);

  if (argc > 1) {
    // Needs the commands to be registered already, and runs before the parse so that this message
    // appears instead of the parser's own.
    if (const std::string unknown = UnknownCommandMessage(app, argv[1]); !unknown.empty()) {
      std::fprintf(stderr, "ruv: %s\n", unknown.c_str());
      return ToInt(ExitCode::kUsage);
    }
  }
  InstallInterruptHandlers();
  CaptureOutputPermissions();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help and --version too; exit prints their text and returns 0. Its other
    // codes are folded into the tool's single usage code.
    const int code = app.exit(error);
    return code == 0 ? 0 : ToInt(ExitCode::kUsage);
  }
  // Which signal stopped the command decides between 129 and 130.
  if (result == ExitCode::kInterrupted) return ToInt(InterruptExitCode());
  return ToInt(result);
}

}  // namespace ruv::cli
