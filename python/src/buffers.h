// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Moving bytes and samples between Python and the codec without copies: coded
// input is read in place through the buffer protocol, and PCM output is handed
// to numpy in the vector it was decoded into.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ruv::python {

// The bytes of any C-contiguous buffer of one-byte items (bytes, bytearray,
// memoryview, array.array('B'), numpy uint8/int8 arrays and their contiguous
// views), held for the view's lifetime. A non-contiguous buffer raises
// BufferError, one of wider items TypeError. Construct and destroy it with
// the GIL held; the bytes may be read without it.
class ByteView {
 public:
  explicit ByteView(const pybind11::handle& object);
  ~ByteView();
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;

  std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)}; }

 private:
  Py_buffer view_{};
};

// A one-dimensional numpy array that owns `samples` (moved, not copied).
template <typename T>
pybind11::array_t<T> OwningArray(std::vector<T>&& samples) {
  auto* owned = new std::vector<T>(std::move(samples));
  pybind11::capsule free(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return pybind11::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), free);
}

// Decoded PCM bytes as numpy samples: int16 for 16-bit output, uint8 for
// 8-bit, in the vector that holds them.
pybind11::array PcmArray(std::vector<uint8_t>&& pcm, uint32_t bits);

}  // namespace ruv::python
