// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Decoding for Python: ruv.Decoder (exactly one block per call) and the
// whole-stream functions ruv.decode and ruv.info.
#pragma once

#include <pybind11/pybind11.h>

namespace ruv::python {

void RegisterDecoding(pybind11::module_& m);

}  // namespace ruv::python
