// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_encoder/audio_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ruv_encoder/speech_samples.h"

namespace ruv::encoder {
namespace {

// Input is taken in pieces of this many bytes (raw) or sample frames (libsndfile).
constexpr size_t kReadBytes = 8192;
constexpr sf_count_t kReadFrames = 4096;

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A descriptor read as it is: a file, or a pipe whose reads wait as long as
// the writer takes.
class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int fd, bool owned, std::string name) : fd_(fd), owned_(owned), name_(std::move(name)) {}
  ~DescriptorSource() override {
    if (owned_) ::close(fd_);
  }

  Status Read(std::span<uint8_t> into, size_t& got) override {
    ssize_t n = 0;
    do {
      n = ::read(fd_, into.data(), into.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {name_ + ": read error: " + std::strerror(errno), Status::Cause::kIo};
    got = static_cast<size_t>(n);
    return {};
  }

  std::optional<uint64_t> SeekableSize() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
  }

  bool SeekTo(uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }

 private:
  int fd_;
  bool owned_;
  std::string name_;
};

// Fills `into` from `source` until it is full or the input ends.
Status ReadFully(ByteSource& source, std::span<uint8_t> into, size_t& got) {
  got = 0;
  while (got < into.size()) {
    size_t n = 0;
    if (Status s = source.Read(into.subspan(got), n); !s.ok()) return s;
    if (n == 0) break;
    got += n;
  }
  return {};
}

// libsndfile reads through these callbacks from a ByteSource. It expects to
// seek; a pipe only reads on. So for a pipe the first bytes are kept for the
// header parser's backward seeks, a short forward seek reads and drops bytes,
// and a far one (past the audio data, looking for chunks after it) reads as
// the end of the input, which ends the parse without holding the audio.
struct SoundFileView {
  ByteSource* source = nullptr;
  std::optional<uint64_t> size;  // a file: seeks are real
  uint64_t position = 0;         // where libsndfile stands
  uint64_t consumed = 0;         // bytes taken from a pipe so far
  std::vector<uint8_t> kept;     // a pipe's first bytes
  Status failure;                // the first failure of the source

  static constexpr uint64_t kKeptBytes = 1 << 20;
  static constexpr uint64_t kLongestSkip = 1 << 20;

  sf_count_t Read(uint8_t* into, uint64_t want) {
    if (!failure.ok()) return 0;
    if (size) {
      size_t got = 0;
      if (Status s = ReadFully(*source, {into, static_cast<size_t>(want)}, got); !s.ok()) failure = s;
      position += got;
      return static_cast<sf_count_t>(got);
    }
    uint64_t done = 0;
    if (position < consumed) {  // again, from the kept bytes
      if (position >= kept.size()) return 0;
      done = std::min<uint64_t>(want, kept.size() - position);
      std::memcpy(into, kept.data() + position, static_cast<size_t>(done));
      position += done;
    }
    if (position > consumed) {  // forward: drop the bytes in between, unless far
      if (position - consumed > kLongestSkip) return static_cast<sf_count_t>(done);
      std::array<uint8_t, 4096> skipped{};
      while (consumed < position) {
        const auto take = static_cast<size_t>(std::min<uint64_t>(skipped.size(), position - consumed));
        if (Take({skipped.data(), take}) < take) return static_cast<sf_count_t>(done);
      }
    }
    if (done < want && position == consumed) {
      const size_t got = Take({into + done, static_cast<size_t>(want - done)});
      position += got;
      done += got;
    }
    return static_cast<sf_count_t>(done);
  }

  // Reads fresh bytes from a pipe, keeping the first ones.
  size_t Take(std::span<uint8_t> into) {
    size_t got = 0;
    if (Status s = ReadFully(*source, into, got); !s.ok()) failure = s;
    if (consumed < kKeptBytes) {
      const auto keep = static_cast<size_t>(std::min<uint64_t>(got, kKeptBytes - consumed));
      kept.insert(kept.end(), into.begin(), into.begin() + static_cast<ptrdiff_t>(keep));
    }
    consumed += got;
    return got;
  }

  sf_count_t Seek(sf_count_t offset, int whence) {
    const auto length = static_cast<sf_count_t>(Length());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = static_cast<sf_count_t>(position) + offset;
    if (whence == SEEK_END) target = length + offset;
    if (target < 0) return -1;
    if (size && !source->SeekTo(static_cast<uint64_t>(target))) return -1;
    position = static_cast<uint64_t>(target);
    return target;
  }

