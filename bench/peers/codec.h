// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// One decoder under test: encodes the clip once (or takes a coded stream),
// keeps the packets in memory, and decodes all of them per pass into an output
// area allocated up front, so a pass does no allocation and no I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruv::peers {

// Input that cannot be used: a missing or malformed clip or stream file.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Packets back to back: packet i is data[offsets[i] .. offsets[i + 1]).
struct PacketList {
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets{0};

  void Add(std::span<const uint8_t> packet) {
    data.insert(data.end(), packet.begin(), packet.end());
    offsets.push_back(static_cast<uint32_t>(data.size()));
  }
  size_t Count() const { return offsets.size() - 1; }
  std::span<const uint8_t> Packet(size_t i) const {
    return {data.data() + offsets[i], offsets[i + 1] - offsets[i]};
  }
};

class Codec {
 public:
  virtual ~Codec() = default;
  // Short name for --only and the JSON, e.g. "speex-q2".
  virtual std::string Name() const = 0;
  // Longer label for the table.
  virtual std::string Label() const = 0;
  // True for ruv's own decoders, false for the peers.
  virtual bool IsRuv() const { return false; }
  // Where the coded data came from ("encoded from the clip", "random frames", a file).
  virtual std::string Source() const { return "encoded from the clip"; }
  // Encodes the clip (8000 Hz mono) once and sizes the output area.
  virtual void Encode(std::span<const int16_t> clip) = 0;
  // Bytes of coded data for the whole clip.
  virtual uint64_t CodedBytes() const = 0;
  // Sample rate of the decoded PCM.
  virtual uint32_t OutputRate() const { return 8000; }
  // Whether a fresh decoder turns the same packets into the same PCM. codec2
  // draws its synthesis phases from a process-wide random generator, so its
  // output differs from pass to pass.
  virtual bool RepeatsOutput() const { return true; }
  // Bytes per output sample (2, or 1 for 8-bit output).
  virtual uint32_t BytesPerSample() const { return 2; }

  // Builds a fresh decoder; Close() releases it. Each pass runs on a fresh one
  // so that every pass decodes exactly the same thing.
  virtual void Open() = 0;
  // Decodes every packet in order into the output area.
  virtual void DecodeAll() = 0;
  virtual void Close() = 0;
  // The PCM of the last pass.
  virtual std::span<const uint8_t> Output() const = 0;
};

using CodecList = std::vector<std::unique_ptr<Codec>>;

// GSM 06.10, codec2 (3200, 2400, 1300, 700C), speex narrowband, opus narrowband.
CodecList MakePeerCodecs();

// Where ruv's decoders take their coded data from: a stream file for the
// coding mode if given, else the clip through ruv's encoder, else (or with
// `random`) random speech-like frames as many as the clip lasts.
struct RuvStreamSources {
  std::string file[3];  // stream files for coding modes 0, 1, 2
  bool random = false;
  uint64_t seed = 1;
  std::string writeDir;  // when set, each stream used is saved there as ruv-m<mode>.ruv
};

// ruv at 8000 Hz in each coding mode, and at 22050 and 11025 Hz in mode 1.
CodecList MakeRuvCodecs(const RuvStreamSources& sources);

}  // namespace ruv::peers
