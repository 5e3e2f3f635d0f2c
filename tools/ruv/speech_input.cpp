// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "speech_input.h"

#include "messages.h"

namespace ruv::cli {
namespace {

// The tool's ByteInput as the encoder's ByteSource.
class InputSource final : public encoder::ByteSource {
 public:
  explicit InputSource(ByteInput input) : input_(std::move(input)) {}

  encoder::Status Read(std::span<uint8_t> into, size_t& got) override {
    // The encoder has its own status type, so the tool's message is carried over and the code
    // reduced to two causes: an interruption stays one, and every other failure counts as I/O.
    const Status status = input_.ReadInto(into, got);
    if (status.ok()) return {};
    const auto cause = status.code == ExitCode::kInterrupted ? encoder::Status::Cause::kInterrupted
                                                             : encoder::Status::Cause::kIo;
    return {status.message, cause};
  }
  std::optional<uint64_t> SeekableSize() const override { return input_.SeekableSize(); }
  bool SeekTo(uint64_t offset) override { return input_.SeekTo(offset); }

 private:
  ByteInput input_;
};

}  // namespace

// No branch yields kOk, so this is for statuses that have already failed. An interruption reported
// by InputSource comes back here as kInterrupted, which completes its round trip through the
// encoder.
ExitCode ExitCodeFor(const encoder::Status& status) {
  switch (status.cause) {
    case encoder::Status::Cause::kOptions: return ExitCode::kUsage;
    case encoder::Status::Cause::kIo: return ExitCode::kIo;
    case encoder::Status::Cause::kBadInput:
    case encoder::Status::Cause::kNotAudio: return ExitCode::kBadInput;
    case encoder::Status::Cause::kInterrupted: return ExitCode::kInterrupted;
  }
  // Reached only if cause holds a value outside the cases above.
  return ExitCode::kBadInput;
}

Result<SpeechInput> OpenSpeechInput(const std::string& path, const encoder::AudioInputOptions& options,
                                    std::string_view headerlessHint) {
  Result<ByteInput> opened = ByteInput::Open(path, "speech");
  if (!opened.ok()) return opened.status();
  SpeechInput input;
  input.id = opened.value().id();
  // The id and a copy of the name are taken before the next statement moves the ByteInput into the
  // source.
  const std::string name = opened.value().name();
  auto source = std::make_unique<InputSource>(std::move(opened.value()));
  if (const encoder::Status status = encoder::SpeechReader::Open(
          std::move(source), name, encoder::IsRawInput(path, options), options.rawFormat, input.reader);
      !status.ok()) {
    // Only input in no audio format gets the hint; other failures keep the encoder's text alone.
    if (status.cause == encoder::Status::Cause::kNotAudio) {
      return Status::Fail(ExitCodeFor(status), status.error + "; " + std::string(headerlessHint));
    }
    return Status::Fail(ExitCodeFor(status), status.error);
  }
  // The reader is a unique_ptr, so the result is moved out, not copied.
  return input;
}

}  // namespace ruv::cli
