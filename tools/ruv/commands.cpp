#include "commands.h"

#include <cstdio>

#include "interrupt.h"
#include "pcm_sink.h"

#ifndef RUV_TOOL_VERSION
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

const char* ExitCodeHelp() {
  return "\nExit codes:\n"
         "  0    success\n"
         "  1    bad input: not a ruv stream, or a damaged one (its sound part is still decoded)\n"
         "  2    usage: bad arguments\n"
         "  3    I/O: a file cannot be read or written, or the output exists (see --force)\n"
         "  130  interrupted (Ctrl-C); partial outputs are removed\n";
}

int RunTool(int argc, const char* const* argv) {
  CLI::App app{"ruv: encode, decode and inspect ruv speech streams (8000 Hz CELP, 30 ms frames)", "ruv"};
  app.set_version_flag("--version", "ruv " RUV_TOOL_VERSION);
  app.footer(std::string(ExitCodeHelp()) +
             "\nRun 'ruv COMMAND --help' for a command's options; 'man ruv' for the full manual.");
  app.require_subcommand(1);
  app.fallthrough();
  ExitCode result = ExitCode::kOk;
  AddCommands(app, result);

  InstallInterruptHandlers();
  CaptureOutputPermissions();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : ToInt(ExitCode::kUsage);
  }
  return ToInt(result);
}

}  // namespace ruv::cli
