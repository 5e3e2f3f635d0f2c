#include "ruv_encoder/audio_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace ruv::encoder {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Status ReadAllBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return {};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return {path + ": cannot open: " + std::strerror(errno), Status::Cause::kIo};
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) return {path + ": read error", Status::Cause::kIo};
  return {};
}

// libsndfile reading from memory, so that pipes work for every format.
struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f->bytes->size());
  sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->position + offset : size + offset;
  f->position = std::clamp<sf_count_t>(target, 0, size);
  return f->position;
}
sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f->bytes->size());
  const sf_count_t n = std::clamp<sf_count_t>(size - f->position, 0, count);
  std::memcpy(ptr, f->bytes->data() + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Mean of the channels of each interleaved frame.
std::vector<float> MixToMono(const std::vector<float>& interleaved, int channels) {
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono[i] = sum / static_cast<float>(channels);
  }
  return mono;
}

Status ResampleTo8000(const std::vector<float>& in, int rate, std::vector<float>& out) {
  if (rate == kSampleRate) {
    out = in;
    return {};
  }
  const double ratio = static_cast<double>(kSampleRate) / rate;
  out.assign(static_cast<size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 16, 0.0f);
  size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_error_t error = soxr_oneshot(rate, kSampleRate, 1, in.data(), in.size(), nullptr, out.data(),
                                          out.size(), &done, &io, &quality, nullptr);
  if (error) return {std::string("resampling failed: ") + error, Status::Cause::kBadInput};
  out.resize(done);
  return {};
}

// Full scale float to 16-bit with rounding and clipping.
std::vector<int16_t> ToInt16(const std::vector<float>& x) {
  std::vector<int16_t> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // HARDENING: floating-point files may hold NaN, which no clamp orders, and
    // whose conversion to an integer is undefined: taken as silence.
    const double v = std::isnan(x[i]) ? 0.0 : std::nearbyint(static_cast<double>(x[i]) * 32768.0);
    y[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return y;
}

constexpr size_t kReadBytes = 8192;

Status NeedsPositiveFormat(const std::string& name, const RawFormat& format) {
  if (format.sampleRate <= 0 || format.channels <= 0) {
    return {name + ": raw input needs a positive rate and channel count", Status::Cause::kOptions};
  }
  return {};
}

}  // namespace

// A running rate converter to 8000 Hz (none when the input is at 8000 Hz).
struct RawSpeechReader::Resampler {
  soxr_t soxr = nullptr;
  ~Resampler() { soxr_delete(soxr); }

  // Converts `in` (nullptr: drain what the filter still holds) and appends to `out`.
  Status Process(const std::vector<float>* in, std::vector<float>& out) {
    if (soxr == nullptr) {
      if (in != nullptr) out.insert(out.end(), in->begin(), in->end());
      return {};
    }
    std::array<float, 4096> buffer{};
    size_t consumed = 0;
    const size_t total = in != nullptr ? in->size() : 0;
    for (;;) {
      size_t used = 0;
      size_t produced = 0;
      const soxr_error_t error = soxr_process(soxr, in != nullptr ? in->data() + consumed : nullptr, total - consumed,
                                              &used, buffer.data(), buffer.size(), &produced);
      if (error) return {std::string("resampling failed: ") + error, Status::Cause::kBadInput};
      consumed += used;
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(produced));
      if (produced < buffer.size() && consumed >= total) return {};
    }
  }
};

RawSpeechReader::RawSpeechReader(int fd, bool owned, std::string name, const RawFormat& format)
    : fd_(fd), owned_(owned), name_(std::move(name)), format_(format), resampler_(std::make_unique<Resampler>()) {}

RawSpeechReader::~RawSpeechReader() {
  if (owned_) ::close(fd_);
}

