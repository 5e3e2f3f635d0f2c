// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "decoding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "buffers.h"
#include "errors.h"
#include "ruv.h"
#include "ruvfile.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace ruv::python {
namespace {

// Decodes bare coded blocks for Python, one whole block per call, into numpy arrays. Building a
// Decoder checks its settings first and then creates a LibraryDecoder, which owns the memory the
// library works in. Each decode call takes the decoder's lock, views the input in place, drops the
// GIL, checks the block's extent, decodes into a byte vector and hands that vector to numpy. The
// library's state runs on from block to block, so calls must follow stream order; a buffer refused
// by the extent check never reaches the library and leaves that state as it was.
struct OutputFormat {
  uint32_t rate = 8000;
  uint32_t bits = 16;
};

OutputFormat CheckedOutput(uint32_t rate, uint32_t bits) {
  if (rate != 8000 && rate != 11025 && rate != 22050) {
    throw py::value_error("rate " + std::to_string(rate) + " is not an output rate; use 8000, 11025 or 22050");
  }
  if (bits != 16 && bits != 8) throw py::value_error("bits " + std::to_string(bits) + " is not a sample width; use 16 or 8");
  return {rate, bits};
}

// Any other rate falls through to 8000, as in MaxFrameBytes, so both rely on CheckedOutput having
// refused unknown rates. A new rate has to be added in all three.
uint32_t RateOption(uint32_t rate) {
  if (rate == 22050) return RUV_RATE_22050;
  if (rate == 11025) return RUV_RATE_11025;
  return RUV_RATE_8000;
}

uint32_t MaxFrameBytes(uint32_t rate) {
  if (rate == 22050) return RUV_MAX_FRAME_BYTES_22050;
  if (rate == 11025) return RUV_MAX_FRAME_BYTES_11025;
  return RUV_MAX_FRAME_BYTES_8000;
}

// Only a count of one is singular: 0 gives "0 bytes" and 1 gives "1 byte".
std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// One decoder of the library in a workspace of its own.
class LibraryDecoder {
 public:
  LibraryDecoder(uint32_t mode, OutputFormat output) : output_(output) {
    RuvDecoderConfig config{};
    config.rateOption = RateOption(output.rate);
    config.flags = output.bits == 8 ? RUV_FLAG_8BIT : 0u;
    config.version = 1;
    config.codingMode = mode;
    uint32_t bytes = 0;
    if (const uint32_t s = RuvDecodeWorkSpaceNeeded(&bytes, &config); s != RuvSuccess) {
      ThrowLibraryStatus(s, "the decoder refused its configuration");
    }
    // Rounds up to whole 64-bit words, which gives the alignment as well as the size: 13 bytes
    // become 2 words, or 16 bytes.
    workspace_.resize((bytes + 7) / 8);
    if (const uint32_t s = RuvDecodeCreate(&handle_, &config, workspace_.data()); s != RuvSuccess) {
      ThrowLibraryStatus(s, "the decoder could not be created");
    }
  }
  ~LibraryDecoder() { static_cast<void>(RuvDecodeDestroy(handle_)); }
  LibraryDecoder(const LibraryDecoder&) = delete;
  LibraryDecoder& operator=(const LibraryDecoder&) = delete;

  // Decodes a block of `frames` frames that fits one library call and
  // appends its PCM to `pcm`; returns the library's block status.
  uint32_t Decode(std::span<const uint8_t> block, uint32_t frames, bool silenceWanted, uint64_t offset,
                  std::vector<uint8_t>& pcm) {
    // A silent block may be written as a run of silence whose size does not follow from `frames`,
    // so the room is the larger of the two bounds. With `frames` at 0 it is still
    // RUV_MAX_SILENCE_BYTES.
    const size_t room = std::max<size_t>(size_t{frames} * MaxFrameBytes(output_.rate), RUV_MAX_SILENCE_BYTES);
    const size_t start = pcm.size();
    pcm.resize(start + room);
    uint32_t written = 0;
    uint32_t blockStatus = 0;
    const uint32_t s = RuvDecodeBlock(handle_, block.data(), static_cast<uint32_t>(block.size()), pcm.data() + start,
                                      &written, &blockStatus, silenceWanted ? 1u : 0u);
    if (s != RuvSuccess) {
      // Drops the room added above, so the caller's vector is back to its earlier length before
      // the exception leaves.
      pcm.resize(start);
      ThrowLibraryStatus(s, "byte " + std::to_string(offset) + ": the decoder refused the block", offset);
    }
    // Cuts the vector to what was written, since the room was a worst case; the minimum keeps this
    // resize from growing it beyond that room.
    pcm.resize(start + std::min<size_t>(written, room));
    return blockStatus;
  }

