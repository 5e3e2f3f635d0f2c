// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv's decoders, through the C ABI exactly as a host uses it: one workspace
// per decoder, one RuvDecodeBlock call per block.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "bench_streams.h"
#include "codec.h"
#include "fixed/vector_path.h"
#include "ruv.h"
#include "ruv_encoding.h"

namespace ruv::peers {
namespace {

// The workspace comes from std::aligned_alloc, which pairs with free and not with delete.
// unique_ptr<void> also needs a deleter of its own, because void can't be deleted.
struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

// An option that is neither of the two named ones counts as 8000 Hz, here and in MaxFrameBytes, so
// a new rate has to be added to both.
uint32_t RateHz(uint32_t rateOption) {
  return rateOption == RUV_RATE_22050 ? 22050 : rateOption == RUV_RATE_11025 ? 11025 : 8000;
}

// The most PCM one frame can give at this rate. Encode multiplies it by the frame count to size
// the output buffer.
uint32_t MaxFrameBytes(uint32_t rateOption) {
  return rateOption == RUV_RATE_22050   ? RUV_MAX_FRAME_BYTES_22050
         : rateOption == RUV_RATE_11025 ? RUV_MAX_FRAME_BYTES_11025
                                        : RUV_MAX_FRAME_BYTES_8000;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": cannot open the stream file");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The coded stream of each coding mode, made once and shared by the decoders
// of that mode at every output rate.
class StreamCache {
 public:
  explicit StreamCache(RuvStreamSources sources) : sources_(std::move(sources)) {}

  // Makes the stream on the first call for a mode and returns the stored one after that, so the
  // clip of later calls is not looked at. `codingMode` must be below 3. The reference points into
  // this cache and is valid as long as the cache lives.
  const bench::CodedStream& Get(uint32_t codingMode, std::span<const int16_t> clip, std::string& source) {
    Entry& e = entries_[codingMode];
    if (!e.made) {
      Make(codingMode, clip, e);
      if (!sources_.writeDir.empty()) Write(codingMode, e.stream);
      // Set last, so an entry whose making or writing threw does not count as made.
      e.made = true;
    }
    source = e.source;
    return e.stream;
  }

 private:
  struct Entry {
    bool made = false;
    bench::CodedStream stream;
    std::string source;
  };

  // Picks the source in a fixed order: a stream file for the mode, then ruv's encoder unless
  // random frames were asked for, then random frames.
  void Make(uint32_t codingMode, std::span<const int16_t> clip, Entry& e) {
    const std::string& file = sources_.file[codingMode];
    if (!file.empty()) {
      bench::SplitResult split = bench::SplitStream(ReadFile(file), codingMode);
      if (!split.error.empty()) throw InputError(file + ": " + split.error);
      e.stream = std::move(split.stream);
      // Figures are per 30 ms of the clip, so the stream must be of the clip.
      const size_t clipFrames = (clip.size() + 239) / 240;
      if (e.stream.frames != clipFrames) {
        throw InputError(file + ": holds " + std::to_string(e.stream.frames) + " frames, but the clip lasts " +
                         std::to_string(clipFrames) + "; give a stream coded from the same clip");
      }
      // Keeps only the last part of the path for the report; a name without a slash is used whole.
      const size_t slash = file.find_last_of('/');
      e.source = "stream file " + (slash == std::string::npos ? file : file.substr(slash + 1));
      AddFlagShare(e);
      return;
    }
    std::string why = "asked for";
    if (!sources_.random) {
      // A failed encode does not end the run. The reason goes to stderr and the mode falls through
      // to random frames, which the source text then shows.
      if (EncodeWithRuvEncoder(clip, codingMode, e.stream, why)) {
        e.source = "ruv encoder";
        AddFlagShare(e);
        return;
      }
      std::fprintf(stderr, "ruv_peers: coding mode %u decodes random frames: %s\n", codingMode, why.c_str());
    }
    // As many frames as the clip lasts, rounded up to whole 30 ms frames.
    bench::RandomFrameOptions options;
    options.codingMode = codingMode;
    options.frames = static_cast<uint32_t>((clip.size() + 239) / 240);
    // The same seed and clip length ask for the same frames, so runs can be compared.
    options.seed = sources_.seed;
    e.stream = bench::PackStream(codingMode, bench::RandomFrames(options));
    e.source = "random speech-like frames";
    AddFlagShare(e);
  }

  // In coding mode 2 the cost depends on how many subframes carry codebooks.
  static void AddFlagShare(Entry& e) {
    if (e.stream.codingMode != 2) return;
    const double share = bench::FixedSubframeShare(e.stream);
    // Adding 0.5 before the cast rounds to the nearest per cent, since the cast cuts off: a share
    // of 0.376 becomes 38.1 and prints 38.
    e.source += ", fixed codebooks in " + std::to_string(static_cast<int>(share * 100.0 + 0.5)) + " % of subframes";
  }

  void Write(uint32_t codingMode, const bench::CodedStream& stream) const {
    const std::string path = sources_.writeDir + "/ruv-m" + std::to_string(codingMode) + ".ruv";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.bytes.data()), static_cast<std::streamsize>(stream.bytes.size()));
    if (!out) throw std::runtime_error(path + ": cannot write the stream (does the folder exist?)");
  }

  RuvStreamSources sources_;
  Entry entries_[3];
};

// Encode comes first and once; each pass is then Open, DecodeAll, Close, after which Output may be
// read. Stream, output buffer and workspace are kept between passes, and only the decoder handle
// is made afresh.
class RuvCodec final : public Codec {
 public:
  // `bits` is the output sample width, 16 or 8 (dithered unsigned bytes);
  // `portable` decodes on the portable code instead of the CPU's vector path.
  RuvCodec(uint32_t codingMode, uint32_t rateOption, uint32_t bits, bool portable,
           std::shared_ptr<StreamCache> streams)
      : codingMode_(codingMode), rateOption_(rateOption), bits_(bits), portable_(portable),
        streams_(std::move(streams)) {
    // One hook per object, balanced by the unhook in the destructor.
    RuvDecodeHook();
  }
  ~RuvCodec() override { RuvDecodeUnhook(); }

