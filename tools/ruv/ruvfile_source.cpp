// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruvfile_source.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "interrupt.h"
#include "messages.h"

namespace ruv::cli {

// Hands ruvfile a pair of static callbacks whose user pointer is this object, which must therefore
// stay in place while they are in use. Each read passes the interrupt and limit checks before it
// touches the input, and a failure is stored in failure_ because the callback itself can return
// only -1. Reads and seeks share position_, and the message functions at the end turn ruvfile's
// errors into the tool's wording.
RuvFileCallbacks RuvFileSource::Callbacks() {
  return {Read, input_.SeekableSize() ? Seek : nullptr, this};
}

void RuvFileSource::Limit(uint64_t bytes, Status status) { limit_.emplace(bytes, std::move(status)); }

int64_t RuvFileSource::Read(void* user, void* buffer, size_t bytes) {
  auto* self = static_cast<RuvFileSource*>(user);
  // A regular file never waits, so a signal is looked for here too.
  if (Interrupted()) {
    self->failure_ = Status::Fail(ExitCode::kInterrupted, Located(self->input_.name(), self->position_, "interrupted"));
    return -1;
  }
  // Tested before the read only: one that starts below the limit may run past it, and the next one
  // fails.
  if (self->limit_ && self->position_ >= self->limit_->first) {
    self->failure_ = self->limit_->second;
    return -1;
  }
  size_t got = 0;
  if (Status status = self->input_.ReadInto({static_cast<uint8_t*>(buffer), bytes}, got); !status.ok()) {
    self->failure_ = std::move(status);
    return -1;
  }
  // Bytes are kept only when the read starts where the kept ones end, so rereading from 0 after a
  // seek adds no duplicates. With 10 of the 19 header bytes held, a read of 100 at position 10
  // adds 9.
  if (self->start_.size() < RUV_STREAM_HEADER_BYTES && self->position_ == self->start_.size()) {
    const size_t keep = std::min(got, RUV_STREAM_HEADER_BYTES - self->start_.size());
    const uint8_t* from = static_cast<const uint8_t*>(buffer);
    self->start_.insert(self->start_.end(), from, from + keep);
  }
  self->position_ += got;
  self->bytesRead_ = std::max(self->bytesRead_, self->position_);
  return int64_t(got);
}

int32_t RuvFileSource::Seek(void* user, uint64_t offset) {
  auto* self = static_cast<RuvFileSource*>(user);
  // A failed seek leaves position_ as it was.
  if (!self->input_.SeekTo(offset)) return 1;
  self->position_ = offset;
  return 0;
}

std::string RuvFileMessage(const std::string& name, const RuvFileError& error) {
  const std::optional<uint64_t> offset =
      error.byteOffset == RUVFILE_NO_OFFSET ? std::nullopt : std::optional<uint64_t>(error.byteOffset);
  return Located(name, offset, error.message);
}

std::string OpenRefusalMessage(const std::string& name, std::span<const uint8_t> start, int32_t status,
                               const RuvFileError& error) {
  if (!IsHeaderRefusal(status)) return RuvFileMessage(name, error);
  const HeaderMessage problem = DescribeHeaderProblem(start);
  return Located(name, problem.offset, problem.text);
}

}  // namespace ruv::cli