  // A pipe's length is unknown: as long as anything could be.
  uint64_t Length() const { return size ? *size : static_cast<uint64_t>(std::numeric_limits<sf_count_t>::max()); }
};

sf_count_t ViewLength(void* user) { return static_cast<sf_count_t>(static_cast<SoundFileView*>(user)->Length()); }
sf_count_t ViewSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<SoundFileView*>(user)->Seek(offset, whence);
}
sf_count_t ViewRead(void* into, sf_count_t count, void* user) {
  return static_cast<SoundFileView*>(user)->Read(static_cast<uint8_t*>(into), static_cast<uint64_t>(std::max<sf_count_t>(count, 0)));
}
sf_count_t ViewWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t ViewTell(void* user) { return static_cast<sf_count_t>(static_cast<SoundFileView*>(user)->position); }

// Mean of the channels of each interleaved frame, appended to `mono`.
void AppendMono(std::span<const float> interleaved, int channels, std::vector<float>& mono) {
  const auto c = static_cast<size_t>(channels);
  if (c == 1) {
    // The samples as they are (a sum of one would only turn -0 into +0,
    // which codes alike).
    mono.insert(mono.end(), interleaved.begin(), interleaved.end());
    return;
  }
  mono.reserve(mono.size() + interleaved.size() / c);
  for (size_t i = 0; i + c <= interleaved.size(); i += c) {
    float sum = 0.0f;
    for (size_t k = 0; k < c; ++k) sum += interleaved[i + k];
    mono.push_back(sum / static_cast<float>(channels));
  }
}

}  // namespace

// One kind of input, turned into mono float samples at the source rate.
struct SpeechReader::Decoder {
  virtual ~Decoder() = default;
  // Appends the next piece; `ended` once the input has no more.
  virtual Status Next(std::vector<float>& mono, bool& ended) = 0;
  // Appends the next piece as the encoder's samples, with no conversion; only
  // called where `speechAsItIs` is set.
  virtual Status NextSpeech(std::vector<int16_t>& out, bool& ended) = 0;
  int rate = kSampleRate;
  int channels = 1;
  std::optional<uint64_t> frames;  // sample frames at the source rate, when known
  // The input holds 16-bit mono samples at 8000 Hz: what the converter would
  // give for them is the samples themselves.
  bool speechAsItIs = false;
};

struct SpeechReader::RawDecoder final : Decoder {
  std::unique_ptr<ByteSource> source;
  std::vector<uint8_t> partial;  // bytes of an incomplete sample frame

  Status Next(std::vector<float>& mono, bool& ended) override {
    std::vector<int16_t> interleaved;
    if (Status s = NextFrames(interleaved, ended); !s.ok()) return s;
    std::vector<float> scaled(interleaved.size());
    for (size_t i = 0; i < interleaved.size(); ++i) scaled[i] = static_cast<float>(interleaved[i]) / 32768.0f;
    AppendMono(scaled, channels, mono);
    return {};
  }

  // s / 32768 above is exact and the converter brings it back to s.
  Status NextSpeech(std::vector<int16_t>& out, bool& ended) override { return NextFrames(out, ended); }

  // Appends the whole sample frames of the next piece, interleaved.
  Status NextFrames(std::vector<int16_t>& interleaved, bool& ended) {
    std::array<uint8_t, kReadBytes> chunk{};
    size_t got = 0;
    if (Status s = source->Read(chunk, got); !s.ok()) return s;
    if (got == 0) {  // a trailing partial sample frame is dropped
      ended = true;
      return {};
    }
    partial.insert(partial.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    const size_t whole = partial.size() / frameBytes;
    const size_t before = interleaved.size();
    interleaved.resize(before + whole * static_cast<size_t>(channels));  // grows geometrically, as reserve would not
    for (size_t i = before; i < interleaved.size(); ++i) {
      const size_t at = 2 * (i - before);
      interleaved[i] = static_cast<int16_t>(static_cast<uint16_t>(partial[at] | (partial[at + 1] << 8)));
    }
    partial.erase(partial.begin(), partial.begin() + static_cast<ptrdiff_t>(whole * frameBytes));
    return {};
  }
};

struct SpeechReader::SoundFileDecoder final : Decoder {
  std::unique_ptr<ByteSource> source;
  SoundFileView view;
  SNDFILE* file = nullptr;
  ~SoundFileDecoder() override {
    if (file != nullptr) sf_close(file);
  }

  Status Next(std::vector<float>& mono, bool& ended) override {
    std::vector<float> interleaved(static_cast<size_t>(kReadFrames) * static_cast<size_t>(channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), kReadFrames);
    if (!view.failure.ok()) return view.failure;
    if (got <= 0) {
      ended = true;
      return {};
    }
    AppendMono(std::span<const float>(interleaved).first(static_cast<size_t>(got) * static_cast<size_t>(channels)),
               channels, mono);
    return {};
  }

