// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "encoding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "buffers.h"
#include "errors.h"
#include "ruv_encoder/audio_input.h"
#include "ruv_encoder/encoder.h"
#include "ruv_encoder/quality_metrics.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace ruv::python {
namespace {

// An encoder failure: bad options are the caller's (ValueError), the rest
// concern the audio. Only C++ exceptions: this runs without the GIL.
[[noreturn]] void ThrowEncoderStatus(const encoder::Status& status) {
  // The cause picks the Python exception: kOptions raises ValueError at once through pybind11's
  // own type.
  if (status.cause == encoder::Status::Cause::kOptions) throw py::value_error(status.error);
  // FileError is turned into OSError by the translator that RegisterErrors installs.
  if (status.cause == encoder::Status::Cause::kIo) throw FileError(status.error);
  // Every other cause ends here under one name. No offset or status is passed, so both reach
  // Python as None.
  throw CodecError("RuvErrBadAudio", status.error);
}

// Turns a returned status into an exception. When it throws inside a gil_scoped_release block,
// unwinding takes the GIL back before pybind11 builds the Python error.
void Check(const encoder::Status& status) {
  if (!status.ok()) ThrowEncoderStatus(status);
}

// Audio handed in from Python, as the file reader would give it: interleaved
// floats of full scale 1.0.
struct Interleaved {
  // Frame by frame: channel c of frame i sits at i * channels + c, so the size is frames times
  // channels.
  std::vector<float> samples;
  int channels = 1;
};

// Copies the array into out and multiplies each value by scale. T must already match the array's
// dtype, because reinterpret_borrow relabels the array and converts nothing.
template <typename T>
void Interleave(const py::array& array, float scale, Interleaved& out) {
  const auto typed = py::reinterpret_borrow<py::array_t<T>>(array);
  if (array.ndim() == 1) {
    // The unchecked accessor follows the array's strides, so slices and transposed views read
    // correctly, but it checks no index. The loops must stay within shape().
    const auto x = typed.template unchecked<1>();
    out.channels = 1;
    out.samples.resize(static_cast<size_t>(x.shape(0)));
    for (py::ssize_t i = 0; i < x.shape(0); ++i) out.samples[static_cast<size_t>(i)] = static_cast<float>(x(i)) * scale;
    return;
  }
  const auto x = typed.template unchecked<2>();
  // The first dimension counts the channels and the second the samples of each, the layout that
  // the error messages in ToInterleaved name.
  out.channels = static_cast<int>(x.shape(0));
  const auto n = static_cast<size_t>(x.shape(1));
  out.samples.resize(n * static_cast<size_t>(out.channels));
  for (py::ssize_t c = 0; c < x.shape(0); ++c) {
    for (py::ssize_t i = 0; i < x.shape(1); ++i) {
      // Turns channel-by-channel input into frame order. With 2 channels of 3 samples, sample i =
      // 2 of channel c = 1 goes to 2 * 2 + 1 = 5, the last of 6 places.
      out.samples[static_cast<size_t>(i) * static_cast<size_t>(out.channels) + static_cast<size_t>(c)] =
          static_cast<float>(x(c, i)) * scale;
    }
  }
}

// Samples as int16 (full scale 32768) or float (full scale 1.0), one
// dimension for mono or [channels, n], any strides.
Interleaved ToInterleaved(const py::handle& object) {
  // Reads Python objects throughout, so the caller must hold the GIL. The result is a copy that no
  // longer depends on the array, which lets callers release the GIL afterwards.
  if (!py::isinstance<py::array>(object)) throw py::type_error("expected a numpy array of samples");
  const auto array = py::reinterpret_borrow<py::array>(object);
  if (array.ndim() != 1 && array.ndim() != 2) {
    throw py::value_error("expected samples of shape [n] or [channels, n], got " + std::to_string(array.ndim()) +
                          " dimensions");
  }
  // Zero channels would give an Interleaved without frames to divide into. Zero samples are
  // accepted and give an empty vector.
  if (array.ndim() == 2 && array.shape(0) < 1) throw py::value_error("expected at least one channel");
  Interleaved out;
  // The comparison is by object identity, not by equivalence, so an int16 array in foreign byte
  // order does not match and ends in the TypeError below.
  if (array.dtype().is(py::dtype::of<int16_t>())) {
    // Brings int16 to full scale 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
    Interleave<int16_t>(array, 1.0f / 32768.0f, out);
  } else if (array.dtype().is(py::dtype::of<float>())) {
    Interleave<float>(array, 1.0f, out);
  } else if (array.dtype().is(py::dtype::of<double>())) {
    // Doubles are narrowed to float here. Values beyond 1.0 are not clipped at this point.
    Interleave<double>(array, 1.0f, out);
  } else {
    throw py::type_error("samples must be int16 (full scale 32768) or float32/float64 (full scale 1.0), not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  return out;
}

// The whole signal as the encoder codes it (8000 Hz mono 16-bit).
encoder::Status ToSpeech(const Interleaved& input, int rate, std::vector<int16_t>& out) {
  // The one-shot form of what StreamingEncoder spreads over its life: create the converter, write
  // the samples, finish. It touches no Python object, so it may run without the GIL, and it
  // reports failure by status.
  std::unique_ptr<encoder::SpeechConverter> converter;
  if (encoder::Status s = encoder::SpeechConverter::Create(rate, input.channels, converter); !s.ok()) return s;
  if (encoder::Status s = converter->Write(input.samples, out); !s.ok()) return s;
  // Finish must follow the last Write; both put their samples into the same vector.
  return converter->Finish(out);
}

// Both bounds are allowed values. The rate is returned unchanged so that the check fits in a
// member initializer.
int CheckedRate(int rate) {
  if (rate < 1000 || rate > 384000) {
    throw py::value_error("sampling rate " + std::to_string(rate) + " Hz is out of range; use 1000 to 384000");
  }
  return rate;
}

// Gathers the Python arguments into options and throws before any audio is touched. Encode and the
// StreamingEncoder constructor share it, so both accept the same settings.
encoder::EncoderOptions CheckedOptions(int mode, std::optional<double> bitrate, bool vad, int quality, int complexity) {
  encoder::EncoderOptions options;
  options.codingMode = CheckedMode(mode);
  options.quality = quality;
  options.targetBitRate = bitrate.value_or(0.0);
  options.vad = vad;
  options.complexity = complexity;
  // Without a bitrate the option is set to 0.0, so an explicit 0 would look the same as None. It
  // is refused here, while the optional can still tell them apart.
  if (bitrate && *bitrate == 0.0) throw py::value_error("a target bit rate of 0 is out of reach");
  Check(encoder::CheckOptions(options));
  return options;
}

// Creates a Python object that holds a copy of the bytes, so it needs the GIL; callers leave their
// unlocked scope first.
py::bytes Bytes(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

py::bytes Encode(const py::handle& samples, int rate, int mode, std::optional<double> bitrate, bool vad,
                 int quality, int complexity) {
  // Options and rate are checked before the samples are copied, so a wrong setting fails without
  // the cost of a large array.
  const encoder::EncoderOptions options = CheckedOptions(mode, bitrate, vad, quality, complexity);
  CheckedRate(rate);
  // Copied while the GIL is still held. The coding below then reads only C++ memory, whatever
  // other Python threads do to the array.
  const Interleaved input = ToInterleaved(samples);
  encoder::EncodedStream coded;
  {
    py::gil_scoped_release unlocked;
    std::vector<int16_t> speech;
    Check(ToSpeech(input, rate, speech));
    Check(encoder::Encode(speech, options, coded));
  }
  return Bytes(coded.bytes);
}

// ruv.Encoder: speech that arrives in pieces, coded block by block.
class StreamingEncoder {
 public:
  // Members are initialized in declaration order, so the rate is checked first and the options
  // next. The converter is created in the body, once the channel count has been checked.
  StreamingEncoder(int rate, int mode, std::optional<double> bitrate, bool vad, int quality, int channels,
                   int complexity)
      : rate_(CheckedRate(rate)),
        channels_(channels),
        encoder_(CheckedOptions(mode, bitrate, vad, quality, complexity)) {
    if (channels < 1) throw py::value_error("channels must be at least 1");
    Check(encoder::SpeechConverter::Create(rate_, channels_, converter_));
  }

  py::bytes Write(const py::handle& samples) {
    const Interleaved input = ToInterleaved(samples);
    // The converter was created for a fixed channel count, so each piece must match it. A
    // one-dimensional array counts as one channel and is refused by a two-channel encoder.
    if (input.channels != channels_) {
      throw py::value_error("the encoder takes " + std::to_string(channels_) + " channels, got " +
                            std::to_string(input.channels));
    }
    // The samples pass through the converter and then the encoder, which keep their state between
    // calls. The result is empty when the piece completed no bytes.
    return Run([&] {
      std::vector<int16_t> speech;
      Check(converter_->Write(input.samples, speech));
      encoder_.Write(speech, coded_);
    });
  }

  py::bytes Finish() {
    return Run([&] {
      std::vector<int16_t> speech;
      // Order matters: what the converter still holds is flushed and coded before the encoder ends
      // the stream.
      Check(converter_->Finish(speech));
      encoder_.Write(speech, coded_);
      encoder_.Finish(coded_);
      // Set last, so a step that throws earlier does not mark the stream as finished. From then on
      // Run refuses both Write and Finish.
      finished_ = true;
    });
  }

  bool finished() const { return finished_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  // Runs one step without the GIL and returns the bytes it completed.
  template <typename Step>
  py::bytes Run(Step step) {
    // Tries the lock instead of waiting. A waiting thread would hold the GIL while the thread that
    // owns the lock needs the GIL to leave its step, and both would hang.
    std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) throw py::value_error("the encoder is in use by another thread");
    if (finished_) throw py::value_error("the encoder has finished its stream; make a new one");
    std::vector<uint8_t> out;
    {
      py::gil_scoped_release unlocked;
      step();
      // Leaves coded_.bytes empty, so each call returns only the bytes its own step added.
      out.swap(coded_.bytes);
      // Emptied after each step so that a long stream does not pile up data this class does not
      // return.
      coded_.blockOffsets.clear();
      coded_.reconstruction.clear();
    }
    return Bytes(out);
  }

  int rate_;
  int channels_;
  // Null until the constructor body creates it; if that fails, the constructor throws and no
  // object exists.
  std::unique_ptr<encoder::SpeechConverter> converter_;
  encoder::StreamEncoder encoder_;
  // Filled by a step and drained by Run before the lock is let go.
  encoder::EncodedStream coded_;
  bool finished_ = false;
  std::mutex busy_;
};

// A path as the file system spells it: os.fsencode's bytes, so that a name
// that is not UTF-8 (decoded by Python with surrogate escapes) opens too.
std::string FileSystemPath(const py::handle& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// A bytes object is not taken as a path; it goes on to ToInterleaved, which raises TypeError.
bool IsPath(const py::handle& object) {
  return py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__");
}

// A compare argument as 8000 Hz speech: a file read as `ruv compare` reads it,
// or samples at `rate`.
std::vector<int16_t> SpeechOf(const py::handle& object, int rate) {
  std::vector<int16_t> speech;
  if (IsPath(object)) {
    const std::string path = FileSystemPath(object);
    encoder::SpeechSignal signal;
    {
      // The path was converted to a plain string beforehand, because os.fsencode needs the GIL and
      // reading the file does not.
      py::gil_scoped_release unlocked;
      Check(encoder::ReadSpeech(path, {}, signal));
    }
    // The explicit move is needed: returning a member of a local object would copy the samples.
    return std::move(signal.samples);
  }
  const Interleaved input = ToInterleaved(object);
  py::gil_scoped_release unlocked;
  Check(ToSpeech(input, rate, speech));
  return speech;
}

py::dict Compare(const py::handle& reference, const py::handle& decoded, int rate) {
  // Checked even when both arguments are files and the rate goes unused.
  CheckedRate(rate);
  const std::vector<int16_t> a = SpeechOf(reference, rate);
  const std::vector<int16_t> b = SpeechOf(decoded, rate);
  encoder::QualityFigures q;
  {
    py::gil_scoped_release unlocked;
    q = encoder::CompareSpeech(a, b);
  }
  return py::dict("lag"_a = q.lag, "segmental_snr_db"_a = q.segmentalSnrDb, "snr_db"_a = q.snrDb,
                  "log_spectral_distance_db"_a = q.logSpectralDistanceDb, "segments"_a = q.segments,
                  "kept_segments"_a = q.keptSegments);
}

py::array_t<int16_t> ReadSpeech(const py::handle& path) {
  const std::string name = FileSystemPath(path);
  encoder::SpeechSignal signal;
  {
    py::gil_scoped_release unlocked;
    Check(encoder::ReadSpeech(name, {}, signal));
  }
  return OwningArray(std::move(signal.samples));
}

// The array type makes pybind11 convert the argument to contiguous float32, so data() can be read
// as one run. Integers are cast but not scaled: an int16 value of 16384 arrives as 16384.0.
py::array_t<float> Resample(const py::array_t<float, py::array::c_style | py::array::forcecast>& samples,
                            int fromRate, int toRate) {
  if (samples.ndim() != 1) throw py::value_error("resample takes one channel: samples of shape [n]");
  CheckedRate(fromRate);
  CheckedRate(toRate);
  std::vector<float> out;
  {
    const std::span<const float> in(samples.data(), static_cast<size_t>(samples.shape(0)));
    py::gil_scoped_release unlocked;
    Check(encoder::Resample(in, fromRate, toRate, out));
  }
  return OwningArray(std::move(out));
}

}  // namespace

// The names given with _a are the Python keywords and must follow the order of the C++ parameters.
// None becomes an empty optional through pybind11/stl.h.
void RegisterEncoding(py::module_& m) {
  m.def("encode", &Encode, "samples"_a, "rate"_a, "mode"_a = 1, "bitrate"_a = py::none(), "vad"_a = false,
        "quality"_a = 5, "complexity"_a = encoder::kMaxComplexity, R"doc(
Encodes speech to a coded stream (bytes), as `ruv encode` does.

samples: a numpy array of int16 (full scale 32768) or float32/float64 (full
scale 1.0), of shape [n] or [channels, n]; channels are averaged and the rate
converted to 8000 Hz exactly as `ruv encode` converts a file. rate: its
sampling rate in Hz. mode: coding mode 0 (6467 bit/s), 1 (4600 bit/s) or 2
(2867 to 6600 bit/s). bitrate: coding mode 2 only, the frames' average bit
rate to aim at. quality: coding mode 2 only, 0 to 10 (without bitrate). vad:
write quiet stretches as silent blocks. complexity: how widely the encoder
searches, 0 (fastest: 4 to 6 times as fast, 0.1 to 0.2 lower PESQ) to 10 (the
best listening quality, the default), as `ruv encode --complexity`. The GIL is released
while coding.
)doc");

  py::class_<StreamingEncoder>(m, "Encoder", R"doc(
A streaming encoder: feed speech in pieces, get the stream's bytes as blocks complete.

Encoder(rate, mode=1, bitrate=None, vad=False, quality=5, channels=1, complexity=10)

write(samples) takes the next piece (as ruv.encode takes samples) and returns
the bytes it completed (the stream header first); finish() returns the rest
and the end-of-stream block. The pieces joined give exactly ruv.encode's
stream for the whole signal.
)doc")
      .def(py::init<int, int, std::optional<double>, bool, int, int, int>(), "rate"_a, "mode"_a = 1,
           "bitrate"_a = py::none(), "vad"_a = false, "quality"_a = 5, "channels"_a = 1,
           "complexity"_a = encoder::kMaxComplexity)
      .def("write", &StreamingEncoder::Write, "samples"_a, "Codes the next piece; returns the bytes it completed.")
      .def("finish", &StreamingEncoder::Finish, "Codes what is left and ends the stream; returns the last bytes.")
      .def_property_readonly("finished", &StreamingEncoder::finished, "Whether finish() has been called.")
      .def_property_readonly("rate", &StreamingEncoder::rate, "The input sampling rate in Hz.")
      .def_property_readonly("channels", &StreamingEncoder::channels, "The input channels.");

  m.def("compare", &Compare, "reference"_a, "decoded"_a, "rate"_a = 8000, R"doc(
Measures decoded speech against its original, as `ruv compare --json` does.

reference, decoded: file paths (read as `ruv compare` reads them) or sample
arrays at `rate` Hz (as ruv.encode takes them). Both are brought to 8000 Hz
mono, the decoded signal is aligned to the reference (lag 0 to 400 samples),
and the dict gives lag, segmental_snr_db, snr_db, log_spectral_distance_db,
segments and kept_segments.
)doc");

  m.def("read_speech", &ReadSpeech, "path"_a, R"doc(
Reads a WAV or FLAC file (anything libsndfile reads) as `ruv encode` reads it:
an int16 array of the channels' mean at 8000 Hz, which ruv.encode(samples,
8000) codes to `ruv encode`'s stream. Unreadable audio raises RuvError
"RuvErrBadAudio", a missing file OSError.
)doc");

  m.def("resample", &Resample, "samples"_a, "from_rate"_a, "to_rate"_a, R"doc(
Converts one channel (float samples of shape [n]) from one sampling rate to
another with the rate converter ruv.encode uses; returns float32.
)doc");
}

}  // namespace ruv::python
