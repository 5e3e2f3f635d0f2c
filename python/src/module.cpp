// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruv._ruv: the compiled half of the ruv package.
#include <pybind11/pybind11.h>

#include "decoding.h"
#include "encoding.h"
#include "errors.h"
#include "stream_file.h"
#include "ruv.h"

PYBIND11_MODULE(_ruv, m) {
  m.doc() = "The compiled half of the ruv package; use it through `import ruv`.";
  // One user of the decoder library for the life of the process: registering
  // must not overlap with decoding, which runs without the GIL, so it happens
  // once, here, and is never undone.
  RuvDecodeHook();
  ruv::python::RegisterErrors(m);
  ruv::python::RegisterDecoding(m);
  ruv::python::RegisterEncoding(m);
  ruv::python::RegisterStreams(m);
}
