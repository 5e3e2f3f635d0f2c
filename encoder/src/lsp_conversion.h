// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Line spectral frequencies of an LPC polynomial and back, in floating point.
#pragma once

#include <array>
#include <optional>

#include "lpc_analysis.h"

namespace ruv::encoder {

// Ten line spectral frequencies in Hz (0 .. 4000), ascending.
using LspFrequencies = std::array<double, kOrder>;

// The roots of the sum polynomial P(z) = A(z) + z^-11 A(1/z) (even-numbered LSPs)
// and of the difference polynomial Q(z) = A(z) - z^-11 A(1/z) (odd-numbered),
// which interlace for a minimum-phase A(z). Nothing when ten roots are not found.
std::optional<LspFrequencies> LpcToLsp(const LpcPolynomial& a);

// The same, by the plain scan that refines each root before it looks for the
// next: the reference that LpcToLsp gives to the bit.
std::optional<LspFrequencies> LpcToLspInTurn(const LpcPolynomial& a);

// A(z) = (P(z) + Q(z)) / 2 rebuilt from the frequencies.
LpcPolynomial LspToLpcPolynomial(const LspFrequencies& lsp);

// The frequencies of a flat spectrum, evenly spread: the fallback when an
// analysis yields no usable LSPs.
LspFrequencies EvenlySpacedLsp();

}  // namespace ruv::encoder
