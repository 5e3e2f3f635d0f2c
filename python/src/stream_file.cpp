// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "stream_file.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "buffers.h"
#include "errors.h"
#include "messages.h"
#include "ruvfile.h"
#include "stream_report.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace ruv::python {
namespace {

// The output format after CheckedOutput has passed it. OpenStream keeps a copy, and the array
// builders take the sample width from it.
struct Output {
  uint32_t rate = 8000;
  uint32_t bits = 16;
  bool enhance = false;
};

// Refuses a bad format with ValueError before a stream is opened. Decode and StreamReader both
// call it while they hold the GIL.
Output CheckedOutput(uint32_t rate, uint32_t bits, bool enhance) {
  if (rate != 8000 && rate != 11025 && rate != 22050) {
    throw py::value_error("rate " + std::to_string(rate) + " is not an output rate; use 8000, 11025 or 22050");
  }
  if (bits != 16 && bits != 8) throw py::value_error("bits " + std::to_string(bits) + " is not a sample width; use 16 or 8");
  return {rate, bits, enhance};
}

// Turns ruvfile's error record into a CodecError. It makes only C++ objects, so it may be called
// without the GIL, as the OpenStream methods do.
[[noreturn]] void ThrowFileError(const RuvFileError& error) {
  std::optional<uint64_t> offset;
  // RUVFILE_NO_OFFSET marks an error without a place in the stream; it must not reach Python as a
  // huge number, so the optional stays empty.
  if (error.byteOffset != RUVFILE_NO_OFFSET) offset = error.byteOffset;
  std::optional<uint32_t> status;
  // The decoder's own status is passed on only when the decoder is what failed; otherwise Python
  // sees None.
  if (error.status == RUVFILE_ERR_DECODER) status = error.decoderStatus;
  // ruvfile's sentences say "here" for the offset; name it, as `ruv decode` does.
  std::string message = error.message;
  // With offset 130 the text starts "byte 130: " and ruvfile's message follows.
  if (offset) message = "byte " + std::to_string(*offset) + ": " + message;
  // An error without a name of its own falls back on the name of its status.
  throw CodecError(error.name != nullptr ? error.name : RuvFileStatusName(error.status), message, offset, status);
}

// One open stream of ruvfile over bytes that Python keeps alive.
class OpenStream {
 public:
  OpenStream(std::span<const uint8_t> data, std::optional<int> mode, const Output& output, bool keepSilent)
      : output_(output) {
    RuvFileOptions options;
    RuvFileOptionsInit(&options);
    // -1 tells ruvfile that the caller named no coding mode.
    options.codingMode = mode.value_or(-1);
    options.sampleRate = output.rate;
    options.sampleBits = output.bits;
    // The module holds a registration with the decoder library for the
    // process's life (module.cpp): ruvfile leaves the library's unguarded
    // user count alone, and files open and close on any thread.
    options.flags = RUVFILE_OPEN_HOOKED_BY_HOST | (keepSilent ? RUVFILE_DECODE_SILENT : 0u) |
                    (output.enhance ? RUVFILE_DECODE_ENHANCE : 0u);
    RuvFileError error{};
    // The data is handed over by pointer, so the owner of the bytes must outlive this object.
    const int32_t status = RuvFileOpenMemory(data.data(), data.size(), &options, &file_, &error);
    if (status != RUVFILE_OK) ThrowFileError(error);
  }
  ~OpenStream() { RuvFileClose(file_); }
  // The object owns file_ and closes it in its destructor; a copy would close it a second time.
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  RuvFileInfo Info() const {
    RuvFileInfo info{};
    // The status is dropped. The record starts zeroed, so nothing uninitialized is returned.
    static_cast<void>(RuvFileInfoGet(file_, &info));
    return info;
  }

  // The rest of the stream; throws at damage (after nothing: the caller
  // wanted all of it).
  std::vector<uint8_t> DecodeRest() {
    // Gathers blocks until Next reports the end. If Next throws, the samples decoded so far are
    // discarded with this vector.
    std::vector<uint8_t> all;
    for (;;) {
      RuvFileBlock block{};
      if (!Next(all, block)) return all;
    }
  }

