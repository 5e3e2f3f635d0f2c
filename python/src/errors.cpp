// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "errors.h"

#include "ruv.h"

namespace py = pybind11;

namespace ruv::python {

std::string LibraryStatusName(uint32_t status) {
  switch (status) {
    case RuvSuccess: return "RuvSuccess";
    case RuvErrNotHooked: return "RuvErrNotHooked";
    case RuvErrBadHandle: return "RuvErrBadHandle";
    case RuvErrBadHeader: return "RuvErrBadHeader";
    case RuvErrBadVersion: return "RuvErrBadVersion";
    case RuvErrBadOutputRate: return "RuvErrBadOutputRate";
    case RuvErrWorkSpaceTooLarge: return "RuvErrWorkSpaceTooLarge";
    case RuvErrBadCodingMode: return "RuvErrBadCodingMode";
    case RuvErrBadBlock: return "RuvErrBadBlock";
  }
  return "RuvErrUnknown";
}

uint32_t CheckedMode(int mode) {
  if (mode < 0 || mode >= static_cast<int>(RUV_CODING_MODES)) {
    throw py::value_error("coding mode " + std::to_string(mode) + " does not exist; use 0, 1 or 2");
  }
  return static_cast<uint32_t>(mode);
}

void ThrowLibraryStatus(uint32_t status, const std::string& what, std::optional<uint64_t> offset) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", status);
  throw CodecError(LibraryStatusName(status), what + " (" + LibraryStatusName(status) + ", " + code + ")", offset,
                   status);
}

void RegisterErrors(py::module_& m) {
  // The class lives in ruv/errors.py so that it pickles by name across
  // processes; the module keeps a reference for the translator.
  // Held for the life of the process (released, so that no destructor runs
  // after the interpreter has gone).
  static py::handle errorClass = py::object(py::module_::import("ruv.errors").attr("RuvError")).release();
  m.attr("RuvError") = errorClass;
  py::register_exception_translator([](std::exception_ptr caught) {
    try {
      if (caught) std::rethrow_exception(caught);
    } catch (const CodecError& e) {
      py::object offset = e.offset() ? py::object(py::int_(*e.offset())) : py::object(py::none());
      py::object status = e.status() ? py::object(py::int_(*e.status())) : py::object(py::none());
      py::object error = errorClass(e.name(), e.what(), offset, status);
      PyErr_SetObject(errorClass.ptr(), error.ptr());
    } catch (const FileError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });
}

}  // namespace ruv::python
