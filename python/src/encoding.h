// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Encoding and measuring for Python: ruv.encode, ruv.Encoder, ruv.compare,
// and the audio helpers they share (reading files, converting rates).
#pragma once

#include <pybind11/pybind11.h>

namespace ruv::python {

void RegisterEncoding(pybind11::module_& m);

}  // namespace ruv::python