  // Decodes the next block, appending its samples; false at the end.
  bool Next(std::vector<uint8_t>& out, RuvFileBlock& block) {
    // Room for the largest block, since its size is not known beforehand. After the first call the
    // resize changes nothing and the memory is reused.
    area_.resize(RUVFILE_MAX_BLOCK_BYTES);
    size_t written = 0;
    const int32_t s = RuvFileDecodeNext(file_, area_.data(), area_.size(), &written, &block);
    // The end is an ordinary result, not an error: false is returned and out stays as it was.
    if (s == RUVFILE_END) return false;
    if (s != RUVFILE_OK) ThrowFileError(*RuvFileLastError(file_));
    Emit(written, out);
    return true;
  }

  // The next block treated as lost: concealed, or silence.
  bool LoseNext(bool conceal, std::vector<uint8_t>& out, RuvFileBlock& block) {
    // Follows the same contract as Next, but asks ruvfile to fill the block's time instead of
    // decoding its content.
    area_.resize(RUVFILE_MAX_BLOCK_BYTES);
    size_t written = 0;
    const int32_t s = RuvFileLoseNext(file_, conceal ? 1u : 0u, area_.data(), area_.size(), &written, &block);
    if (s == RUVFILE_END) return false;
    if (s != RUVFILE_OK) ThrowFileError(*RuvFileLastError(file_));
    Emit(written, out);
    return true;
  }

  RuvFileSeekResult Seek(uint64_t ms, bool exact) {
    RuvFileSeekResult result{};
    if (RuvFileSeek(file_, ms, exact ? RUVFILE_SEEK_EXACT : RUVFILE_SEEK_FAST, &result) != RUVFILE_OK) {
      ThrowFileError(*RuvFileLastError(file_));
    }
    return result;
  }

  // Returns the block index first and the start time in milliseconds second.
  std::pair<uint64_t, uint64_t> Tell() const {
    uint64_t block = 0, ms = 0;
    static_cast<void>(RuvFileTell(file_, &block, &ms));
    return {block, ms};
  }

  const Output& output() const { return output_; }

 private:
  void Emit(size_t written, std::vector<uint8_t>& out) {
    // Only the first written bytes of the area belong to this block; the rest may be left from a
    // longer one before it.
    out.insert(out.end(), area_.begin(), area_.begin() + static_cast<std::ptrdiff_t>(written));
  }