  // 16-bit PCM read as it is stored. Read as floats, a sample s would come as
  // s / 32768 (libsndfile's scale for 16-bit data, a power of two, so exact)
  // and go back to s unchanged through a converter with nothing to convert.
  Status NextSpeech(std::vector<int16_t>& out, bool& ended) override {
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(kReadFrames));
    const sf_count_t got = sf_readf_short(file, out.data() + before, kReadFrames);
    if (!view.failure.ok()) {
      out.resize(before);
      return view.failure;
    }
    out.resize(before + static_cast<size_t>(std::max<sf_count_t>(got, 0)));
    if (got <= 0) ended = true;
    return {};
  }
};

// A running rate converter of one channel (none when the rates are equal).
struct SpeechConverter::RateConverter {
  soxr_t soxr = nullptr;
  ~RateConverter() { soxr_delete(soxr); }

  static Status Create(int fromRate, int toRate, std::unique_ptr<RateConverter>& out) {
    auto converter = std::make_unique<RateConverter>();
    if (fromRate != toRate) {
      const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
      soxr_error_t error = nullptr;
      converter->soxr = soxr_create(fromRate, toRate, 1, &error, &io, &quality, nullptr);
      if (error) return {std::string("resampling failed: ") + error, Status::Cause::kBadInput};
    }
    out = std::move(converter);
    return {};
  }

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

SpeechConverter::SpeechConverter(int channels, std::unique_ptr<RateConverter> converter)
    : channels_(channels), converter_(std::move(converter)) {}

SpeechConverter::~SpeechConverter() = default;

Status SpeechConverter::Create(int sampleRate, int channels, std::unique_ptr<SpeechConverter>& out) {
  if (sampleRate <= 0 || channels <= 0) return {"audio needs a positive rate and channel count", Status::Cause::kOptions};
  std::unique_ptr<RateConverter> converter;
  if (Status s = RateConverter::Create(sampleRate, kSampleRate, converter); !s.ok()) return s;
  out.reset(new SpeechConverter(channels, std::move(converter)));
  return {};
}

Status SpeechConverter::Write(std::span<const float> interleaved, std::vector<int16_t>& out) {
  // HARDENING: a drained libsoxr converter fed more input writes through a
  // null pointer, so samples after Finish are refused.
  if (finished_) {
    if (interleaved.empty()) return {};
    return {"the speech converter has already been finished; create a new one for more audio", Status::Cause::kOptions};
  }
  std::vector<float> mono;
  AppendMono(interleaved, channels_, mono);
  std::vector<float> converted;
  if (Status s = converter_->Process(&mono, converted); !s.ok()) return s;
  AppendSpeechFromFloat(converted, out);
  return {};
}

Status SpeechConverter::Finish(std::vector<int16_t>& out) {
  if (finished_) return {};
  std::vector<float> converted;
  if (Status s = converter_->Process(nullptr, converted); !s.ok()) return s;
  finished_ = true;
  AppendSpeechFromFloat(converted, out);
  return {};
}

Status Resample(std::span<const float> in, int fromRate, int toRate, std::vector<float>& out) {
  if (fromRate <= 0 || toRate <= 0) return {"resampling needs positive rates", Status::Cause::kOptions};
  std::unique_ptr<SpeechConverter::RateConverter> converter;
  if (Status s = SpeechConverter::RateConverter::Create(fromRate, toRate, converter); !s.ok()) return s;
  const std::vector<float> samples(in.begin(), in.end());
  std::vector<float> converted;
  if (Status s = converter->Process(&samples, converted); !s.ok()) return s;
  if (Status s = converter->Process(nullptr, converted); !s.ok()) return s;
  out = std::move(converted);
  return {};
}

Status OpenByteSource(const std::string& path, std::unique_ptr<ByteSource>& out) {
  const std::string name = path == "-" ? "standard input" : path;
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {path + ": cannot open: " + std::strerror(errno), Status::Cause::kIo};
  auto source = std::make_unique<DescriptorSource>(fd, path != "-", name);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    return {name + ": is a directory, not a speech file", Status::Cause::kIo};
  }
  out = std::move(source);
  return {};
}

bool IsRawInput(const std::string& path, const AudioInputOptions& options) {
  return options.raw || EndsWith(path, ".raw") || EndsWith(path, ".pcm");
}

SpeechReader::SpeechReader(std::string name, std::unique_ptr<Decoder> decoder,
                           std::unique_ptr<SpeechConverter> converter)
    : name_(std::move(name)), decoder_(std::move(decoder)), converter_(std::move(converter)) {}