 private:
  OutputFormat output_;
  std::vector<uint64_t> workspace_;  // 8-byte aligned; never moves while the decoder lives
  RuvDecoderHandle handle_ = nullptr;
};

// Refuses a buffer that is not exactly one whole block in `mode` (ruvfile
// says where it ends): a stream handed over whole, a block cut short, or
// several blocks at once.
RuvFileBlockExtent ExactlyOneBlock(std::span<const uint8_t> data, uint32_t mode) {
  // Comes first because the bad-block message below reads data[0].
  if (data.empty()) throw CodecError("RuvErrNotOneBlock", "the buffer is empty: a block has at least one byte");
  // Its header's bytes are all the probe needs; given a whole stream, it would walk its blocks too.
  RuvFileProbeResult probe{};
  static_cast<void>(RuvFileProbe(data.data(), std::min<size_t>(data.size(), RUV_STREAM_HEADER_BYTES), &probe));
  // Both conditions are needed: bytes that only resemble a stream header, with a header status
  // other than RUVFILE_OK, go on to be judged as a block.
  if (probe.kind == RUVFILE_PROBE_STREAM && probe.headerStatus == RUVFILE_OK) {
    throw CodecError("RuvErrStreamNotBlock",
                     "the buffer starts with a stream header: decode whole streams with ruv.decode or "
                     "ruv.StreamReader, blocks with ruv.Decoder",
                     0);
  }
  RuvFileBlockExtent block{};
  if (RuvFileBlockLength(data.data(), data.size(), int32_t(mode), &block) != RUVFILE_OK) {
    throw CodecError("RuvErrBadBlock", "byte 0: no block type starts with the byte " + std::to_string(data[0]), 0,
                     RuvErrBadBlock);
  }
  // Tested before the length comparison, so that a short buffer is reported with its announced and
  // present frame counts. The error's offset is the buffer's end, where the missing bytes would
  // have begun.
  if (!block.whole) {
    throw CodecError("RuvErrNotOneBlock",
                     "the buffer holds " + Plural(data.size(), "byte") + ", less than one block: its header announces " +
                         Plural(block.frames, "frame") + " in coding mode " + std::to_string(mode) + " (" +
                         Plural(block.completeFrames, "complete frame") + " present)",
                     data.size());
  }
  // For example, a 30-byte block followed by 5 more bytes gives block.bytes 30 against a size of
  // 35, and the error carries offset 30, where the surplus starts.
  if (block.bytes != data.size()) {
    throw CodecError("RuvErrNotOneBlock",
                     "the buffer holds more than one block: the first ends after " + Plural(block.bytes, "byte") +
                         " of " + std::to_string(data.size()) + " in coding mode " + std::to_string(mode) +
                         "; pass one block per call",
                     block.bytes);
  }
  return block;
}

// ruv.Decoder: a decoder of bare blocks, one whole block per call.
class Decoder {
 public:
  // Members are initialised in declaration order, so mode_ and output_ must stay declared before
  // decoder_, which is built from their checked values.
  Decoder(int mode, uint32_t rate, uint32_t bits, bool keepSilent)
      : mode_(CheckedMode(mode)), output_(CheckedOutput(rate, bits)), keepSilent_(keepSilent),
        decoder_(mode_, output_) {}