  std::string Name() const override {
    // --only matches this text, so it must differ between decoders. The division drops the
    // fraction: 22050 gives "22k" and 11025 gives "11k".
    return "ruv-m" + std::to_string(codingMode_) + "-" + std::to_string(RateHz(rateOption_) / 1000) + "k" +
           (bits_ == 8 ? "-8bit" : "") + (portable_ ? "-portable" : "");
  }
  std::string Label() const override {
    return "ruv mode " + std::to_string(codingMode_) + ", " + std::to_string(RateHz(rateOption_)) + " Hz" +
           (bits_ == 8 ? ", 8-bit" : "") + (portable_ ? ", portable code" : "");
  }
  bool IsRuv() const override { return true; }
  std::string Source() const override { return source_; }
  uint32_t OutputRate() const override { return RateHz(rateOption_); }
  uint32_t BytesPerSample() const override { return bits_ / 8; }
  // Valid only after Encode, since stream_ is null until then.
  uint64_t CodedBytes() const override { return stream_->CodedBytes(); }

  void Encode(std::span<const int16_t> clip) override {
    stream_ = &streams_->Get(codingMode_, clip, source_);
    // Room for the largest output of every frame, so DecodeAll need not allocate while it is
    // timed. The size_t keeps the product from wrapping at 32 bits.
    output_.assign(size_t{stream_->frames} * MaxFrameBytes(rateOption_), 0);
    config_ = RuvDecoderConfig{rateOption_, bits_ == 8 ? RUV_FLAG_8BIT : 0u, 0, 1, codingMode_, 0, 0};
    uint32_t bytes = 0;
    if (RuvDecodeWorkSpaceNeeded(&bytes, &config_) != RuvSuccess) {
      throw std::runtime_error("RuvDecodeWorkSpaceNeeded refused the configuration");
    }
    // aligned_alloc traditionally wants a size that is a multiple of the alignment, so the size is
    // rounded up to a multiple of 8: 100 becomes 104.
    workspace_.reset(std::aligned_alloc(RUV_WORKSPACE_ALIGNMENT, (bytes + 7u) / 8u * 8u));
    if (!workspace_) throw std::runtime_error("out of memory for the workspace");
  }

  // Builds a new decoder in the workspace that Encode allocated, so the timed set-up holds no
  // allocation made by this class.
  void Open() override {
    if (RuvDecodeCreate(&handle_, &config_, workspace_.get()) != RuvSuccess) {
      throw std::runtime_error("RuvDecodeCreate failed");
    }
  }

  void DecodeAll() override {
    // The path is switched for this pass only; every pass of the round-robin
    // runs on one thread, so no other decoder sees it.
    const VectorPath chosen = ActiveVectorPath();
    if (portable_) ForceVectorPath(VectorPath::kPortable);
    uint8_t* out = output_.data();
    for (const bench::BlockSpan& block : stream_->blocks) {
      uint32_t bytes = 0;
      uint32_t status = 0;
      const uint32_t result = RuvDecodeBlock(handle_, stream_->bytes.data() + block.offset, block.length, out,
                                             &bytes, &status, 0);
      // An error is only noted here, so the loop finishes and the vector path is restored; Close
      // raises it.
      if (result != RuvSuccess) failed_ = true;
      // Blocks are packed end to end, each advancing by what it produced. The sizing in Encode has
      // to hold for their sum.
      out += bytes;
    }
    written_ = static_cast<size_t>(out - output_.data());
    ForceVectorPath(chosen);
  }

  void Close() override {
    // Destroyed before the throw, so a failed pass still releases its decoder.
    RuvDecodeDestroy(handle_);
    if (failed_) throw std::runtime_error(Name() + ": RuvDecodeBlock returned an error status");
  }

  // Only the bytes the last pass wrote, not the whole buffer. The view outlives Close, but the
  // next DecodeAll overwrites its contents.
  std::span<const uint8_t> Output() const override { return {output_.data(), written_}; }

 private:
  uint32_t codingMode_;
  uint32_t rateOption_;
  uint32_t bits_;
  bool portable_;
  std::shared_ptr<StreamCache> streams_;
  // Points into the cache that streams_ shares, which keeps it alive.
  const bench::CodedStream* stream_ = nullptr;
  std::string source_;
  RuvDecoderConfig config_{};
  std::unique_ptr<void, AlignedFree> workspace_;
  RuvDecoderHandle handle_ = nullptr;
  std::vector<uint8_t> output_;
  size_t written_ = 0;
  bool failed_ = false;
};

}  // namespace

CodecList MakeRuvCodecs(const RuvStreamSources& sources) {
  CodecList list;
  // One cache for all of them, so the mode 1 decoders read the very same stream and differ only in
  // rate, sample width and code path.
  auto streams = std::make_shared<StreamCache>(sources);
  for (uint32_t mode = 0; mode < 3; ++mode) {
    list.push_back(std::make_unique<RuvCodec>(mode, RUV_RATE_8000, 16, false, streams));
  }
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_22050, 16, false, streams));
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_11025, 16, false, streams));
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_8000, 8, false, streams));
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_22050, 8, false, streams));
  // The same decoders on the portable code, where the CPU has vector paths.
  if (ActiveVectorPath() != VectorPath::kPortable) {
    list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_8000, 16, true, streams));
    list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_22050, 16, true, streams));
  }
  return list;
}

}  // namespace ruv::peers