SpeechReader::~SpeechReader() = default;

Status SpeechReader::Open(std::unique_ptr<ByteSource> source, const std::string& name, bool raw,
                          const RawFormat& rawFormat, std::unique_ptr<SpeechReader>& out) {
  std::unique_ptr<Decoder> decoder;
  if (raw) {
    if (rawFormat.sampleRate <= 0 || rawFormat.channels <= 0) {
      return {name + ": raw input needs a positive rate and channel count", Status::Cause::kOptions};
    }
    auto rawDecoder = std::make_unique<RawDecoder>();
    rawDecoder->rate = rawFormat.sampleRate;
    rawDecoder->channels = rawFormat.channels;
    rawDecoder->speechAsItIs = rawFormat.sampleRate == kSampleRate && rawFormat.channels == 1;
    if (const std::optional<uint64_t> bytes = source->SeekableSize()) {
      rawDecoder->frames = *bytes / (2 * static_cast<uint64_t>(rawFormat.channels));
    }
    rawDecoder->source = std::move(source);
    decoder = std::move(rawDecoder);
  } else {
    auto fileDecoder = std::make_unique<SoundFileDecoder>();
    fileDecoder->view.source = source.get();
    fileDecoder->view.size = source->SeekableSize();
    fileDecoder->source = std::move(source);
    SF_VIRTUAL_IO io{ViewLength, ViewSeek, ViewRead, ViewWrite, ViewTell};
    SF_INFO info{};
    fileDecoder->file = sf_open_virtual(&io, SFM_READ, &info, &fileDecoder->view);
    if (!fileDecoder->view.failure.ok()) return fileDecoder->view.failure;
    if (fileDecoder->file == nullptr) {
      return {name + ": not a readable audio file (" + sf_strerror(nullptr) + ")", Status::Cause::kNotAudio};
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
      return {name + ": the audio file gives no channels or no sample rate", Status::Cause::kBadInput};
    }
    fileDecoder->rate = info.samplerate;
    fileDecoder->channels = info.channels;
    fileDecoder->speechAsItIs = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && info.channels == 1 &&
                                info.samplerate == kSampleRate;
    // A pipe's header may give sizes it cannot know (a stream of unknown length).
    if (fileDecoder->view.size && info.frames > 0) fileDecoder->frames = static_cast<uint64_t>(info.frames);
    decoder = std::move(fileDecoder);
  }

  std::unique_ptr<SpeechConverter> converter;
  if (Status s = SpeechConverter::Create(decoder->rate, 1, converter); !s.ok()) return {name + ": " + s.error, s.cause};
  out.reset(new SpeechReader(name, std::move(decoder), std::move(converter)));
  return {};
}

Status SpeechReader::Read(std::vector<int16_t>& out, bool& done) {
  done = false;
  if (decoder_->speechAsItIs) return decoder_->NextSpeech(out, done);
  std::vector<float> mono;
  bool ended = false;
  if (Status s = decoder_->Next(mono, ended); !s.ok()) return s;
  if (Status s = converter_->Write(mono, out); !s.ok()) return {name_ + ": " + s.error, s.cause};
  if (ended) {
    // End of input: what the converter still holds.
    if (Status s = converter_->Finish(out); !s.ok()) return {name_ + ": " + s.error, s.cause};
    done = true;
  }
  return {};
}

int SpeechReader::SourceRate() const { return decoder_->rate; }
int SpeechReader::SourceChannels() const { return decoder_->channels; }

std::optional<uint64_t> SpeechReader::ExpectedSamples() const {
  if (!decoder_->frames) return std::nullopt;
  return *decoder_->frames * kSampleRate / static_cast<uint64_t>(decoder_->rate);
}

Status ReadSpeech(const std::string& path, const AudioInputOptions& options, SpeechSignal& out) {
  std::unique_ptr<ByteSource> source;
  if (Status s = OpenByteSource(path, source); !s.ok()) return s;
  std::unique_ptr<SpeechReader> reader;
  const std::string name = path == "-" ? "standard input" : path;
  if (Status s = SpeechReader::Open(std::move(source), name, IsRawInput(path, options), options.rawFormat, reader);
      !s.ok()) {
    return s;
  }
  SpeechSignal result{{}, reader->SourceRate(), reader->SourceChannels()};
  for (bool done = false; !done;) {
    if (Status s = reader->Read(result.samples, done); !s.ok()) return s;
  }
  out = std::move(result);
  return {};
}

}  // namespace ruv::encoder