  Output output_;
  RuvFile* file_ = nullptr;
  std::vector<uint8_t> area_;
};

py::tuple Decode(const py::handle& source, uint32_t rate, uint32_t bits, bool enhance, std::optional<int> mode,
                 bool keepSilent) {
  const Output output = CheckedOutput(rate, bits, enhance);
  // Called for its ValueError; the converted value is not needed.
  if (mode) CheckedMode(*mode);
  std::vector<uint8_t> pcm;
  {
    // Declared before the GIL is released, so the view is made and destroyed with the GIL held.
    // The stream is declared last and therefore closes first, while its bytes are still there.
    ByteView view(source);
    py::gil_scoped_release unlocked;
    OpenStream stream(view.bytes(), mode, output, keepSilent);
    pcm = stream.DecodeRest();
  }
  return py::make_tuple(PcmArray(std::move(pcm), output.bits), output.rate);
}

// ruv.info: what `ruv info --json` says of the stream, from the same code
// (ruv_stream_report over ruvfile's scan), as Python objects.
py::object Info(const py::handle& source, std::optional<std::string> name, std::optional<int> mode, bool blocks) {
  if (mode) CheckedMode(*mode);
  std::string json;
  {
    ByteView view(source);
    py::gil_scoped_release unlocked;
    const std::span<const uint8_t> data = view.bytes();
    RuvFileOptions options = cli::ScanOptions(mode.value_or(-1), blocks);
    // Set here as well because this function opens the file itself and not through OpenStream.
    options.flags |= RUVFILE_OPEN_HOOKED_BY_HOST;
    RuvFile* file = nullptr;
    RuvFileError error{};
    // The status is not thrown: it goes into the report with the error record, so a damaged stream
    // still gets an answer.
    const int32_t status = RuvFileOpenMemory(data.data(), data.size(), &options, &file, &error);
    // The header slice is cut to the data's size, because taking more bytes than a span holds is
    // undefined. The file is closed only after the report has been made from it.
    const cli::StreamReport report =
        cli::MakeReport(name ? cli::DisplayName(*name) : "<bytes>", data.size(),
                        data.first(std::min<size_t>(data.size(), RUV_STREAM_HEADER_BYTES)), status, error, file, blocks);
    RuvFileClose(file);
    // Replaces invalid UTF-8 with the replacement character; by default the JSON library would
    // throw on it, for instance for an odd file name.
    json = cli::ToJson(report, blocks).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  // Runs after the scope above has taken the GIL back, since it calls into Python.
  return py::module_::import("json").attr("loads")(json);
}

const char* KindOf(const RuvFileBlock& block) {
  // The flag is tested before the type, so an end block is named as such whatever its type says.
  if (block.flags & RUVFILE_BLOCK_END) return "end_of_stream";
  switch (block.type) {
    case RUV_BLOCK_TYPE_FRAMES8: return "eight_frames";
    case RUV_BLOCK_TYPE_COUNTED: return "counted";
    case RUV_BLOCK_TYPE_SILENT: return "silent";
    default: return "frameless";
  }
}

// ruv.StreamReader: a stream block by block, with seeking and concealment.
class StreamReader {
 public:
  // The view is built from the member source_, because the parameter has been moved from by then.
  // Format and mode are checked with the GIL held, and only the opening runs without it.
  StreamReader(py::object source, uint32_t rate, uint32_t bits, bool enhance, std::optional<int> mode,
               bool keepSilent)
      : source_(std::move(source)), view_(std::make_unique<ByteView>(source_)) {
    const Output output = CheckedOutput(rate, bits, enhance);
    if (mode) CheckedMode(*mode);
    py::gil_scoped_release unlocked;
    stream_ = std::make_unique<OpenStream>(view_->bytes(), mode, output, keepSilent);
  }

  // Serves reading and losing a block alike. The lock is held until the Python object is built,
  // and None means the end.
  py::object Next(bool lose, bool conceal) {
    // Decoding runs without the GIL, so a second thread can get here meanwhile. It is turned away,
    // because waiting with the GIL held would block the first thread from finishing.
    std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) throw py::value_error("the reader is in use by another thread");
    std::vector<uint8_t> pcm;
    RuvFileBlock block{};
    bool more = false;
    {
      py::gil_scoped_release unlocked;
      more = lose ? stream_->LoseNext(conceal, pcm, block) : stream_->Next(pcm, block);
    }
    if (!more) return py::none();
    return BlockTuple(block, PcmArray(std::move(pcm), stream_->output().bits), lose);
  }

  py::object Iterate() {
    // The conceal argument has no effect when no block is being lost.
    py::object block = Next(false, false);
    if (block.is_none()) throw py::stop_iteration();
    return block;
  }

  py::dict Seek(double seconds, bool exact) {
    // Written as a negation so that NaN is refused too; a test for seconds < 0 would let it
    // through.
    if (!(seconds >= 0)) throw py::value_error("seek to a time of at least 0 seconds");
    std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) throw py::value_error("the reader is in use by another thread");
    // A time past what 64-bit milliseconds hold (or infinity) is past every
    // stream's end: converting it would be undefined, and lands on 0 on x86.
    constexpr double kLastMs = 18446744073709549568.0;  // the largest double below 2^64
    const double ms = seconds * 1000.0;
    // Fractions of a millisecond are cut off: 0.0125 s gives 12.5 and seeks to 12. Infinity takes
    // the UINT64_MAX branch.
    const uint64_t targetMs = ms >= kLastMs ? UINT64_MAX : static_cast<uint64_t>(ms);
    RuvFileSeekResult r{};
    {
      py::gil_scoped_release unlocked;
      r = stream_->Seek(targetMs, exact);
    }
    // The time is where the seek landed, which can differ from the time asked for: landing at 2480
    // ms gives 2.48.
    return py::dict("block"_a = r.block, "seconds"_a = static_cast<double>(r.landedMs) / 1000.0,
                    "decoded_frames"_a = r.decodedFrames, "exact"_a = r.exact != 0);
  }

