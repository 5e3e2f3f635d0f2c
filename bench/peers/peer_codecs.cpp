// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The peer codecs, through the Debian libraries' own APIs. Each encodes the
// clip with its usual settings for narrowband speech and decodes the packets
// exactly as a receiving host would, one packet per call.
#include <codec2/codec2.h>
#include <gsm.h>
#include <opus.h>
#include <speex/speex.h>

#include <algorithm>
#include <stdexcept>

#include "codec.h"

namespace ruv::peers {
namespace {

// Shared bookkeeping: packets, frame size and the output area.
class FramedCodec : public Codec {
 public:
  // Counts packet payload only; the offsets that mark packet boundaries are not included.
  uint64_t CodedBytes() const override { return packets_.data.size(); }
  std::span<const uint8_t> Output() const override {
    // The span covers whole frames, so it includes the samples decoded from the zero padding of
    // the last frame. It points into output_ and is invalid once Encode assigns that vector again.
    return {reinterpret_cast<const uint8_t*>(output_.data()), output_.size() * sizeof(int16_t)};
  }

 protected:
  // Calls encodeFrame(frame) for each frameSamples-long frame of the clip, the
  // last one padded with zeros, and sizes the output for the decoded frames.
  template <typename EncodeFrame>
  void EncodeFrames(std::span<const int16_t> clip, uint32_t frameSamples, EncodeFrame encodeFrame) {
    // Kept for DecodeAll, which writes packet i at sample i * frameSamples_ of the output.
    frameSamples_ = frameSamples;
    // Starting from an empty list lets Encode run again without appending to the earlier packets.
    packets_ = PacketList{};
    std::vector<int16_t> frame(frameSamples);
    for (size_t start = 0; start < clip.size(); start += frameSamples) {
      const size_t n = std::min<size_t>(frameSamples, clip.size() - start);
      // Without this fill, a short last frame would end in samples left over from the frame
      // before.
      std::fill(frame.begin(), frame.end(), int16_t{0});
      std::copy_n(clip.begin() + static_cast<std::ptrdiff_t>(start), n, frame.begin());
      // The callback must add exactly one packet per call, since both the output size and each
      // packet's place in it follow from the packet index.
      encodeFrame(frame.data());
    }
    // A clip of 1000 samples in frames of 160 gives 7 packets, the last with 40 real samples, and
    // 1120 output samples. Sizing the area here leaves nothing to allocate while decoding.
    output_.assign(packets_.Count() * frameSamples, 0);
  }

  // Called at the end of Close(): a decode call that reported an error makes
  // the figures meaningless, so the run stops.
  void ThrowIfFailed() const {
    // Nothing clears failed_, so after one decoding error every later Close that checks it throws
    // as well.
    if (failed_) throw std::runtime_error(Name() + ": the decoder reported an error");
  }

  PacketList packets_;
  uint32_t frameSamples_ = 0;
  bool failed_ = false;
  std::vector<int16_t> output_;
};

class GsmCodec final : public FramedCodec {
 public:
  std::string Name() const override { return "gsm"; }
  std::string Label() const override { return "GSM 06.10"; }
  void Encode(std::span<const int16_t> clip) override {
    gsm encoder = gsm_create();
    if (!encoder) throw std::runtime_error("gsm_create failed");
    EncodeFrames(clip, 160, [&](int16_t* frame) {
      gsm_frame packet;
      gsm_encode(encoder, frame, packet);
      // gsm_frame is an array type, so the span takes its length from the type.
      packets_.Add(packet);
    });
    gsm_destroy(encoder);
  }
  void Open() override {
    decoder_ = gsm_create();
    if (!decoder_) throw std::runtime_error("gsm_create failed");
  }
  void DecodeAll() override {
    for (size_t i = 0; i < packets_.Count(); ++i) {
      // gsm_decode takes a non-const frame but only reads it.
      auto* packet = const_cast<gsm_byte*>(packets_.Packet(i).data());
      // An error is only noted here, so the pass runs to its end and Close reports it.
      if (gsm_decode(decoder_, packet, output_.data() + i * frameSamples_) != 0) failed_ = true;
    }
  }
  void Close() override {
    // The decoder is released before the check, because the check may throw.
    gsm_destroy(decoder_);
    ThrowIfFailed();
  }