  py::array Decode(const py::handle& block) {
    // Tries the lock instead of waiting for it. A waiting caller would hold the GIL, while the
    // thread inside the decoder needs the GIL back before it can let go of the lock, and neither
    // could go on.
    std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) throw py::value_error("the decoder is in use by another thread");
    std::vector<uint8_t> pcm;
    {
      // The view is declared before the GIL release so that it is destroyed after it: the GIL is
      // taken back first, also when an exception leaves this scope, and releasing a Python buffer
      // requires it.
      ByteView view(block);
      py::gil_scoped_release unlocked;
      const std::span<const uint8_t> data = view.bytes();
      const RuvFileBlockExtent info = ExactlyOneBlock(data, mode_);
      // Checked before the call below, where the block's size is narrowed to 32 bits for the
      // library.
      if (info.bytes > RUV_MAX_BLOCK_INPUT_BYTES) {
        throw CodecError("RuvErrBlockTooLong",
                         "the block is " + Plural(info.bytes, "byte") + " long; the decoder takes " +
                             std::to_string(RUV_MAX_BLOCK_INPUT_BYTES) + " per call");
      }
      // The sense is inverted: keepSilent_ false asks the library for silence. If the call throws,
      // lastStatus_ keeps the value of the last block that decoded.
      lastStatus_ = decoder_.Decode(data, info.frames, !keepSilent_, 0, pcm);
    }
    // Outside the inner scope because creating the numpy array needs the GIL.
    return PcmArray(std::move(pcm), output_.bits);
  }

  int mode() const { return static_cast<int>(mode_); }
  uint32_t rate() const { return output_.rate; }
  uint32_t bits() const { return output_.bits; }
  bool keepSilent() const { return keepSilent_; }
  uint32_t lastStatus() const { return lastStatus_; }

 private:
  uint32_t mode_;
  OutputFormat output_;
  bool keepSilent_;
  LibraryDecoder decoder_;
  // Reads as BLOCK_DECODED until a first block has been decoded.
  uint32_t lastStatus_ = RUV_BLOCK_DECODED;
  std::mutex busy_;  // calls on one decoder must not overlap
};

}  // namespace

// The three status values are exported so that scripts can compare last_status with names instead
// of numbers.
void RegisterDecoding(py::module_& m) {
  m.attr("BLOCK_DECODED") = RUV_BLOCK_DECODED;
  m.attr("BLOCK_SILENCE") = RUV_BLOCK_SILENCE;
  m.attr("BLOCK_END") = RUV_BLOCK_END;

  py::class_<Decoder>(m, "Decoder", R"doc(
A decoder of bare blocks, as packets carry them: exactly one block per call.

Decoder(mode, rate=8000, bits=16, keep_silent=False)

mode is the coding mode (0, 1 or 2) the blocks were coded in; rate the output
rate (8000, 11025 or 22050 Hz); bits the sample width (16: int16 samples, 8:
uint8 samples with 128 as silence). Silent blocks decode to silence unless
keep_silent is set. The decoder keeps its state from block to block: pass the
blocks of one stream in order, each exactly once.
)doc")
      .def(py::init<int, uint32_t, uint32_t, bool>(), "mode"_a, "rate"_a = 8000, "bits"_a = 16,
           "keep_silent"_a = false)
      .def("decode", &Decoder::Decode, "block"_a, R"doc(
Decodes one block (any bytes-like object, read in place) to a numpy array.

Raises RuvError "RuvErrNotOneBlock" when the buffer holds less or more than one
whole block in the decoder's coding mode, "RuvErrStreamNotBlock" for a stream
header, "RuvErrBadBlock" when no block type starts with its first byte. The
end-of-stream block and frameless blocks give an empty array. The GIL is
released while the block decodes.
)doc")
      .def_property_readonly("mode", &Decoder::mode, "The coding mode.")
      .def_property_readonly("rate", &Decoder::rate, "The output rate in Hz.")
      .def_property_readonly("bits", &Decoder::bits, "The sample width: 16 or 8.")
      .def_property_readonly("keep_silent", &Decoder::keepSilent, "Whether silent blocks decode their frames.")
      .def_property_readonly("last_status", &Decoder::lastStatus,
                             "The library's status of the last block: BLOCK_DECODED, BLOCK_SILENCE or BLOCK_END.");
}

}  // namespace ruv::python