Status RawSpeechReader::Open(const std::string& path, const RawFormat& format, std::unique_ptr<RawSpeechReader>& out) {
  const std::string name = path == "-" ? "standard input" : path;
  if (Status s = NeedsPositiveFormat(name, format); !s.ok()) return s;
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {path + ": cannot open: " + std::strerror(errno), Status::Cause::kIo};
  std::unique_ptr<RawSpeechReader> reader(new RawSpeechReader(fd, path != "-", name, format));
  if (format.sampleRate != kSampleRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    reader->resampler_->soxr = soxr_create(format.sampleRate, kSampleRate, 1, &error, &io, &quality, nullptr);
    if (error) return {name + ": resampling failed: " + error, Status::Cause::kBadInput};
  }
  out = std::move(reader);
  return {};
}

Status RawSpeechReader::Read(std::vector<int16_t>& out, bool& done) {
  done = false;
  std::array<uint8_t, kReadBytes> chunk{};
  ssize_t got = 0;
  do {
    got = ::read(fd_, chunk.data(), chunk.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {name_ + ": read error: " + std::strerror(errno), Status::Cause::kIo};
  std::vector<float> converted;
  if (got == 0) {
    // End of input: what the converter still holds; a trailing partial sample frame is dropped.
    if (Status s = resampler_->Process(nullptr, converted); !s.ok()) return {name_ + ": " + s.error, s.cause};
    done = true;
  } else {
    partial_.insert(partial_.end(), chunk.begin(), chunk.begin() + got);
    const size_t frameBytes = 2 * static_cast<size_t>(format_.channels);
    const size_t whole = partial_.size() / frameBytes;
    std::vector<float> interleaved(whole * static_cast<size_t>(format_.channels));
    for (size_t i = 0; i < interleaved.size(); ++i) {
      const auto v = static_cast<int16_t>(static_cast<uint16_t>(partial_[2 * i] | (partial_[2 * i + 1] << 8)));
      interleaved[i] = static_cast<float>(v) / 32768.0f;
    }
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<ptrdiff_t>(whole * frameBytes));
    const std::vector<float> mono = MixToMono(interleaved, format_.channels);
    if (Status s = resampler_->Process(&mono, converted); !s.ok()) return {name_ + ": " + s.error, s.cause};
  }
  const std::vector<int16_t> samples = ToInt16(converted);
  out.insert(out.end(), samples.begin(), samples.end());
  return {};
}

bool IsRawInput(const std::string& path, const AudioInputOptions& options) {
  return options.raw || EndsWith(path, ".raw") || EndsWith(path, ".pcm");
}

Status ReadSpeech(const std::string& path, const AudioInputOptions& options, SpeechSignal& out) {
  if (IsRawInput(path, options)) {
    std::unique_ptr<RawSpeechReader> reader;
    if (Status s = RawSpeechReader::Open(path, options.rawFormat, reader); !s.ok()) return s;
    SpeechSignal result{{}, options.rawFormat.sampleRate, options.rawFormat.channels};
    for (bool done = false; !done;) {
      if (Status s = reader->Read(result.samples, done); !s.ok()) return s;
    }
    out = std::move(result);
    return {};
  }
  std::vector<uint8_t> bytes;
  if (Status s = ReadAllBytes(path, bytes); !s.ok()) return s;
  const std::string name = path == "-" ? "standard input" : path;

  SF_INFO info{};
  SpeechSignal result;
  std::vector<float> interleaved;
  {
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
      return {name + ": not a readable audio file (" + sf_strerror(nullptr) +
                  "); for headerless 16-bit PCM use --raw with --raw-rate",
              Status::Cause::kBadInput};
    }
    interleaved.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    interleaved.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * static_cast<size_t>(info.channels));
  }
  result.sourceRate = info.samplerate;
  result.sourceChannels = info.channels;
  std::vector<float> resampled;
  if (Status s = ResampleTo8000(MixToMono(interleaved, std::max(info.channels, 1)), info.samplerate, resampled); !s.ok()) {
    return {name + ": " + s.error, Status::Cause::kBadInput};
  }
  result.samples = ToInt16(resampled);
  out = std::move(result);
  return {};
}

}  // namespace ruv::encoder
