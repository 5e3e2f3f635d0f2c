// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The tool's commands. Each lives in its own file and adds itself to the
// application; commands.cpp is the one list of them.
#pragma once

#include <CLI/CLI.hpp>

#include "exit_codes.h"

namespace ruv::cli {

// Each adds a subcommand whose callback stores its exit code in `result`.
void AddDecodeCommand(CLI::App& app, ExitCode& result);
void AddInfoCommand(CLI::App& app, ExitCode& result);
void AddEncodeCommand(CLI::App& app, ExitCode& result);
void AddCompareCommand(CLI::App& app, ExitCode& result);

// Refuses an empty value. CLI11 reads an empty argument of a number as 0
// before a check against a set of values sees it, so that "--mode ''" would
// choose coding mode 0; the options checked that way take this check first.
[[nodiscard]] CLI::Validator NonEmpty();

// The exit code table, for the footers of --help.
[[nodiscard]] const char* ExitCodeHelp();

// Adds every command above.
void AddCommands(CLI::App& app, ExitCode& result);

// Builds the application, parses `argv`, runs the chosen command; returns the
// process exit code.
[[nodiscard]] int RunTool(int argc, const char* const* argv);

}  // namespace ruv::cli
