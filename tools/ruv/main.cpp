// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv: encode, decode and inspect ruv speech streams. Everything lives in ruv_cli.
#include "commands.h"

int main(int argc, char** argv) { return ruv::cli::RunTool(argc, argv); }
