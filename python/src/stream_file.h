// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Whole streams through ruvfile, the host stream library: ruv.decode,
// ruv.info and ruv.StreamReader. ruvfile frames the stream, settles its
// coding mode, seeks and conceals, and runs the listener's postfilter when
// asked for (as ruv decode --enhance does). ruv.info's fields are ruv info --json's,
// from the tool's own report of ruvfile's scan.
#pragma once

#include <pybind11/pybind11.h>

namespace ruv::python {

void RegisterStreams(pybind11::module_& m);

}  // namespace ruv::python
