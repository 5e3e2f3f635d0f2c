// ruv's decoders, through the C ABI exactly as a host uses it: one workspace
// per decoder, one RuvDecodeBlock call per block.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bench_streams.h"
#include "codec.h"
#include "ruv.h"

namespace ruv::peers {
namespace {

struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

uint32_t RateHz(uint32_t rateOption) {
  return rateOption == RUV_RATE_22050 ? 22050 : rateOption == RUV_RATE_11025 ? 11025 : 8000;
}

uint32_t MaxFrameBytes(uint32_t rateOption) {
  return rateOption == RUV_RATE_22050   ? RUV_MAX_FRAME_BYTES_22050
         : rateOption == RUV_RATE_11025 ? RUV_MAX_FRAME_BYTES_11025
                                        : RUV_MAX_FRAME_BYTES_8000;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the stream file");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RuvCodec final : public Codec {
 public:
  RuvCodec(uint32_t codingMode, uint32_t rateOption, std::string file, uint64_t seed)
      : codingMode_(codingMode), rateOption_(rateOption), file_(std::move(file)), seed_(seed) {
    RuvDecodeHook();
  }
  ~RuvCodec() override { RuvDecodeUnhook(); }

  std::string Name() const override {
    return "ruv-m" + std::to_string(codingMode_) + "-" + std::to_string(RateHz(rateOption_) / 1000) + "k";
  }
  std::string Label() const override {
    return "ruv mode " + std::to_string(codingMode_) + ", " + std::to_string(RateHz(rateOption_)) + " Hz";
  }
  bool IsRuv() const override { return true; }
  std::string Source() const override { return file_.empty() ? "random speech-like frames" : file_; }
  uint32_t OutputRate() const override { return RateHz(rateOption_); }
  uint64_t CodedBytes() const override { return stream_.CodedBytes(); }

  void Encode(std::span<const int16_t> clip) override {
    if (file_.empty()) {
      // As many frames as the clip lasts, rounded up to whole 30 ms frames.
      bench::RandomFrameOptions options;
      options.codingMode = codingMode_;
      options.frames = static_cast<uint32_t>((clip.size() + 239) / 240);
      options.seed = seed_;
      stream_ = bench::PackStream(codingMode_, bench::RandomFrames(options));
    } else {
      bench::SplitResult split = bench::SplitStream(ReadFile(file_), codingMode_);
      if (!split.error.empty()) throw std::runtime_error(file_ + ": " + split.error);
      stream_ = std::move(split.stream);
    }
    output_.assign(size_t{stream_.frames} * MaxFrameBytes(rateOption_), 0);
    config_ = RuvDecoderConfig{rateOption_, 0, 0, 1, codingMode_, 0, 0};
    uint32_t bytes = 0;
    if (RuvDecodeWorkSpaceNeeded(&bytes, &config_) != RuvSuccess) {
      throw std::runtime_error("RuvDecodeWorkSpaceNeeded refused the configuration");
    }
    workspace_.reset(std::aligned_alloc(RUV_WORKSPACE_ALIGNMENT, (bytes + 7u) / 8u * 8u));
    if (!workspace_) throw std::runtime_error("out of memory for the workspace");
  }

  void Open() override {
    if (RuvDecodeCreate(&handle_, &config_, workspace_.get()) != RuvSuccess) {
      throw std::runtime_error("RuvDecodeCreate failed");
    }
  }

  void DecodeAll() override {
    uint8_t* out = output_.data();
    for (const bench::BlockSpan& block : stream_.blocks) {
      uint32_t bytes = 0;
      uint32_t status = 0;
      const uint32_t result = RuvDecodeBlock(handle_, stream_.bytes.data() + block.offset, block.length, out,
                                             &bytes, &status, 0);
      if (result != RuvSuccess) failed_ = true;
      out += bytes;
    }
    written_ = static_cast<size_t>(out - output_.data());
  }

  void Close() override {
    RuvDecodeDestroy(handle_);
    if (failed_) throw std::runtime_error(Name() + ": RuvDecodeBlock returned an error status");
  }

  std::span<const uint8_t> Output() const override { return {output_.data(), written_}; }

 private:
  uint32_t codingMode_;
  uint32_t rateOption_;
  std::string file_;
  uint64_t seed_;
  bench::CodedStream stream_;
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
  for (uint32_t mode = 0; mode < 3; ++mode) {
    list.push_back(std::make_unique<RuvCodec>(mode, RUV_RATE_8000, sources.file[mode], sources.seed));
  }
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_22050, sources.file[1], sources.seed));
  list.push_back(std::make_unique<RuvCodec>(1, RUV_RATE_11025, sources.file[1], sources.seed));
  return list;
}

}  // namespace ruv::peers