 private:
  gsm decoder_ = nullptr;
};

// One class serves all codec2 modes. Frame length and packet size differ between modes, so Encode
// asks the library for both instead of fixing them here.
class Codec2Codec final : public FramedCodec {
 public:
  Codec2Codec(int mode, std::string name, std::string label)
      : mode_(mode), name_(std::move(name)), label_(std::move(label)) {}
  std::string Name() const override { return name_; }
  std::string Label() const override { return label_; }
  bool RepeatsOutput() const override { return false; }
  void Encode(std::span<const int16_t> clip) override {
    CODEC2* encoder = codec2_create(mode_);
    if (!encoder) throw std::runtime_error("codec2_create failed for " + name_);
    const int samples = codec2_samples_per_frame(encoder);
    const int bytes = codec2_bytes_per_frame(encoder);
    // One buffer is reused for all frames; this works because Add copies the bytes into the packet
    // list.
    std::vector<uint8_t> packet(static_cast<size_t>(bytes));
    EncodeFrames(clip, static_cast<uint32_t>(samples), [&](int16_t* frame) {
      codec2_encode(encoder, packet.data(), frame);
      packets_.Add(packet);
    });
    codec2_destroy(encoder);
  }
  void Open() override {
    decoder_ = codec2_create(mode_);
    if (!decoder_) throw std::runtime_error("codec2_create failed for " + name_);
  }
  void DecodeAll() override {
    for (size_t i = 0; i < packets_.Count(); ++i) {
      // codec2_decode returns nothing, so failed_ stays false for this codec and Close has no
      // error to check.
      codec2_decode(decoder_, output_.data() + i * frameSamples_, packets_.Packet(i).data());
    }
  }
  void Close() override { codec2_destroy(decoder_); }

 private:
  int mode_;
  std::string name_, label_;
  CODEC2* decoder_ = nullptr;
};

// Speex packs frames through a SpeexBits buffer. Encode uses a local one, while DecodeAll uses the
// member bits_, which lives from Open to Close together with the decoder.
class SpeexCodec final : public FramedCodec {
 public:
  SpeexCodec(int quality, bool enhancer, std::string name, std::string label)
      : quality_(quality), enhancer_(enhancer), name_(std::move(name)), label_(std::move(label)) {}
  std::string Name() const override { return name_; }
  std::string Label() const override { return label_; }
  void Encode(std::span<const int16_t> clip) override {
    void* encoder = speex_encoder_init(&speex_nb_mode);
    if (!encoder) throw std::runtime_error("speex_encoder_init failed");
    // speex_encoder_ctl takes its argument through a non-const pointer, so the setting is passed
    // as a local copy.
    int quality = quality_;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<uint8_t> packet(200);
    EncodeFrames(clip, static_cast<uint32_t>(frameSize), [&](int16_t* frame) {
      // The reset makes each packet hold its own frame only; otherwise the bits of earlier frames
      // would pile up in the buffer.
      speex_bits_reset(&bits);
      speex_encode_int(encoder, frame, &bits);
      // Returns the number of bytes written, at most the 200 that the buffer holds; only those are
      // stored.
      const int n = speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()),
                                     static_cast<int>(packet.size()));
      packets_.Add(std::span<const uint8_t>(packet.data(), static_cast<size_t>(n)));
    });
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
  }
  void Open() override {
    decoder_ = speex_decoder_init(&speex_nb_mode);
    if (!decoder_) throw std::runtime_error("speex_decoder_init failed");
    int enhancer = enhancer_ ? 1 : 0;
    // The enhancer acts in the decoder alone, so codecs of equal quality that differ in this
    // setting decode the same packets.
    speex_decoder_ctl(decoder_, SPEEX_SET_ENH, &enhancer);
    speex_bits_init(&bits_);
  }
  void DecodeAll() override {
    for (size_t i = 0; i < packets_.Count(); ++i) {
      const auto packet = packets_.Packet(i);
      // speex_bits_read_from copies the packet; the cast only satisfies its
      // non-const parameter.
      speex_bits_read_from(&bits_, reinterpret_cast<char*>(const_cast<uint8_t*>(packet.data())),
                           static_cast<int>(packet.size()));
      // Any nonzero result counts as a failure, both the end of the bits and a corrupt stream.
      if (speex_decode_int(decoder_, &bits_, output_.data() + i * frameSamples_) != 0) failed_ = true;
    }
  }
  void Close() override {
    // Close must undo both halves of Open, the bit buffer and the decoder, before the check can
    // throw.
    speex_bits_destroy(&bits_);
    speex_decoder_destroy(decoder_);
    ThrowIfFailed();
  }

