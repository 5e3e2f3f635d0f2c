// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruvfile's C API on hostile bytes and hostile read callbacks: open (from
// memory, or through callbacks that read short, fail, overrun or cannot
// seek), probe, walk the table, decode, lose, conceal and seek in an order
// the input chooses. Beyond not crashing: no call writes past the capacity
// it was given, the table's sample counts are what decoding writes, and a
// stream read through well-behaved callbacks, into memory of the host's or
// not, decodes as it does from memory.
//
// Input: four control bytes, then the stream.
//   byte 0: bits 0-1 coding mode (3: detect), 2-3 output rate, 4 8-bit, 5 decode silent blocks,
//           6 accept a guessed mode, 7 keep no table
//   byte 1: callbacks: bits 0-2 the most bytes a read returns (0: memory input instead),
//           3 seekable, 4-7 reads before a failure (0: none)
//   byte 2: bit 0 the failure overruns rather than errs; the rest seed the operations
//   byte 3: operations; bit 0 also walks every mode at open, bit 1 opens to scan only
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "ruvfile.h"

namespace {

struct HostileReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  size_t most = 1;
  uint32_t failAfter = 0;  // 0: never
  bool overrun = false;
  uint32_t reads = 0;

  static int64_t Read(void* user, void* buffer, size_t want) {
    auto* r = static_cast<HostileReader*>(user);
    if (r->failAfter != 0 && ++r->reads >= r->failAfter) {
      if (!r->overrun) return -1;
      std::memset(buffer, 0xF8, want);
      return int64_t(want) + 7;
    }
    const size_t n = std::min({want, r->most, r->size - r->position});
    std::memcpy(buffer, r->data + r->position, n);
    r->position += n;
    return int64_t(n);
  }
  static int32_t Seek(void* user, uint64_t offset) {
    auto* r = static_cast<HostileReader*>(user);
    if (offset > r->size) return -1;
    r->position = size_t(offset);
    return 0;
  }
};

// Capacity of the output area for one call; a guard after it must stay untouched.
constexpr size_t kGuard = 32;

void CheckGuard(const std::vector<uint8_t>& area, size_t capacity) {
  for (size_t i = capacity; i < area.size(); ++i) RUV_FUZZ_CHECK(area[i] == 0xA5);
}

