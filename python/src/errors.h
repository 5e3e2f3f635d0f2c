// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Errors as Python sees them: every failure of the codec reaches Python as a
// ruv.RuvError that carries a name (the library's status name, such as
// "RuvErrBadBlock", or a name of the bindings' own), a message and, where it
// concerns a place in a stream, the byte offset.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ruv::python {

// Thrown by the bindings; translated into ruv.RuvError on the way out.
class CodecError : public std::runtime_error {
 public:
  CodecError(std::string name, const std::string& message, std::optional<uint64_t> offset = std::nullopt,
             std::optional<uint32_t> status = std::nullopt)
      : std::runtime_error(message), name_(std::move(name)), offset_(offset), status_(status) {}

  const std::string& name() const { return name_; }
  std::optional<uint64_t> offset() const { return offset_; }
  std::optional<uint32_t> status() const { return status_; }

 private:
  std::string name_;
  std::optional<uint64_t> offset_;
  std::optional<uint32_t> status_;
};

// Thrown for a file that cannot be read; becomes OSError. (Safe to throw
// without the GIL, unlike setting a Python error directly.)
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name of a status of the decoder library ("RuvErrBadBlock").
[[nodiscard]] std::string LibraryStatusName(uint32_t status);

// Throws a CodecError named after a failed status of the decoder library.
[[noreturn]] void ThrowLibraryStatus(uint32_t status, const std::string& what,
                                     std::optional<uint64_t> offset = std::nullopt);

// A coding mode as Python passes it: 0, 1 or 2; any other raises ValueError.
uint32_t CheckedMode(int mode);

// Installs the translation of CodecError into ruv.errors.RuvError and of
// FileError into OSError.
void RegisterErrors(pybind11::module_& m);

}  // namespace ruv::python
