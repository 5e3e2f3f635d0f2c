// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// A C++ host of the decoder, the counterpart of examples/decode_to_raw.c:
//   ruv_cxx_host MODE IN.ruv OUT.raw
// decodes a stream of the given coding mode to 16-bit PCM at 8000 Hz, with
// silent blocks as silence. It walks the blocks itself, from the block query
// and the frame lengths of ruv_format.h.
#include <ruv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {

// Bit `pos` of the stream (0 is the top bit of the first byte), 0 past its end.
unsigned BitAt(std::span<const uint8_t> data, size_t pos) {
  return pos / 8 < data.size() ? (data[pos / 8] >> (7 - pos % 8)) & 1u : 0u;
}

// Bits of one frame that starts `pos` bits into `data`.
size_t FrameBits(std::span<const uint8_t> data, size_t pos, uint32_t mode) {
  if (mode == RUV_MODE_BOTH_CODEBOOKS) return RUV_FRAME_BITS_MODE0;
  if (mode == RUV_MODE_CODEBOOK_B) return RUV_FRAME_BITS_MODE1;
  size_t bits = RUV_FRAME_BITS_MODE2_BASE;
  for (unsigned s = 0; s < RUV_SUBFRAMES; ++s) {
    bits += RUV_FRAME_BITS_MODE2_FIXED * BitAt(data, pos + RUV_MODE2_FLAGS_BIT_OFFSET + s);
  }
  return bits;
}

// Bytes of the block at the start of `data`.
size_t BlockBytes(std::span<const uint8_t> data, uint32_t mode) {
  uint32_t type = 0, durationMs = 0;
  RuvDBlockQuery(data.data(), &type, &durationMs);
  size_t bits = 8;  // a frameless block is one byte
  if (type == RUV_BLOCK_TYPE_FRAMES8) bits = RUV_BLOCK_HEADER_BITS_FRAMES8;
  if (type == RUV_BLOCK_TYPE_SILENT) bits = RUV_BLOCK_HEADER_BITS_SILENT;
  if (type == RUV_BLOCK_TYPE_COUNTED) bits = RUV_BLOCK_HEADER_BITS_COUNTED;
  for (uint32_t f = 0; f < durationMs / RUV_FRAME_MS; ++f) bits += FrameBits(data, bits, mode);
  return (bits + 7) / 8;
}

// A registered user of the library for the lifetime of the object.
struct LibraryUser {
  LibraryUser() { RuvDecodeHook(); }
  ~LibraryUser() { RuvDecodeUnhook(); }
  LibraryUser(const LibraryUser&) = delete;
  LibraryUser& operator=(const LibraryUser&) = delete;
};

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "ruv_cxx_host: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: ruv_cxx_host MODE IN.ruv OUT.raw", 2);
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return Fail(std::string("cannot open ") + argv[2], 3);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  const LibraryUser user;
  RuvSpeechHeader header{};
  if (RuvSpeechHeaderUnpack(stream.data(), static_cast<uint32_t>(stream.size()), &header) != RuvSuccess) {
    return Fail(std::string(argv[2]) + ": not a ruv stream", 1);
  }
  const RuvDecoderConfig config{RUV_RATE_8000, 0, 0, 1, static_cast<uint32_t>(std::stoul(argv[1])), 0, 0};
  uint32_t size = 0;
  if (RuvDecodeWorkSpaceNeeded(&size, &config) != RuvSuccess) return Fail("bad configuration", 2);
  std::vector<uint64_t> workspace(size / sizeof(uint64_t) + 1);  // 8-byte aligned
  RuvDecoderHandle decoder = nullptr;
  if (RuvDecodeCreate(&decoder, &config, workspace.data()) != RuvSuccess) return Fail("cannot create", 2);

  std::vector<uint8_t> pcm(255 * RUV_MAX_FRAME_BYTES_8000);  // a counted block holds up to 255 frames
  std::ofstream out(argv[3], std::ios::binary);
  const std::span<const uint8_t> all(stream);
  for (size_t offset = RUV_STREAM_HEADER_BYTES; offset < all.size();) {
    const std::span<const uint8_t> rest = all.subspan(offset);
    const uint32_t available = static_cast<uint32_t>(std::min<size_t>(rest.size(), RUV_MAX_BLOCK_INPUT_BYTES));
    uint32_t bytes = 0, blockStatus = 0;
    const uint32_t status = RuvDecodeBlock(decoder, rest.data(), available, pcm.data(), &bytes, &blockStatus, 1);
    if (status != RuvSuccess) return Fail("block at byte " + std::to_string(offset) + " does not decode", 1);
    out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    if (blockStatus == RUV_BLOCK_END) break;
    offset += BlockBytes(rest, config.codingMode);
  }
  RuvDecodeDestroy(decoder);
  out.close();
  return out ? 0 : Fail(std::string("cannot write ") + argv[3], 3);
}
