// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The LSP interpolation values that every decoder holds, as constant data.
#pragma once

#include "frame/lsp_to_lpc.h"

namespace ruv {

// What BuildLspInterpTables computes, entry for entry (-cos of each
// interpolated LSP frequency, Q22); decoder creation copies it.
extern const LspInterpTable LspInterpValues;

}  // namespace ruv