 private:
  int quality_;
  bool enhancer_;
  std::string name_, label_;
  void* decoder_ = nullptr;
  SpeexBits bits_{};
};

class OpusCodec final : public FramedCodec {
 public:
  OpusCodec(int bitrate, std::string name, std::string label)
      : bitrate_(bitrate), name_(std::move(name)), label_(std::move(label)) {}
  std::string Name() const override { return name_; }
  std::string Label() const override { return label_; }
  void Encode(std::span<const int16_t> clip) override {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) throw std::runtime_error(std::string("opus_encoder_create: ") + opus_strerror(error));
    // The rate is in bits per second: 6000 over 20 ms is 120 bits, so packets average about 15
    // bytes. Single packets may differ in size, which is why each is stored with its returned
    // length.
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate_));
    opus_encoder_ctl(encoder, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND));
    std::vector<uint8_t> packet(1500);
    EncodeFrames(clip, kFrameSamples, [&](int16_t* frame) {
      const opus_int32 n = opus_encode(encoder, frame, kFrameSamples, packet.data(),
                                       static_cast<opus_int32>(packet.size()));
      // A negative result is an error code and must not reach the cast to size_t below, where it
      // would become a huge length.
      if (n < 0) throw std::runtime_error(std::string("opus_encode: ") + opus_strerror(n));
      packets_.Add(std::span<const uint8_t>(packet.data(), static_cast<size_t>(n)));
    });
    opus_encoder_destroy(encoder);
  }
  void Open() override {
    int error = 0;
    decoder_ = opus_decoder_create(8000, 1, &error);
    if (error != OPUS_OK) throw std::runtime_error(std::string("opus_decoder_create: ") + opus_strerror(error));
  }
  void DecodeAll() override {
    for (size_t i = 0; i < packets_.Count(); ++i) {
      const auto packet = packets_.Packet(i);
      // The final 0 turns off forward error correction, so each packet is decoded as a normal
      // frame.
      const int n = opus_decode(decoder_, packet.data(), static_cast<opus_int32>(packet.size()),
                                output_.data() + i * frameSamples_, kFrameSamples, 0);
      // This catches negative error codes and also frames of another length, which would not fill
      // their 160-sample slot in the output.
      if (n != kFrameSamples) failed_ = true;
    }
  }
  void Close() override {
    opus_decoder_destroy(decoder_);
    ThrowIfFailed();
  }

 private:
  static constexpr int kFrameSamples = 160;  // 20 ms, opus's usual VoIP frame
  int bitrate_;
  std::string name_, label_;
  OpusDecoder* decoder_ = nullptr;
};

}  // namespace

// Building the list is cheap: the constructors only store settings, and no library state exists
// until Encode or Open runs. Names must stay distinct, since they identify the codecs when
// selecting and reporting.
CodecList MakePeerCodecs() {
  CodecList list;
  list.push_back(std::make_unique<GsmCodec>());
  list.push_back(std::make_unique<Codec2Codec>(CODEC2_MODE_3200, "codec2-3200", "codec2 3200"));
  list.push_back(std::make_unique<Codec2Codec>(CODEC2_MODE_2400, "codec2-2400", "codec2 2400"));
  list.push_back(std::make_unique<Codec2Codec>(CODEC2_MODE_1300, "codec2-1300", "codec2 1300"));
  list.push_back(std::make_unique<Codec2Codec>(CODEC2_MODE_700C, "codec2-700c", "codec2 700C"));
  list.push_back(std::make_unique<SpeexCodec>(2, false, "speex-q2", "speex narrowband q2, enhancer off"));
  list.push_back(std::make_unique<SpeexCodec>(4, false, "speex-q4", "speex narrowband q4, enhancer off"));
  list.push_back(std::make_unique<SpeexCodec>(2, true, "speex-q2-enh", "speex narrowband q2, enhancer on"));
  list.push_back(std::make_unique<OpusCodec>(6000, "opus-6k", "opus narrowband 6 kbit/s"));
  list.push_back(std::make_unique<OpusCodec>(8000, "opus-8k", "opus narrowband 8 kbit/s"));
  return list;
}

}  // namespace ruv::peers