std::vector<uint8_t> DecodeAllByBlocks(RuvFile* file) {
  std::vector<uint8_t> pcm, area(RUVFILE_MAX_BLOCK_BYTES);
  for (int blocks = 0; blocks < 64; ++blocks) {
    size_t written = 0;
    if (RuvFileDecodeNext(file, area.data(), area.size(), &written, nullptr) != RUVFILE_OK) break;
    pcm.insert(pcm.end(), area.begin(), area.begin() + long(written));
  }
  return pcm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t c0 = data[0], c1 = data[1], c2 = data[2], c3 = data[3];
  const uint8_t* stream = data + 4;
  const size_t streamSize = std::min<size_t>(size - 4, 4096);  // a few blocks: bounded time per input

  RuvFileProbeResult probe{};
  RUV_FUZZ_CHECK(RuvFileProbe(stream, streamSize, &probe) == RUVFILE_OK);
  RUV_FUZZ_CHECK(probe.kind >= RUVFILE_PROBE_STREAM && probe.kind <= RUVFILE_PROBE_OTHER);
  RuvFileDetection detection{};
  const int32_t detected = RuvFileDetectMode(stream, streamSize, -1, &detection);
  if (detected == RUVFILE_OK) RUV_FUZZ_CHECK(detection.mode >= -1 && detection.mode <= 2);

  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = (c0 & 3) == 3 ? -1 : int32_t(c0 & 3);
  static constexpr uint32_t kRates[4] = {8000, 11025, 22050, 8000};
  options.sampleRate = kRates[(c0 >> 2) & 3];
  options.sampleBits = (c0 & 0x10) ? 8 : 16;
  options.flags = ((c0 & 0x20) ? RUVFILE_DECODE_SILENT : 0u) | ((c0 & 0x40) ? RUVFILE_OPEN_ACCEPT_GUESS : 0u) |
                  ((c0 & 0x80) ? RUVFILE_OPEN_NO_TABLE : 0u) | ((c3 & 1) ? RUVFILE_OPEN_TRY_EVERY_MODE : 0u) |
                  ((c3 & 2) ? RUVFILE_OPEN_SCAN_ONLY : 0u);
  options.readChunk = 1u + (c2 >> 1) * 3u;

  HostileReader reader{stream, streamSize, 0, size_t{c1 & 7u}, uint32_t(c1 >> 4), (c2 & 1) != 0};
  const bool viaCallbacks = (c1 & 7) != 0;
  const RuvFileCallbacks callbacks{HostileReader::Read, (c1 & 8) ? HostileReader::Seek : nullptr, &reader};
  RuvFile* file = nullptr;
  RuvFileError error{};
  const int32_t opened = viaCallbacks ? RuvFileOpenCallbacks(&callbacks, &options, &file, &error)
                                      : RuvFileOpenMemory(stream, streamSize, &options, &file, &error);
  if (opened != RUVFILE_OK) {
    RUV_FUZZ_CHECK(file == nullptr && error.status == opened && error.name != nullptr);
    RUV_FUZZ_CHECK(std::memchr(error.message, 0, sizeof error.message) != nullptr);
    return 0;
  }

  // Well-behaved callbacks read what memory holds.
  if (viaCallbacks && reader.failAfter == 0 && options.codingMode >= 0) {
    RuvFile* fromMemory = nullptr;
    if (RuvFileOpenMemory(stream, streamSize, &options, &fromMemory, nullptr) == RUVFILE_OK) {
      RuvFile* again = nullptr;
      HostileReader second{stream, streamSize, 0, reader.most, 0, false};
      const RuvFileCallbacks secondCallbacks{HostileReader::Read, callbacks.seek, &second};
      RUV_FUZZ_CHECK(RuvFileOpenCallbacks(&secondCallbacks, &options, &again, nullptr) == RUVFILE_OK);
      RuvFileInfo memoryInfo{};
      RuvFileInfoGet(fromMemory, &memoryInfo);
      const std::vector<uint8_t> pcm = DecodeAllByBlocks(fromMemory);
      RUV_FUZZ_CHECK(DecodeAllByBlocks(again) == pcm);
      RuvFileClose(again);
      RuvFileClose(fromMemory);
      // So does a host's region of the size RuvFileMemoryNeeded gives for the
      // stream's blocks with the whole stream buffered, and it holds the
      // whole table as the table and the buffer grow towards each other.
      if (!(options.flags & (RUVFILE_OPEN_NO_TABLE | RUVFILE_OPEN_SCAN_ONLY))) {
        RuvFileOptions inRegion = options;
        const size_t whole = size_t{options.readChunk} + RUVFILE_MAX_CODED_BLOCK_BYTES + streamSize;
        const size_t needed = RuvFileMemoryNeeded(&options, memoryInfo.blocks, whole);
        std::vector<uint64_t> region(needed / 8 + 1);
        inRegion.memory = region.data();
        inRegion.memoryBytes = needed;
        HostileReader third{stream, streamSize, 0, reader.most, 0, false};
        const RuvFileCallbacks thirdCallbacks{HostileReader::Read, callbacks.seek, &third};
        RuvFile* regional = nullptr;
        RUV_FUZZ_CHECK(RuvFileOpenCallbacks(&thirdCallbacks, &inRegion, &regional, nullptr) == RUVFILE_OK);
        RUV_FUZZ_CHECK(DecodeAllByBlocks(regional) == pcm);
        uint64_t count = 0;
        RUV_FUZZ_CHECK(RuvFileScan(regional) == RUVFILE_OK);
        RUV_FUZZ_CHECK(RuvFileBlockCount(regional, &count) == RUVFILE_OK && count == memoryInfo.blocks);
        RuvFileClose(regional);
      }
    }
  }

  // A scan finds what the table of the whole stream sums to.
  if ((options.flags & RUVFILE_OPEN_SCAN_ONLY) && reader.failAfter == 0) {
    RuvFileOptions whole = options;
    whole.flags &= ~(RUVFILE_OPEN_SCAN_ONLY | RUVFILE_OPEN_NO_TABLE);
    RuvFile* fromMemory = nullptr;
    if (RuvFileScan(file) == RUVFILE_OK &&
        RuvFileOpenMemory(stream, streamSize, &whole, &fromMemory, nullptr) == RUVFILE_OK) {
      RuvFileInfo a{}, b{};
      RuvFileInfoGet(fromMemory, &a);
      RuvFileInfoGet(file, &b);
      RUV_FUZZ_CHECK(a.blocks == b.blocks && a.samples == b.samples && a.problem == b.problem &&
                     a.soundBytes == b.soundBytes && std::memcmp(&a.counts, &b.counts, sizeof a.counts) == 0);
      RuvFileClose(fromMemory);
    }
  }
  RuvFileInfo info{};
  RUV_FUZZ_CHECK(RuvFileInfoGet(file, &info) == RUVFILE_OK);
  const uint32_t sampleBytes = info.sampleBits / 8;
  const uint32_t rateIndex = info.outputRate == 8000 ? 0 : info.outputRate == 11025 ? 1 : 2;
  std::vector<uint8_t> area;
  uint32_t seed = c3 | (uint32_t(c2) << 8);
  bool exactSoFar = true;  // nothing but decoding since open: the table's counts hold
  for (int step = 0; step < 24; ++step) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t op = (seed >> 16) % 8;
    const size_t capacity = op == 7 ? (seed >> 8) % 3000 : RUVFILE_MAX_BLOCK_BYTES;
    area.assign(capacity + kGuard, 0xA5);
    size_t written = 0;
    RuvFileBlock block{};
    int32_t status = RUVFILE_OK;
    switch (op) {
      case 0: case 1: case 2: case 7:
        status = RuvFileDecodeNext(file, area.data(), capacity, &written, &block);
        if (status == RUVFILE_OK && exactSoFar) RUV_FUZZ_CHECK(written == size_t{block.samples[rateIndex]} * sampleBytes);
        break;
      case 3:
        status = RuvFileLoseNext(file, (seed >> 4) & 1, area.data(), capacity, &written, &block);
        exactSoFar = false;
        break;
      case 4:
        status = RuvFileConceal(file, (seed >> 4) % 400, area.data(), capacity, &written);
        exactSoFar = false;
        break;
      case 5: {
        RuvFileSeekResult result{};
        const uint32_t how = (seed >> 4) & 1;
        status = RuvFileSeek(file, (seed >> 5) % 4000, how, &result);
        if (status == RUVFILE_OK) exactSoFar = result.exact != 0;
        break;
      }
      case 6: {
        uint64_t count = 0;
        RUV_FUZZ_CHECK(RuvFileBlockCount(file, &count) == RUVFILE_OK);
        if (count > 0 && !(options.flags & RUVFILE_OPEN_NO_TABLE)) {
          RUV_FUZZ_CHECK(RuvFileBlockGet(file, (seed >> 4) % count, &block) == RUVFILE_OK);
          RUV_FUZZ_CHECK(block.durationMs == block.frames * 30);
        }
        RUV_FUZZ_CHECK(RuvFileBlockGet(file, count, &block) == RUVFILE_ERR_ARGUMENT);
        break;
      }
    }
    CheckGuard(area, capacity);
    if (status == RUVFILE_OK) RUV_FUZZ_CHECK(written <= capacity);
    if (status < 0) {
      const RuvFileError* last = RuvFileLastError(file);
      RUV_FUZZ_CHECK(last != nullptr && last->name != nullptr);
    }
  }
  RuvFileClose(file);
  return 0;
}
