// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Decoding bare blocks for Python: ruv.Decoder (exactly one block per call).
#pragma once

#include <pybind11/pybind11.h>

namespace ruv::python {

void RegisterDecoding(pybind11::module_& m);

}  // namespace ruv::python
