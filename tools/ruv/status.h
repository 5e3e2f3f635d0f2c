// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Results of the tool's layers: a status that carries the exit code and a
// message for the user, and a value-or-status for functions that produce one.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "exit_codes.h"

namespace ruv::cli {

struct [[nodiscard]] Status {
  ExitCode code = ExitCode::kOk;
  std::string message;  // empty on success

  static Status Ok() { return {}; }
  static Status Fail(ExitCode c, std::string text) { return {c, std::move(text)}; }
  bool ok() const { return code == ExitCode::kOk; }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const Status& status() const { return status_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace ruv::cli
