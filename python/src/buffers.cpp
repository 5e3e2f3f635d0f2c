// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "buffers.h"

namespace py = pybind11;

namespace ruv::python {

// Borrows Python input in place and gives decoded output to numpy without copying the samples. A
// ByteView holds the exporter's buffer from construction to destruction, and a constructor that
// throws leaves nothing held. PcmArray works the other way, tying a vector's lifetime to the array
// made over it.
ByteView::ByteView(const py::handle& object) {
  if (py::isinstance<py::str>(object)) throw py::type_error("expected bytes-like coded speech, not str");
  if (!PyObject_CheckBuffer(object.ptr())) {
    throw py::type_error("expected bytes-like coded speech (bytes, bytearray, memoryview, numpy uint8), not " +
                         py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
  }
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
    // numpy says ValueError, memoryview BufferError: one type for both.
    PyErr_Clear();
    PyErr_SetString(PyExc_BufferError,
                    "coded speech must lie in one contiguous buffer; pass bytes(x) or numpy.ascontiguousarray(x)");
    throw py::error_already_set();
  }
  if (view_.itemsize != 1) {
    // Read before the release, which gives up the view that the message describes.
    const auto itemsize = view_.itemsize;
    PyBuffer_Release(&view_);
    throw py::type_error("coded speech is bytes: expected a buffer of one-byte items, got items of " +
                         std::to_string(itemsize) + " bytes");
  }
}

ByteView::~ByteView() { PyBuffer_Release(&view_); }

py::array PcmArray(std::vector<uint8_t>&& pcm, uint32_t bits) {
  // Moving the vector to the heap keeps its storage alive after this call; the capsule, as the
  // array's base, deletes it when the last reference goes.
  auto* owned = new std::vector<uint8_t>(std::move(pcm));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
  if (bits == 8) return py::array(py::dtype("u1"), {owned->size()}, {size_t{1}}, owned->data(), free);
  // The library writes 16-bit samples little-endian on every host.
  return py::array(py::dtype("<i2"), {owned->size() / 2}, {size_t{2}}, owned->data(), free);
}

}  // namespace ruv::python