  double Tell() const { return static_cast<double>(stream_->Tell().second) / 1000.0; }

  py::dict Info() const {
    const RuvFileInfo info = stream_->Info();
    return py::dict("coding_mode"_a = info.codingMode, "duration_s"_a = static_cast<double>(info.durationMs) / 1000.0,
                    "blocks"_a = info.blocks, "frames"_a = info.frames, "samples"_a = info.samples);
  }

  uint32_t rate() const { return stream_->output().rate; }
  uint32_t bits() const { return stream_->output().bits; }

 private:
  // ruv.Block is looked up when a block is returned, not when the module loads. Its arguments go
  // by position, so their order must match that class.
  static py::tuple BlockTuple(const RuvFileBlock& b, py::array samples, bool lost) {
    py::object block = py::module_::import("ruv").attr("Block");
    return block(samples, b.byteOffset, static_cast<double>(b.startMs) / 1000.0, b.frames, KindOf(b), lost);
  }

  py::object source_;                // keeps the bytes alive
  std::unique_ptr<ByteView> view_;   // read in place, never copied
  // Declared after view_ and source_, so it is destroyed before them: the stream closes first,
  // then the view goes, then the reference to the source.
  std::unique_ptr<OpenStream> stream_;
  // Held for a whole read or seek, because both move the position of the one stream.
  std::mutex busy_;
};

}  // namespace

void RegisterStreams(py::module_& m) {
  // Returns a tuple of the sample array and the output rate. A mode of None arrives as an empty
  // optional and skips the mode check.
  m.def("_decode", &Decode, "data"_a, "rate"_a = 8000, "bits"_a = 16, "enhance"_a = false, "mode"_a = py::none(),
        "keep_silent"_a = false);
  m.def("_info", &Info, "data"_a, "name"_a = py::none(), "mode"_a = py::none(), "blocks"_a = false);

  // __iter__ returns the reader itself, so a second loop continues from the current position
  // instead of starting over. __next__, read_block and lose_next all go through Next and share
  // that position with seek.
  py::class_<StreamReader>(m, "StreamReader", R"doc(
A stream block by block: iterate, seek, conceal lost blocks.

StreamReader(data, rate=8000, bits=16, enhance=False, mode=None, keep_silent=False)

data is the stream's bytes (any contiguous bytes-like object, read in place
and kept alive by the reader; ruv.open_stream takes a path too). Iterating
gives a ruv.Block per block: samples, offset, seconds, frames, kind, lost.
seek(seconds) moves to the block that holds that time: exact=True (default)
decodes forward from the start so that what follows is exactly a full
decode's samples; exact=False starts a fresh decoder there (constant cost).
lose_next(conceal=True) treats the next block as lost: its time is filled by
concealment from the last good frame (fading to silence), or by silence.
)doc")
      .def(py::init<py::object, uint32_t, uint32_t, bool, std::optional<int>, bool>(), "data"_a, "rate"_a = 8000,
           "bits"_a = 16, "enhance"_a = false, "mode"_a = py::none(), "keep_silent"_a = false)
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &StreamReader::Iterate)
      .def("read_block", [](StreamReader& r) { return r.Next(false, false); },
           "The next block (a ruv.Block), or None at the end.")
      .def("lose_next", [](StreamReader& r, bool conceal) { return r.Next(true, conceal); }, "conceal"_a = true,
           "Treats the next block as lost; returns its ruv.Block of concealed (or silent) samples, or None at the end.")
      .def("seek", &StreamReader::Seek, "seconds"_a, "exact"_a = true,
           "Moves to the block that holds `seconds`; returns where it landed and what it cost.")
      .def("tell", &StreamReader::Tell, "The start time in seconds of the next block.")
      .def_property_readonly("info", &StreamReader::Info, "Coding mode, duration, blocks, frames, samples.")
      .def_property_readonly("rate", &StreamReader::rate, "The output rate in Hz.")
      .def_property_readonly("bits", &StreamReader::bits, "The sample width: 16 or 8.");
}

}  // namespace ruv::python
