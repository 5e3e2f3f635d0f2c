// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The C ABI of ruvfile. Built without exceptions and RTTI: nothing can throw
// across it, and every allocation goes through the file's own memory.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mode_detection.h"
#include "stream_file.h"

// Opens ruv streams from memory or read callbacks, or takes bare blocks one at a time, and gives
// out PCM and block data through a C handle. Input passes through one window of bytes that Ensure
// fills; Discover walks it at the frontier and keeps the entries it makes in the table or as a
// single pending one. Playback follows with its own position: EntryAtPosition finds the entry,
// DecodeEntry or ConcealFrames makes its sound, Pass moves on. The decoder's state belongs to that
// position, so a jump goes through Restart or CreateDecoder.
struct RuvFile : ruvfile::FileRecord {};

namespace ruvfile {
namespace {

constexpr size_t kRecordAlignment = 16;
constexpr uint64_t kDropBytes = 1 << 20;  // consumed input dropped once this much has piled up
constexpr uint32_t kSeedStart = 0x2F6B1C3Du;

// ---- Errors ----------------------------------------------------------------

int32_t Fail(RuvFileError& error, int32_t status, uint64_t offset, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Fills the error record and hands the status back, so that a caller can write return Fail(...).
// decoderStatus is cleared here, and vsnprintf cuts a message that is too long for the record's
// array and still ends it with a zero.
int32_t Fail(RuvFileError& error, int32_t status, uint64_t offset, const char* format, ...) {
  error.status = status;
  error.decoderStatus = 0;
  error.byteOffset = offset;
  error.name = RuvFileStatusName(status);
  va_list args;
  va_start(args, format);
  std::vsnprintf(error.message, sizeof error.message, format, args);
  va_end(args);
  return status;
}

int32_t DecoderFailure(RuvFile& file, uint32_t status, uint64_t offset) {
  Fail(file.error, RUVFILE_ERR_DECODER, offset,
       "the decoder library refused the block with status 0x%X; please report this as a bug", status);
  // Set after Fail, which has just cleared it.
  file.error.decoderStatus = status;
  return RUVFILE_ERR_DECODER;
}

// ---- Memory ----------------------------------------------------------------

void* DefaultAlloc(void*, size_t bytes, size_t alignment) {
  // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 16 become 112.
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void DefaultRelease(void*, void* block) { std::free(block); }

uint8_t* AlignUp(uint8_t* p, size_t alignment) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((v + alignment - 1) / alignment * alignment);
}

size_t RecordBytes() { return (sizeof(RuvFile) + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment; }

// The table's first capacity, in entries; it doubles from there.
constexpr uint64_t kFirstTableEntries = 256;

// The bytes that one read asks the callbacks for.
uint32_t ReadChunkOf(const RuvFileOptions& options) { return options.readChunk == 0 ? 65536u : options.readChunk; }

// The read buffer's first capacity; it doubles from there.
uint64_t FirstBufferBytes(uint32_t readChunk) { return uint64_t{readChunk} + RUVFILE_MAX_CODED_BLOCK_BYTES; }

// The first of first, 2 first, 4 first ... that holds `needed`.
uint64_t DoublingStepHolding(uint64_t first, uint64_t needed) {
  // From 256, a need of 1000 gives 1024. The bound in the loop stops the doubling before it could
  // wrap to a small number.
  uint64_t step = first;
  while (step < needed && step <= UINT64_MAX / 2) step *= 2;
  return step;
}

// Grows the table to hold at least `entries`.
int32_t GrowTable(RuvFile& file, uint64_t entries) {
  // Discover asks for one entry more than it has; doubling the capacity keeps the copies rare. A
  // growth that fails returns before the old table is touched, so the entries found so far stay
  // readable.
  if (entries <= file.tableCapacity) return RUVFILE_OK;
  uint64_t capacity = std::max<uint64_t>(file.tableCapacity * 2, kFirstTableEntries);
  while (capacity < entries) capacity *= 2;
  if (file.inArena) {
    // The table sits right after the record and grows in place.
    uint8_t* tableStart = reinterpret_cast<uint8_t*>(file.table);
    // The table grows up from the record while the read buffer grows down from the region's end,
    // so the buffer's start is the limit once there is a buffer.
    const uint8_t* limit = file.buffer != nullptr ? file.buffer : file.arenaEnd;
    if (uint64_t(limit - tableStart) < entries * sizeof(Entry)) {
      return Fail(file.error, RUVFILE_ERR_NO_MEMORY, RUVFILE_NO_OFFSET,
                  "the memory region holds no more than %llu blocks; RuvFileMemoryNeeded tells the size",
                  static_cast<unsigned long long>(file.tableCapacity));
    }
    // A doubled capacity may not fit where the needed entries do: with room for 100 entries the
    // first growth asks for 256 and gets 100. The check above makes sure that the reduced one
    // still holds `entries`.
    capacity = std::min<uint64_t>(capacity, uint64_t(limit - tableStart) / sizeof(Entry));
    file.tableCapacity = capacity;
    // Marks the table's full capacity as taken, unused entries included, so that GrowBuffer cannot
    // grow down into it.
    file.arenaLow = tableStart + capacity * sizeof(Entry);
    return RUVFILE_OK;
  }
  // On a 32-bit host (wasm32) a table that large cannot even be asked for.
  void* grown = capacity <= SIZE_MAX / sizeof(Entry)
                    ? file.allocator.alloc(file.allocator.user, static_cast<size_t>(capacity * sizeof(Entry)),
                                           alignof(Entry))
                    : nullptr;
  if (grown == nullptr) {
    return Fail(file.error, RUVFILE_ERR_NO_MEMORY, RUVFILE_NO_OFFSET, "no memory for a block table of %llu blocks",
                static_cast<unsigned long long>(capacity));
  }
  if (file.count > 0) std::memcpy(grown, file.table, static_cast<size_t>(file.count * sizeof(Entry)));
  if (file.table != nullptr) file.allocator.release(file.allocator.user, file.table);
  file.table = static_cast<Entry*>(grown);
  file.tableCapacity = capacity;
  return RUVFILE_OK;
}

// Grows the read buffer to at least `bytes`, keeping its content.
int32_t GrowBuffer(RuvFile& file, size_t bytes) {
  if (bytes <= file.capacity) return RUVFILE_OK;
  size_t capacity = std::max<size_t>(file.capacity * 2, size_t(FirstBufferBytes(file.readChunk)));
  while (capacity < bytes) capacity *= 2;
  if (file.inArena) {
    // The buffer sits at the region's end and grows downwards.
    const size_t room = size_t(file.arenaEnd - file.arenaLow);
    // The room runs from the table's end to the region's end and so includes the bytes that the
    // buffer already occupies.
    if (room < bytes) {
      return Fail(file.error, RUVFILE_ERR_NO_MEMORY, file.base + file.length,
                  "the memory region has room for %zu bytes of input, %zu are needed", room, bytes);
    }
    capacity = std::min(capacity, room);
    uint8_t* moved = file.arenaEnd - capacity;
    // Old and new place share the region's end and overlap, so memmove is needed. The content
    // moves down to the buffer's new start, because stream offsets are counted from there.
    if (file.length > 0) std::memmove(moved, file.buffer, file.length);
    file.buffer = moved;
  } else {
    void* grown = file.allocator.alloc(file.allocator.user, capacity, 16);
    if (grown == nullptr) {
      return Fail(file.error, RUVFILE_ERR_NO_MEMORY, file.base + file.length,
                  "no memory for a read buffer of %zu bytes", capacity);
    }
    if (file.length > 0) std::memcpy(grown, file.buffer, file.length);
    if (file.buffer != nullptr) file.allocator.release(file.allocator.user, file.buffer);
    file.buffer = static_cast<uint8_t*>(grown);
  }
  file.capacity = capacity;
  file.window = file.buffer;
  return RUVFILE_OK;
}

// ---- Input -----------------------------------------------------------------

// A scan that keeps no table: nothing decodes and nothing looks back, so
// every byte of input is needed once, by the walks at open.
bool ScansWithoutTable(const RuvFile& file) {
  return (file.flags & RUVFILE_OPEN_SCAN_ONLY) && (file.flags & RUVFILE_OPEN_NO_TABLE);
}

bool MayDrop(const RuvFile& file) {
  // Bytes already passed may go when a seek callback can fetch them again, or when the host asked
  // for no table. keepAll overrules both while the modes are being tried on input that cannot be
  // read twice.
  return !file.keepAll && (file.callbacks.seek != nullptr || (file.flags & RUVFILE_OPEN_NO_TABLE) != 0);
}

// Moves callback input to `offset` through the seek callback; the buffer is emptied.
int32_t Reposition(RuvFile& file, uint64_t offset) {
  if (file.callbacks.seek == nullptr) {
    return Fail(file.error, RUVFILE_ERR_CANNOT_SEEK, offset,
                "going back to this byte needs a seek callback: the input was read once and its bytes are gone");
  }
  if (file.callbacks.seek(file.callbacks.user, offset) != 0) {
    return Fail(file.error, RUVFILE_ERR_READ, offset, "the seek callback could not move to this byte");
  }
  // base, length and eof change after the seek has worked; after a failure the window still
  // describes the bytes it holds. Clearing eof lets reading start again after an earlier end of
  // input.
  file.base = offset;
  file.length = 0;
  file.eof = false;
  return RUVFILE_OK;
}

// One read from the callbacks into the buffer; `keepFrom` is the first
// stream byte still needed.
int32_t ReadMore(RuvFile& file, uint64_t keepFrom) {
  // In the host's region the buffer keeps to the size it was given: bytes
  // are dropped as soon as another read would not fit, not only past a MiB.
  const bool full = file.inArena && file.length + file.readChunk > file.capacity;
  // Dropping moves the rest of the buffer down, so it waits until more than a MiB lies before
  // keepFrom or the host's region is full. The last condition keeps the drop within the bytes
  // present: with 500 bytes held and keepFrom 600 past base, length - drop would wrap.
  if (MayDrop(file) && (keepFrom > file.base + kDropBytes || (full && keepFrom > file.base)) &&
      keepFrom <= file.base + file.length) {
    const size_t drop = size_t(keepFrom - file.base);
    std::memmove(file.buffer, file.buffer + drop, file.length - drop);
    file.length -= drop;
    file.base += drop;
  }
  if (int32_t status = GrowBuffer(file, file.length + file.readChunk); status != RUVFILE_OK) return status;
  const int64_t got = file.callbacks.read(file.callbacks.user, file.buffer + file.length, file.readChunk);
  // The callback's count is checked before it is added to length, since one larger than asked for
  // would make the window claim bytes that the buffer does not hold.
  if (got < 0 || uint64_t(got) > file.readChunk) {
    return Fail(file.error, RUVFILE_ERR_READ, file.base + file.length,
                got < 0 ? "the read callback reported an error (%lld)"
                        : "the read callback returned %lld bytes, more than were asked for",
                static_cast<long long>(got));
  }
  // Zero bytes mean the end of input; a short read does not, as Ensure keeps asking until it has
  // what it needs.
  if (got == 0) file.eof = true;
  file.length += size_t(got);
  return RUVFILE_OK;
}

// Makes the window hold [offset, offset + bytes), or all of it up to the end of the input.
int32_t Ensure(RuvFile& file, uint64_t offset, uint64_t bytes) {
  // A memory file's window is the whole input, and a bare block's is set by RuvFileDecodeBlock, so
  // there is nothing to load.
  if (file.kind != SourceKind::kCallbacks) return RUVFILE_OK;
  // Going back needs a seek; going forward past the window reads through the bytes between.
  if (offset < file.base) {
    if (int32_t status = Reposition(file, offset); status != RUVFILE_OK) return status;
  }
  // Saturates instead of wrapping, which would make a huge request look already met.
  const uint64_t end = bytes > UINT64_MAX - offset ? UINT64_MAX : offset + bytes;
  // Ends with success at the end of input too, so callers must look at how many bytes WindowFrom
  // gives them.
  while (file.base + file.length < end && !file.eof) {
    if (int32_t status = ReadMore(file, offset); status != RUVFILE_OK) return status;
  }
  return RUVFILE_OK;
}

// The window's bytes from stream offset `offset` on (empty when it lies outside).
Bytes WindowFrom(const RuvFile& file, uint64_t offset) {
  if (offset < file.base || offset > file.base + file.length) return {};
  return Bytes(file.window + (offset - file.base), file.length - size_t(offset - file.base));
}

// Bytes of the input from `offset` to its end (reading callback input to its end).
int32_t BytesToEnd(RuvFile& file, uint64_t offset, uint64_t& bytes) {
  if (file.kind != SourceKind::kCallbacks) {
    bytes = file.length > offset ? file.length - offset : 0;
    return RUVFILE_OK;
  }
  uint64_t counted = file.base + file.length > offset ? file.base + file.length - offset : 0;
  while (!file.eof) {
    // Damage or trailing bytes: nothing reads them, so they are kept only
    // where the buffer keeps the whole stream anyway.
    if (MayDrop(file)) {
      file.base += file.length;
      file.length = 0;
    }
    const uint64_t before = file.base + file.length;
    if (int32_t status = ReadMore(file, before); status != RUVFILE_OK) return status;
    // A drop inside ReadMore moves bytes from length to base, so the difference of their sums
    // counts just the new bytes.
    counted += file.base + file.length - before;
  }
  bytes = counted;
  return RUVFILE_OK;
}

// ---- Discovery -------------------------------------------------------------

Cursor After(const Cursor& at, const Entry& entry) {
  Cursor next;
  next.offset = entry.offset + entry.bytes;
  next.index = at.index + 1;
  next.startFrame = entry.startFrame + entry.frames;
  // Blocks written as silence take time but decode no frames, so they move startFrame and not
  // decodedBefore: after one such block of 8 frames at the start, startFrame is 8 and
  // decodedBefore 0.
  next.decodedBefore = entry.decodedBefore + ((entry.flags & RUVFILE_BLOCK_SILENCE) ? 0 : entry.frames);
  return next;
}

uint32_t EntrySamples(const Entry& entry, uint32_t rate) {
  // A silent block written as silence has a fixed length, 1920 samples at 8000 Hz, and a cut one
  // plays nothing.
  if (entry.flags & RUVFILE_BLOCK_SILENCE) return (entry.flags & RUVFILE_BLOCK_TRUNCATED) ? 0 : SilenceSamples(rate);
  // The difference of two running totals, because a frame at 22050 Hz is 661.5 samples: the first
  // gives 661, the second 662. Adding up rounded frame lengths would drift away from the output.
  return uint32_t(SamplesAfterFrames(rate, entry.decodedBefore + entry.frames) -
                  SamplesAfterFrames(rate, entry.decodedBefore));
}

// Reads input to its end for a walk that needs the input's length (after an
// invalid code word or the end-of-stream block) and gives it that length.
int32_t GiveTotal(RuvFile& file, ModeWalk& walk) {
  if (!walk.needsTotal()) return RUVFILE_OK;
  uint64_t left = 0;
  if (int32_t status = BytesToEnd(file, walk.offset(), left); status != RUVFILE_OK) return status;
  walk.SetTotal(walk.offset() + left);
  return RUVFILE_OK;
}

// The table entry of `block`, which starts at `at`.
Entry MakeEntry(const RuvFile& file, const Cursor& at, const BlockSpan& block) {
  Entry entry{};
  entry.offset = at.offset;
  entry.startFrame = at.startFrame;
  entry.decodedBefore = at.decodedBefore;
  entry.bytes = uint32_t(block.bytes);
  entry.type = block.type;
  // Counts the frames that are there, not those the header announces: a counted block of 20 frames
  // cut inside its sixth has 5.
  entry.frames = block.completeFrames;
  if (block.truncated) entry.flags |= RUVFILE_BLOCK_TRUNCATED;
  // Without RUVFILE_DECODE_SILENT a silent block plays as plain silence; the flag steers length,
  // decoding and seeking from here on.
  if (block.type == RUV_BLOCK_TYPE_SILENT && !(file.flags & RUVFILE_DECODE_SILENT)) {
    entry.flags |= RUVFILE_BLOCK_SILENCE;
  }
  if (block.type == RUV_BLOCK_TYPE_END) entry.flags |= RUVFILE_BLOCK_END;
  return entry;
}

// Finds the block at the frontier; false (with the walk over) when there is
// none. Appends it to the table when the file keeps one.
int32_t Discover(RuvFile& file, Entry& entry, bool& found) {
  found = false;
  if (file.walk.over()) return RUVFILE_OK;
  const uint64_t offset = file.walk.offset();
  // Reads on only until the block is whole, so that a stream still arriving
  // decodes block by block as it comes.
  if (int32_t status = Ensure(file, offset, 1); status != RUVFILE_OK) return status;
  BlockSpan block;
  ModeWalk::Step step = ModeWalk::Step::kMore;
  for (;;) {
    const Bytes rest = WindowFrom(file, offset);
    // The second argument tells the walk whether the input is complete, which holds for memory
    // from the start and for callbacks after eof. A block cut short there need not be waited for.
    step = file.walk.Next(rest, file.kind != SourceKind::kCallbacks || file.eof, block);
    if (step != ModeWalk::Step::kMore) break;
    // One byte more than the window had is enough to force a read. The span is then fetched again,
    // since a read can move or replace the buffer.
    if (int32_t status = Ensure(file, offset, rest.size() + 1); status != RUVFILE_OK) return status;
  }
  if (int32_t status = GiveTotal(file, file.walk); status != RUVFILE_OK) return status;
  if (step != ModeWalk::Step::kBlock) return RUVFILE_OK;
  entry = MakeEntry(file, file.frontier, block);

  if (!(file.flags & RUVFILE_OPEN_NO_TABLE)) {
    if (int32_t status = GrowTable(file, file.count + 1); status != RUVFILE_OK) return status;
    file.table[file.count++] = entry;
  } else {
    // Without a table the entry is kept in one slot until Pass clears it, so a call that fails,
    // for want of output space for instance, finds the same block next time.
    file.pending = entry;
    file.hasPending = true;
  }
  file.frontier = After(file.frontier, entry);
  file.totalFrames += entry.frames;
  file.totalSamples += EntrySamples(entry, file.rate);
  found = true;
  return RUVFILE_OK;
}

// The block at the playback position; found false at the end.
int32_t EntryAtPosition(RuvFile& file, Entry& entry, bool& found) {
  found = false;
  if (!(file.flags & RUVFILE_OPEN_NO_TABLE)) {
    if (file.position.index < file.count) {
      entry = file.table[file.position.index];
      found = true;
      return RUVFILE_OK;
    }
  } else if (file.hasPending) {
    entry = file.pending;
    found = true;
    return RUVFILE_OK;
  } else if (file.position.index < file.frontier.index) {
    // Without a table, discovery can run ahead of playback (RuvFileScan):
    // the walk has found this block already, so it is read again where it
    // starts. The bytes are read again too, if they were dropped.
    if (int32_t status = Ensure(file, file.position.offset, RUVFILE_MAX_CODED_BLOCK_BYTES); status != RUVFILE_OK) {
      return status;
    }
    entry = MakeEntry(file, file.position, ReadBlockAt(WindowFrom(file, file.position.offset), 0, file.mode));
    found = true;
    return RUVFILE_OK;
  }
  return Discover(file, entry, found);
}

void Pass(RuvFile& file, const Entry& entry) {
  // Clearing the slot belongs to the move: a pending entry left behind would be played again as
  // the block at the new position.
  file.position = After(file.position, entry);
  file.hasPending = false;
}

// ---- Decoding --------------------------------------------------------------

uint32_t RateOption(uint32_t rate) {
  return rate == 22050 ? RUV_RATE_22050 : rate == 11025 ? RUV_RATE_11025 : RUV_RATE_8000;
}

uint32_t SampleBytes(const RuvFile& file) { return file.bits / 8; }

// Where the postfilter sits in the workspace: after an 8000 Hz decoder, 8-aligned.
constexpr size_t kPostfilterOffset = (RUV_WORKSPACE_BYTES_8000 + 7) / 8 * 8;
static_assert(kPostfilterOffset + RUV_POSTFILTER_WORKSPACE_BYTES_MAX <= RUV_WORKSPACE_BYTES_CONVERTED);

int32_t CreateDecoder(RuvFile& file) {
  // The old decoder lives in file.workspace, which the new one is about to take over, so it is
  // destroyed first.
  if (file.decoder != nullptr) static_cast<void>(RuvDecodeDestroy(file.decoder));
  file.decoder = nullptr;
  // With the postfilter the decoder writes 8000 Hz 16-bit speech, and the
  // postfilter converts it with the same stages.
  const bool enhance = (file.flags & RUVFILE_DECODE_ENHANCE) != 0;
  RuvDecoderConfig config{};
  config.rateOption = enhance ? RUV_RATE_8000 : RateOption(file.rate);
  config.flags = file.bits == 8 && !enhance ? RUV_FLAG_8BIT : 0u;
  config.version = 1;
  config.codingMode = file.mode;
  uint32_t bytes = 0;
  uint32_t status = RuvDecodeWorkSpaceNeeded(&bytes, &config);
  // Asked before creating: the workspace is a fixed array in the record, and a larger need must
  // stop here instead of running over it.
  if (status == RuvSuccess && bytes > sizeof file.workspace) status = RuvErrWorkSpaceTooLarge;
  if (status == RuvSuccess) status = RuvDecodeCreate(&file.decoder, &config, file.workspace);
  if (status != RuvSuccess) return DecoderFailure(file, status, RUVFILE_NO_OFFSET);
  file.postfilter = nullptr;
  if (enhance) {
    const RuvPostfilterConfig postfilter{RateOption(file.rate), file.bits == 8 ? 1u : 0u};
    // The decoder was made for 8000 Hz in this case, so the space from kPostfilterOffset on is
    // free, and the assertion above keeps the postfilter inside the workspace.
    file.postfilter = RuvPostfilterCreate(file.workspace + kPostfilterOffset, &postfilter);
  }
  // A new decoder starts with no history: the sample count restarts at frame 0, and concealment
  // has no good frame or loudness to build on. position and exact are left to the caller.
  file.decoderFrames = 0;
  file.haveLastGood = false;
  file.lastPeak = 0;
  file.lostRun = 0;
  file.seed = kSeedStart;
  return RUVFILE_OK;
}

// Output samples of the next `frames` frames of this decoder.
uint64_t NextFrameSamples(const RuvFile& file, uint32_t frames) {
  // Counts from this decoder's own frames, not from the stream's start. After a fast seek to frame
  // 9 the first frame gives 661 samples at 22050 Hz, while an entry with 9 decoded frames before
  // it says 662.
  return SamplesAfterFrames(file.rate, file.decoderFrames + frames) - SamplesAfterFrames(file.rate, file.decoderFrames);
}

// The decoder's 8000 Hz 16-bit output of one call (`bytes` in the scratch
// area) through the postfilter, at the file's rate and width, appended to
// `out` (null: run it for its state only). Silence stays digital silence at
// the output rate and leaves the postfilter as it leaves the decoder.
void Postfilter(RuvFile& file, uint32_t bytes, bool silence, uint8_t* out, size_t& written) {
  constexpr uint32_t kFrameBytes = 2 * RUV_POSTFILTER_FRAME_SAMPLES;
  if (silence) {
    // 3840 bytes of silence are 1920 samples at 8000 Hz and become 5292 at 22050 Hz, the same
    // length that EntrySamples gives. Multiplying before dividing keeps the result exact.
    const size_t samples = size_t{bytes} / 2 * file.rate / RUV_CODED_SAMPLE_RATE;
    if (out != nullptr) std::memset(out + written, file.bits == 8 ? 0x80 : 0, samples * SampleBytes(file));
    written += samples * SampleBytes(file);
    return;
  }
  int16_t frame[RUV_POSTFILTER_FRAME_SAMPLES];
  uint8_t converted[RUV_MAX_FRAME_BYTES_22050];
  for (uint32_t at = 0; at + kFrameBytes <= bytes; at += kFrameBytes) {
    for (uint32_t n = 0; n < RUV_POSTFILTER_FRAME_SAMPLES; ++n) {
      frame[n] = int16_t(uint16_t(file.scratch[at + 2 * n] | (file.scratch[at + 2 * n + 1] << 8)));
    }
    const uint32_t made = RuvPostfilterFrameOutput(file.postfilter, frame, converted);
    if (out != nullptr) std::memcpy(out + written, converted, made);
    written += made;
    // Measured after conversion, since FadeConcealedFrame limits samples at the file's own rate
    // and width.
    file.blockPeak = std::max(file.blockPeak, PeakMagnitude(converted, made / SampleBytes(file), file.bits == 8));
  }
}

// One decoder call on `bytes` into the scratch area, appended to `out`.
int32_t DecodeCall(RuvFile& file, const uint8_t* bytes, uint32_t size, bool silence, uint8_t* out, size_t& written,
                   uint64_t offset) {
  uint32_t outputBytes = 0;
  uint32_t blockStatus = 0;
  const uint32_t status =
      RuvDecodeBlock(file.decoder, bytes, size, file.scratch, &outputBytes, &blockStatus, silence ? 1u : 0u);
  if (status != RuvSuccess) return DecoderFailure(file, status, offset);
  if (file.postfilter != nullptr) {
    Postfilter(file, outputBytes, blockStatus == RUV_BLOCK_SILENCE, out, written);
    return RUVFILE_OK;
  }
  if (out != nullptr) std::memcpy(out + written, file.scratch, outputBytes);
  written += outputBytes;
  // Also taken when the output is thrown away, so that a loss right after an exact seek is
  // concealed with the loudness of the block before it.
  file.blockPeak = std::max(file.blockPeak, PeakMagnitude(file.scratch, outputBytes / SampleBytes(file), file.bits == 8));
  return RUVFILE_OK;
}

// Frames per decoder call: eight fit one call's output area and input limit
// in every coding mode (at most 16 + 8 * 198 bits).
constexpr uint32_t kFramesPerCall = RUV_FRAMES_PER_BLOCK;

// Decodes the frames of block `entry` (bytes `block`) in calls of at most
// eight frames, each repacked as a counted block unless the block fits one
// call as it is; remembers the last frame's codes for concealment.
int32_t DecodeFrames(RuvFile& file, const Entry& entry, Bytes block, uint8_t* out, size_t& written) {
  file.blockPeak = 0;
  uint64_t bit = (entry.type == RUV_BLOCK_TYPE_FRAMES8)   ? RUV_BLOCK_HEADER_BITS_FRAMES8
                 : (entry.type == RUV_BLOCK_TYPE_SILENT) ? RUV_BLOCK_HEADER_BITS_SILENT
                                                         : RUV_BLOCK_HEADER_BITS_COUNTED;
  // A truncated block still announces its missing frames in its header, so it is repacked with the
  // true count. A long counted block is split into several calls.
  const bool asIs = !(entry.flags & RUVFILE_BLOCK_TRUNCATED) && entry.frames <= kFramesPerCall &&
                    block.size() <= RUV_MAX_BLOCK_INPUT_BYTES;
  uint64_t lastFrameBit = bit;
  if (asIs) {
    for (uint32_t f = 0; f < entry.frames; ++f) {
      // The decoder gets the block whole; this walk serves to find where the last frame starts,
      // which in mode 2 takes the length of every frame before it.
      lastFrameBit = bit;
      bit += FrameBitsAt(block, bit, file.mode);
    }
    if (int32_t s = DecodeCall(file, block.data(), uint32_t(block.size()), false, out, written, entry.offset); s != 0) {
      return s;
    }
  } else {
    // Two header bytes and eight frames of at most 198 bits make 1600 bits, thus 200 bytes.
    uint8_t part[(RUV_BLOCK_HEADER_BITS_COUNTED + kFramesPerCall * RUV_FRAME_BITS_MAX + 7) / 8];
    // A counted block of 20 frames goes out as 8, 8 and 4; `bit` runs on through the original
    // block from one part to the next.
    for (uint32_t first = 0; first < entry.frames; first += kFramesPerCall) {
      const uint32_t count = std::min(kFramesPerCall, entry.frames - first);
      // Cleared for each part, because the copying below sets ones and writes no zeros; ones of
      // the part before would remain.
      std::memset(part, 0, sizeof part);
      part[0] = RUV_BLOCK_COUNTED_LEAD_BYTE;
      part[1] = uint8_t(count);
      uint32_t put = RUV_BLOCK_HEADER_BITS_COUNTED;
      for (uint32_t f = 0; f < count; ++f) {
        lastFrameBit = bit;
        const uint32_t frameBits = FrameBitsAt(block, bit, file.mode);
        for (uint32_t i = 0; i < frameBits; ++i, ++put) {
          if (BitAt(block, bit + i)) part[put / 8] = uint8_t(part[put / 8] | (0x80u >> (put % 8)));
        }
        bit += frameBits;
      }
      if (int32_t s = DecodeCall(file, part, (put + 7) / 8, false, out, written, entry.offset); s != 0) return s;
    }
  }
  file.decoderFrames += entry.frames;
  if (entry.frames > 0) {
    // Concealment builds on this frame, so its codes are copied out now; the input bytes may be
    // dropped before a loss occurs. The run of losses starts again at 0, and the block's peak
    // becomes the limit for concealed sound.
    file.lastGood = ReadFrameCodes(block, lastFrameBit, file.mode);
    file.haveLastGood = true;
    file.lostRun = 0;
    file.lastPeak = file.blockPeak;
  }
  return RUVFILE_OK;
}

// Decodes `entry` to `out` (null: decode and discard, for seeking).
int32_t DecodeEntry(RuvFile& file, const Entry& entry, uint8_t* out, size_t capacity, size_t& written) {
  written = 0;
  const bool silence = (entry.flags & RUVFILE_BLOCK_SILENCE) != 0;
  const uint64_t samples = silence ? EntrySamples(entry, file.rate) : NextFrameSamples(file, entry.frames);
  // Checked before the decoder runs: its state is still untouched when the area is too small, so
  // the call can be repeated with a larger one. A null `out` needs no room.
  if (out != nullptr && samples * SampleBytes(file) > capacity) {
    return Fail(file.error, RUVFILE_ERR_BUFFER_TOO_SMALL, entry.offset,
                "the block decodes to %llu bytes, the output area has %zu",
                static_cast<unsigned long long>(samples * SampleBytes(file)), capacity);
  }
  if (entry.flags & RUVFILE_BLOCK_END) return RUVFILE_OK;
  if (silence && (entry.flags & RUVFILE_BLOCK_TRUNCATED)) return RUVFILE_OK;
  // The entry may stem from a scan that ran ahead, with its bytes dropped since; then this goes
  // back to them through the seek callback.
  if (int32_t status = Ensure(file, entry.offset, entry.bytes); status != RUVFILE_OK) return status;
  const Bytes block = WindowFrom(file, entry.offset).first(entry.bytes);
  if (silence) {
    if (int32_t s = DecodeCall(file, block.data(), uint32_t(block.size()), true, out, written, entry.offset); s != 0) {
      return s;
    }
    file.lastPeak = 0;  // a loss after silence conceals as silence
    return RUVFILE_OK;
  }
  if (entry.frames == 0) {
    if (entry.flags & RUVFILE_BLOCK_TRUNCATED) return RUVFILE_OK;  // not one frame arrived
    return DecodeCall(file, block.data(), uint32_t(std::min<size_t>(block.size(), RUV_MAX_BLOCK_INPUT_BYTES)), false,
                      out, written, entry.offset);
  }
  return DecodeFrames(file, entry, block, out, written);
}

// Conceals `frames` lost frames into `out`.
int32_t ConcealFrames(RuvFile& file, uint32_t frames, uint8_t* out, size_t capacity, size_t& written,
                      uint64_t offset) {
  written = 0;
  // Worked out for the whole run beforehand, so a short output area is refused before the decoder
  // has taken a single made-up frame.
  const uint64_t bytes = NextFrameSamples(file, frames) * SampleBytes(file);
  if (bytes > capacity) {
    return Fail(file.error, RUVFILE_ERR_BUFFER_TOO_SMALL, offset,
                "the concealment takes %llu bytes, the output area has %zu", static_cast<unsigned long long>(bytes),
                capacity);
  }
  for (uint32_t f = 0; f < frames; ++f) {
    // lostRun carries on over calls, so two calls of one frame each fade like one call of two. The
    // seed moves on in ConcealedFrameCodes, which draws new codebook vectors for each lost frame.
    const FrameCodes codes =
        file.haveLastGood ? ConcealedFrameCodes(file.lastGood, file.lostRun, file.seed) : QuietFrameCodes();
    const OneFrameBlock block = MakeOneFrameBlock(codes, file.mode);
    const size_t before = written;
    // The made-up frame runs through the real decoder, so its output carries on from the state of
    // the last sound, and the next good frame follows on from there.
    if (int32_t s = DecodeCall(file, block.bytes.data(), block.size, false, out, written, offset); s != 0) return s;
    // Without a good frame the count is set to kFadeFrames, for which the gain is 0 throughout.
    // Otherwise the fourth lost frame, with lostRun 3, falls from 7/10 to 6/10.
    const uint32_t lost = file.haveLastGood ? file.lostRun : kFadeFrames;
    // The fade touches the output alone, not the decoder. The limit stays the last good block's
    // peak, as concealed frames do not update lastPeak.
    FadeConcealedFrame(out + before, (written - before) / SampleBytes(file), file.bits == 8, lost, file.lastPeak);
    ++file.decoderFrames;
    // Stops at the largest value; wrapping to 0 would start the fade again at full volume.
    if (file.lostRun < UINT32_MAX) ++file.lostRun;
  }
  // The decoder has now seen frames that are not in the stream, so an exact seek has to restart
  // it.
  file.exact = false;
  return RUVFILE_OK;
}

void WriteSilence(const RuvFile& file, uint8_t* out, size_t samples) {
  std::memset(out, file.bits == 8 ? 0x80 : 0x00, samples * SampleBytes(file));
}

// Gives lengths at three rates whatever rate the file plays at. They are counted from the stream's
// start; after a fast seek the real output can differ by a sample at the two higher rates.
void FillBlock(const RuvFile& file, const Entry& entry, uint64_t index, RuvFileBlock& block) {
  block = RuvFileBlock{};
  block.byteOffset = entry.offset;
  block.startFrame = entry.startFrame;
  block.startMs = entry.startFrame * RUV_FRAME_MS;
  block.bytes = entry.bytes;
  block.type = entry.type;
  block.frames = entry.frames;
  block.durationMs = entry.frames * RUV_FRAME_MS;
  block.samples[0] = EntrySamples(entry, 8000);
  block.samples[1] = EntrySamples(entry, 11025);
  block.samples[2] = EntrySamples(entry, 22050);
  block.flags = entry.flags;
  static_cast<void>(index);
  static_cast<void>(file);
}

// Status at the end of the blocks: the damage once, then the end.
int32_t EndOfBlocks(RuvFile& file) {
  // Damage is reported after the readable blocks have been handed out, and once; the following
  // call gives RUVFILE_END. Seeking and restarting clear the mark.
  if (file.damageReported) return RUVFILE_END;
  const RuvFileModeTrial& walk = file.walk.trial();
  if (walk.problem == RUVFILE_PROBLEM_INVALID_BLOCK) {
    file.damageReported = true;
    return Fail(file.error, RUVFILE_ERR_INVALID_BLOCK, walk.problemOffset,
                "the block code word here belongs to no block type; the %llu bytes from here on cannot be read",
                static_cast<unsigned long long>(walk.problemBytes));
  }
  if (walk.problem == RUVFILE_PROBLEM_TRUNCATED_BLOCK) {
    file.damageReported = true;
    return Fail(file.error, RUVFILE_ERR_TRUNCATED_BLOCK, walk.problemOffset,
                "the stream ends inside the block that starts here (%llu bytes present); its complete frames were "
                "decoded",
                static_cast<unsigned long long>(walk.problemBytes));
  }
  return RUVFILE_END;
}

// Back to the first block with a new decoder. Its bytes are read first, so
// that input which cannot go back (dropped, no seek callback) fails the call
// with the file still where it stood.
int32_t Restart(RuvFile& file) {
  if (int32_t status = Ensure(file, RUV_STREAM_HEADER_BYTES, 1); status != RUVFILE_OK) return status;
  file.position = Cursor{};
  // Without a table the blocks have to be found again, so walk, frontier and totals start over;
  // totals that were kept would count blocks twice. With a table the entries stay valid and just
  // the position goes back.
  if (file.flags & RUVFILE_OPEN_NO_TABLE) {
    file.frontier = Cursor{};
    file.hasPending = false;
    file.walk = ModeWalk(file.mode);
    file.totalFrames = 0;
    file.totalSamples = 0;
  }
  file.damageReported = false;
  file.exact = true;
  return CreateDecoder(file);
}

// ---- Opening ---------------------------------------------------------------

int32_t CheckOptions(const RuvFileOptions& o, RuvFileError& error) {
  // Runs before a record exists, so the error goes to one that the caller supplies, and NewRecord
  // can rely on valid values. The first bad option is the one reported.
  if (o.codingMode < -1 || o.codingMode > 2) {
    return Fail(error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "codingMode %d is not -1, 0, 1 or 2", o.codingMode);
  }
  if (o.sampleRate != 8000 && o.sampleRate != 11025 && o.sampleRate != 22050) {
    return Fail(error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "sampleRate %u is not 8000, 11025 or 22050",
                o.sampleRate);
  }
  if (o.sampleBits != 8 && o.sampleBits != 16) {
    return Fail(error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "sampleBits %u is not 8 or 16", o.sampleBits);
  }
  if (o.allocator != nullptr && (o.allocator->alloc == nullptr || o.allocator->release == nullptr)) {
    return Fail(error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "the allocator lacks alloc or release");
  }
  if (o.memory != nullptr && reinterpret_cast<uintptr_t>(o.memory) % kRecordAlignment != 0) {
    return Fail(error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "the memory region is not 16-byte aligned");
  }
  return RUVFILE_OK;
}

// A new record in the options' memory; null with `error` filled when there is none.
RuvFile* NewRecord(const RuvFileOptions& o, SourceKind kind, RuvFileError& error) {
  void* place = nullptr;
  RuvFileAllocator allocator{DefaultAlloc, DefaultRelease, nullptr};
  if (o.memory != nullptr) {
    if (o.memoryBytes < RecordBytes()) {
      Fail(error, RUVFILE_ERR_NO_MEMORY, RUVFILE_NO_OFFSET, "the memory region has %zu bytes, a file needs %zu at least",
           o.memoryBytes, RecordBytes());
      return nullptr;
    }
    place = o.memory;
  } else {
    if (o.allocator != nullptr) allocator = *o.allocator;
    place = allocator.alloc(allocator.user, sizeof(RuvFile), kRecordAlignment);
    if (place == nullptr) {
      Fail(error, RUVFILE_ERR_NO_MEMORY, RUVFILE_NO_OFFSET, "no memory for the file record (%zu bytes)",
           sizeof(RuvFile));
      return nullptr;
    }
  }
  RuvFile* file = new (place) RuvFile();
  file->allocator = allocator;
  if (o.memory != nullptr) {
    file->inArena = true;
    // Lays out the region: the record, then the table growing up, and the read buffer growing down
    // from arenaEnd. The table pointer is set although it has no capacity yet, since GrowTable
    // extends it in place.
    file->arenaLow = static_cast<uint8_t*>(o.memory) + RecordBytes();
    file->arenaEnd = static_cast<uint8_t*>(o.memory) + o.memoryBytes;
    file->table = reinterpret_cast<Entry*>(AlignUp(file->arenaLow, alignof(Entry)));
  }
  file->kind = kind;
  file->mode = o.codingMode < 0 ? 0u : uint32_t(o.codingMode);
  file->rate = o.sampleRate;
  file->bits = o.sampleBits;
  file->flags = o.flags;
  file->readChunk = ReadChunkOf(o);
  if (!(o.flags & RUVFILE_OPEN_HOOKED_BY_HOST)) {
    // Hooks the decoder library once per file unless the host does it; `hooked` makes FreeRecord
    // undo just the hook made here.
    RuvDecodeHook();
    file->hooked = true;
  }
  return file;
}

void FreeRecord(RuvFile* file) {
  // The decoder is destroyed before the library is unhooked and before the record that holds its
  // workspace goes.
  if (file->decoder != nullptr) static_cast<void>(RuvDecodeDestroy(file->decoder));
  if (file->hooked) static_cast<void>(RuvDecodeUnhook());
  // This and the allocator are copied out because they are needed after the destructor has ended
  // the record.
  const bool inArena = file->inArena;
  const RuvFileAllocator allocator = file->allocator;
  // In the host's region nothing is released: record, table and buffer are parts of it, and it
  // stays the host's.
  if (!inArena) {
    if (file->table != nullptr) allocator.release(allocator.user, file->table);
    if (file->buffer != nullptr) allocator.release(allocator.user, file->buffer);
  }
  file->~RuvFile();
  if (!inArena) allocator.release(allocator.user, file);
}

int32_t HeaderFailure(RuvFileError& error, const StreamHeader& header, Bytes start) {
  switch (header.check) {
    case HeaderCheck::kOk: return RUVFILE_OK;
    case HeaderCheck::kTooShort:
      // Short data with the right lead byte is a cut stream; with another first byte it goes on to
      // the tests below, which tell a bare block from something else.
      if (start.empty() || start[0] != RUV_STREAM_LEAD_BYTE) break;
      return Fail(error, RUVFILE_ERR_SHORT_HEADER, start.size(),
                  "the data ends after %zu bytes, inside the 19-byte stream header", start.size());
    case HeaderCheck::kBadLead: break;
    case HeaderCheck::kBadRate:
      return Fail(error, RUVFILE_ERR_BAD_RATE, 1, "the header gives a sample rate of %u Hz; ruv streams are 8000 Hz",
                  header.sampleRate);
    case HeaderCheck::kBadVersion:
      return Fail(error, RUVFILE_ERR_BAD_VERSION, 3, "the header gives version %u; this library reads version 1",
                  header.version);
  }
  if (start.empty()) return Fail(error, RUVFILE_ERR_NOT_A_STREAM, 0, "the data is empty");
  uint32_t type = 0, durationMs = 0;
  const uint8_t head[2] = {start[0], start.size() > 1 ? start[1] : uint8_t{0}};
  RuvDBlockQuery(head, &type, &durationMs);
  if (type != RUV_BLOCK_TYPE_INVALID) {
    return Fail(error, RUVFILE_ERR_BLOCK_NOT_STREAM, 0,
                "this is a bare block (type 0x%X), not a stream: decode it with RuvFileDecodeBlock", type);
  }
  return Fail(error, RUVFILE_ERR_NOT_A_STREAM, 0, "byte 0x%02X is not the stream's lead byte 0xF8", start[0]);
}

// The most likely mode where detection has no clear winner: the clean mode
// with the most frames, else the one that read furthest.
int32_t GuessMode(const RuvFileDetection& d) {
  // A clean mode beats one that met a problem; two clean ones are compared by frames, two others
  // by how far they read. With modes 0 and 2 clean at 90 and 120 frames mode 2 wins. On a tie the
  // lower number stays, as better needs a strict lead.
  int32_t best = 0;
  for (int32_t m = 1; m < int32_t{RUV_CODING_MODES}; ++m) {
    const RuvFileModeTrial& t = d.trials[m];
    const RuvFileModeTrial& b = d.trials[best];
    const bool better = (t.clean != b.clean) ? t.clean > b.clean
                        : t.clean           ? t.frames > b.frames
                                            : t.problemOffset > b.problemOffset;
    if (better) best = m;
  }
  return best;
}

int32_t SettleMode(RuvFile& file, const RuvFileDetection& detection) {
  file.detection = detection;
  if (file.detection.mode >= 0) {
    file.mode = uint32_t(file.detection.mode);
    return RUVFILE_OK;
  }
  if (file.flags & RUVFILE_OPEN_ACCEPT_GUESS) {
    file.detection.mode = GuessMode(file.detection);
    file.detection.source = RUVFILE_MODE_GUESSED;
    file.mode = uint32_t(file.detection.mode);
    return RUVFILE_OK;
  }
  char fits[16] = "";
  uint32_t count = 0;
  for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) {
    if (!(file.detection.candidates & (1u << m))) continue;
    // Builds a list such as 0,2. A step adds at most a comma, a digit and the closing zero, within
    // the limit of 4, and three modes fit the 16 bytes.
    std::snprintf(fits + std::strlen(fits), 4, "%s%u", fits[0] ? "," : "", m);
    ++count;
  }
  if (file.detection.source == RUVFILE_MODE_AMBIGUOUS && count > 1) {
    return Fail(file.error, RUVFILE_ERR_MODE_AMBIGUOUS, RUVFILE_NO_OFFSET,
                "coding modes %s all read this untagged stream; give the mode (0, 1 or 2)", fits);
  }
  if (file.detection.source == RUVFILE_MODE_AMBIGUOUS) {
    return Fail(file.error, RUVFILE_ERR_MODE_AMBIGUOUS, RUVFILE_NO_OFFSET,
                "coding mode %s reads this untagged stream, but not by a clear margin over the others; give the "
                "mode (0, 1 or 2)",
                fits);
  }
  return Fail(file.error, RUVFILE_ERR_MODE_UNKNOWN, RUVFILE_NO_OFFSET,
              "no coding mode reads this untagged stream to its end; it is damaged, give the mode (0, 1 or 2)");
}

// Walks the whole input in every coding mode at once: the walk furthest
// behind goes next, so that the bytes the walks still need stay within a
// block of each other. Callback input is dropped behind them where it may
// be (a seek callback can read it again, or nothing will need it: a scan
// without a table); otherwise it is all kept for decoding after the walk.
int32_t WalkEveryMode(RuvFile& file, ModeTrials& trials, ModeWalk (&walks)[RUV_CODING_MODES]) {
  // Without a way to reread, the input is held in the buffer whole during the walks, since
  // decoding starts again after the header. A scan without a table reads nothing twice and may
  // drop it.
  const bool rereadable = file.callbacks.seek != nullptr;
  file.keepAll = !rereadable && !ScansWithoutTable(file);
  for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) walks[m] = ModeWalk(m);
  for (;;) {
    ModeWalk* next = nullptr;
    for (ModeWalk& walk : walks) {
      // The lowest offset goes first, and on a tie the lower mode. Ensure below keeps the bytes
      // from there on, so it neither cuts off a walk that is further ahead nor has to go back.
      if (!walk.over() && (next == nullptr || walk.offset() < next->offset())) next = &walk;
    }
    if (next == nullptr) break;
    if (int32_t status = Ensure(file, next->offset(), RUVFILE_MAX_CODED_BLOCK_BYTES); status != RUVFILE_OK) {
      return status;
    }
    BlockSpan block;
    // True is right here even for callbacks: the largest coded block was asked for, so a shorter
    // window means that the input has ended. The step is ignored, as over() and the trial tell the
    // rest.
    static_cast<void>(next->Next(WindowFrom(file, next->offset()), true, block));
  }
  // The walks that need the input's length for their problem's bytes.
  ModeWalk* furthest = &walks[0];
  for (ModeWalk& walk : walks) furthest = walk.offset() > furthest->offset() ? &walk : furthest;
  uint64_t left = 0;
  // Counting starts at the furthest walk because the bytes before it may be gone. Its offset plus
  // the rest is the input's length, which is the same for the other walks.
  if (int32_t status = BytesToEnd(file, furthest->offset(), left); status != RUVFILE_OK) return status;
  for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) {
    walks[m].SetTotal(furthest->offset() + left);
    trials[m] = walks[m].trial();
  }
  file.keepAll = false;
  return RUVFILE_OK;
}

// A scan without a table takes what the walk of its mode found at open:
// there is nothing left to discover, and its bytes may be gone.
void AdoptWalk(RuvFile& file, const ModeWalk& walk) {
  file.walk = walk;
  const RuvFileModeTrial& trial = walk.trial();
  const RuvFileBlockCounts& counts = walk.counts();
  const bool truncated = walk.endedInTruncatedBlock();
  const BlockSpan& cut = walk.truncatedBlock();
  // trial.frames leaves out a cut last block, so that block's complete frames are added.
  file.totalFrames = trial.frames + (truncated ? cut.completeFrames : 0);
  // Silent blocks written as silence take their time as silence; the rest decodes frame by frame.
  const bool silence = !(file.flags & RUVFILE_DECODE_SILENT);
  // Frames in silent blocks are taken out of the decoded count and come back as fixed silence: 100
  // frames with 2 silent blocks at 8000 Hz are 84 * 240 + 2 * 1920 = 24000 samples. A cut silent
  // block's frames are taken out too and add nothing, which matches EntrySamples.
  const uint64_t silentFrames =
      silence ? counts.silent * RUV_FRAMES_PER_BLOCK + (truncated && cut.type == RUV_BLOCK_TYPE_SILENT ? cut.completeFrames : 0)
              : 0;
  file.totalSamples = SamplesAfterFrames(file.rate, file.totalFrames - silentFrames) +
                      (silence ? counts.silent * SilenceSamples(file.rate) : 0);
  file.frontier.index = trial.blocks + (truncated ? 1 : 0);
  file.frontier.offset = truncated ? cut.offset + cut.bytes : walk.offset();
  file.frontier.startFrame = file.totalFrames;
}

int32_t OpenStream(RuvFile& file, int32_t given) {
  // A wrong lead byte is refused as soon as it comes.
  if (int32_t status = Ensure(file, 0, 1); status != RUVFILE_OK) return status;
  if (const Bytes first = WindowFrom(file, 0); first.empty() || first[0] != RUV_STREAM_LEAD_BYTE) {
    return HeaderFailure(file.error, ReadStreamHeader(first), first.first(std::min<size_t>(first.size(), 19)));
  }
  if (int32_t status = Ensure(file, 0, RUV_STREAM_HEADER_BYTES); status != RUVFILE_OK) return status;
  const Bytes start = WindowFrom(file, 0);
  file.header = ReadStreamHeader(start);
  if (int32_t status = HeaderFailure(file.error, file.header, start.first(std::min<size_t>(start.size(), 19)));
      status != RUVFILE_OK) {
    return status;
  }
  // Parsing settles an untagged stream's mode, and tells a wrong tag when asked.
  const bool everyMode = (given < 0 && TaggedMode(file.header) < 0) || (file.flags & RUVFILE_OPEN_TRY_EVERY_MODE);
  ModeTrials trials{};
  ModeWalk walks[RUV_CODING_MODES];
  if (everyMode) {
    if (int32_t status = WalkEveryMode(file, trials, walks); status != RUVFILE_OK) return status;
  }
  if (int32_t status = SettleMode(file, DecideMode(file.header, given, everyMode ? &trials : nullptr));
      status != RUVFILE_OK) {
    return status;
  }
  // Discovery starts afresh in the settled mode; the trial walks served the choice. Just a scan
  // without a table keeps its walk, as the bytes behind it may be gone.
  file.walk = ModeWalk(file.mode);
  if (ScansWithoutTable(file) && everyMode) AdoptWalk(file, walks[file.mode]);
  if (!(file.flags & RUVFILE_OPEN_SCAN_ONLY)) {
    if (int32_t status = CreateDecoder(file); status != RUVFILE_OK) return status;
  }
  // Memory is there in full, so the table is completed at open and the totals are final. Callback
  // input is discovered as it is played, which lets a tagged stream open before its end has
  // arrived.
  if (file.kind == SourceKind::kMemory && !(file.flags & RUVFILE_OPEN_NO_TABLE)) {
    Entry entry;
    for (bool found = true; found;) {
      if (int32_t status = Discover(file, entry, found); status != RUVFILE_OK) return status;
    }
  }
  return RUVFILE_OK;
}

int32_t FinishOpen(RuvFile* file, int32_t status, RuvFile** out, RuvFileError* error) {
  if (status != RUVFILE_OK) {
    // Copied out first, since the error lies in the record that is about to be freed. The name in
    // it points to a string literal and stays valid.
    if (error != nullptr) *error = file->error;
    FreeRecord(file);
    return status;
  }
  file->error = RuvFileError{};
  file->error.name = RuvFileStatusName(RUVFILE_OK);
  file->error.byteOffset = RUVFILE_NO_OFFSET;
  *out = file;
  return RUVFILE_OK;
}

RuvFileOptions OptionsOrDefault(const RuvFileOptions* options) {
  RuvFileOptions o;
  RuvFileOptionsInit(&o);
  // The caller's options are taken as they stand and not merged with the defaults: a struct left
  // at zero fails CheckOptions for its sampleRate of 0.
  return options != nullptr ? *options : o;
}

int32_t ArgumentFailure(RuvFileError* error, const char* what) {
  RuvFileError local{};
  // Goes through %s so that `what` is not read as a format. The local record serves callers that
  // pass no error record.
  Fail(local, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET, "%s", what);
  if (error != nullptr) *error = local;
  return RUVFILE_ERR_ARGUMENT;
}

int32_t NeedStream(RuvFile& file) {
  if (file.kind != SourceKind::kBlocks) return RUVFILE_OK;
  return Fail(file.error, RUVFILE_ERR_WRONG_SOURCE, RUVFILE_NO_OFFSET,
              "this file decodes bare blocks; stream calls need RuvFileOpenMemory or RuvFileOpenCallbacks");
}

// A stream that may be decoded: not a scan.
int32_t NeedDecoding(RuvFile& file) {
  if (int32_t status = NeedStream(file); status != RUVFILE_OK) return status;
  // A scan has no decoder, because OpenStream skips CreateDecoder for it, so calls that decode
  // must be stopped here.
  if (!(file.flags & RUVFILE_OPEN_SCAN_ONLY)) return RUVFILE_OK;
  return Fail(file.error, RUVFILE_ERR_WRONG_SOURCE, RUVFILE_NO_OFFSET,
              "this file was opened to scan only (RUVFILE_OPEN_SCAN_ONLY): it decodes nothing");
}

}  // namespace
}  // namespace ruvfile

using namespace ruvfile;

extern "C" {

RUVFILE_EXPORT uint32_t RuvFileVersion(void) { return RUVFILE_VERSION; }

RUVFILE_EXPORT const char* RuvFileStatusName(int32_t status) {
  switch (status) {
    case RUVFILE_OK: return "RUVFILE_OK";
    case RUVFILE_END: return "RUVFILE_END";
    case RUVFILE_ERR_ARGUMENT: return "RUVFILE_ERR_ARGUMENT";
    case RUVFILE_ERR_NO_MEMORY: return "RUVFILE_ERR_NO_MEMORY";
    case RUVFILE_ERR_READ: return "RUVFILE_ERR_READ";
    case RUVFILE_ERR_NOT_A_STREAM: return "RUVFILE_ERR_NOT_A_STREAM";
    case RUVFILE_ERR_BLOCK_NOT_STREAM: return "RUVFILE_ERR_BLOCK_NOT_STREAM";
    case RUVFILE_ERR_STREAM_NOT_BLOCK: return "RUVFILE_ERR_STREAM_NOT_BLOCK";
    case RUVFILE_ERR_SHORT_HEADER: return "RUVFILE_ERR_SHORT_HEADER";
    case RUVFILE_ERR_BAD_RATE: return "RUVFILE_ERR_BAD_RATE";
    case RUVFILE_ERR_BAD_VERSION: return "RUVFILE_ERR_BAD_VERSION";
    case RUVFILE_ERR_MODE_AMBIGUOUS: return "RUVFILE_ERR_MODE_AMBIGUOUS";
    case RUVFILE_ERR_MODE_UNKNOWN: return "RUVFILE_ERR_MODE_UNKNOWN";
    case RUVFILE_ERR_INVALID_BLOCK: return "RUVFILE_ERR_INVALID_BLOCK";
    case RUVFILE_ERR_TRUNCATED_BLOCK: return "RUVFILE_ERR_TRUNCATED_BLOCK";
    case RUVFILE_ERR_DECODER: return "RUVFILE_ERR_DECODER";
    case RUVFILE_ERR_BUFFER_TOO_SMALL: return "RUVFILE_ERR_BUFFER_TOO_SMALL";
    case RUVFILE_ERR_CANNOT_SEEK: return "RUVFILE_ERR_CANNOT_SEEK";
    case RUVFILE_ERR_WRONG_SOURCE: return "RUVFILE_ERR_WRONG_SOURCE";
    default: return "RUVFILE_UNKNOWN";
  }
}

RUVFILE_EXPORT void RuvFileOptionsInit(RuvFileOptions* options) {
  if (options == nullptr) return;
  *options = RuvFileOptions{};
  options->codingMode = -1;
  options->sampleRate = 8000;
  options->sampleBits = 16;
  options->readChunk = 65536;
}

RUVFILE_EXPORT size_t RuvFileMemoryNeeded(const RuvFileOptions* options, uint64_t blocks, uint64_t bufferBytes) {
  const RuvFileOptions o = OptionsOrDefault(options);
  RuvFileError ignored{};
  // 0 stands for options that cannot open a file, and further down for a size that does not fit
  // size_t.
  if (CheckOptions(o, ignored) != RUVFILE_OK) return 0;
  uint64_t tableEntries = (o.flags & RUVFILE_OPEN_NO_TABLE) ? 0 : blocks;
  uint64_t buffer = bufferBytes;
  // Where both the table and the read buffer grow, towards each other, each
  // takes its doubling's next step when it grows, so the region holds both
  // steps: a table or a buffer that had only its own exact size could be
  // left short by the other's step.
  const uint64_t firstBuffer = FirstBufferBytes(ReadChunkOf(o));
  if (tableEntries > 0 && bufferBytes > firstBuffer) {
    // With 300 blocks and a buffer above its first size this reserves 512 entries.
    tableEntries = DoublingStepHolding(kFirstTableEntries, tableEntries);
    buffer = DoublingStepHolding(firstBuffer, bufferBytes);
  }
  if (tableEntries > UINT64_MAX / sizeof(Entry)) return 0;
  const uint64_t table = tableEntries * sizeof(Entry);
  const uint64_t total = RecordBytes() + alignof(Entry) + table + buffer;
  if (total < table || total < buffer) return 0;
  return total > SIZE_MAX ? 0 : size_t(total);
}

RUVFILE_EXPORT int32_t RuvFileProbe(const void* data, size_t size, RuvFileProbeResult* result) {
  if (result == nullptr || (data == nullptr && size > 0)) return RUVFILE_ERR_ARGUMENT;
  RuvFileProbeResult r{};
  r.taggedMode = -1;
  const Bytes bytes(static_cast<const uint8_t*>(data), size);
  // With a whole header the lead byte decides, so that a wrong rate or version is still reported
  // as belonging to a stream; shorter data must match the opening as far as it goes.
  if (size > 0 && bytes[0] == RUV_STREAM_LEAD_BYTE && (size >= RUV_STREAM_HEADER_BYTES || LooksLikeStream(bytes))) {
    r.kind = RUVFILE_PROBE_STREAM;
    const StreamHeader header = ReadStreamHeader(bytes);
    RuvFileError error{};
    r.headerStatus = HeaderFailure(error, header, bytes);
    r.sampleRate = header.sampleRate;
    r.version = header.version;
    for (size_t k = 0; k < 7; ++k) r.extra[k] = header.extra[k];
    if (size >= RUV_STREAM_HEADER_BYTES) r.taggedMode = TaggedMode(header);
    if (r.headerStatus == RUVFILE_OK) {
      // Parsing has walked the stream in every mode already; a tag settles it without a walk.
      const RuvFileDetection d = DetectMode(bytes, -1, false);
      if (d.mode >= 0) {
        r.blocks = d.tried ? d.trials[d.mode].blocks : WalkWhole(bytes, uint32_t(d.mode)).trial().blocks;
      }
    }
  } else if (size > 0 && ReadBlockAt(bytes, 0, 0).type != RUV_BLOCK_TYPE_INVALID) {
    r.kind = RUVFILE_PROBE_BLOCK;
    r.headerStatus = RUVFILE_ERR_BLOCK_NOT_STREAM;
    for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) {
      const BlockSpan block = ReadBlockAt(bytes, 0, m);
      r.blockType = block.type;
      r.frames = block.frames;
      // A mode fits when the block ends exactly with the data. One counted frame in 20 bytes fits
      // mode 1 (154 bits) and, with two flags set, mode 2 (158 bits), which gives 6; mode 0 would
      // need 27 bytes.
      if (!block.truncated && block.bytes == size) r.blockModes |= 1u << m;
    }
  } else {
    r.kind = RUVFILE_PROBE_OTHER;
    r.headerStatus = RUVFILE_ERR_NOT_A_STREAM;
  }
  *result = r;
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileBlockLength(const void* data, size_t size, int32_t codingMode,
                                          RuvFileBlockExtent* extent) {
  if (extent == nullptr || (data == nullptr && size > 0) || codingMode < 0 || codingMode > 2) {
    return RUVFILE_ERR_ARGUMENT;
  }
  const Bytes bytes(static_cast<const uint8_t*>(data), size);
  const BlockSpan block = ReadBlockAt(bytes, 0, uint32_t(codingMode));
  // Empty data also leaves the type invalid, but counts as a block still to come: the call
  // succeeds with whole 0.
  if (size > 0 && block.type == RUV_BLOCK_TYPE_INVALID) return RUVFILE_ERR_INVALID_BLOCK;
  RuvFileBlockExtent e{};
  e.type = block.type;
  e.frames = block.frames;
  e.completeFrames = block.completeFrames;
  e.whole = block.truncated ? 0 : 1;
  e.bytes = uint32_t(block.bytes);
  *extent = e;
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileDetectMode(const void* data, size_t size, int32_t givenMode,
                                         RuvFileDetection* detection) {
  if (detection == nullptr || (data == nullptr && size > 0) || givenMode < -1 || givenMode > 2) {
    return RUVFILE_ERR_ARGUMENT;
  }
  const Bytes bytes(static_cast<const uint8_t*>(data), size);
  RuvFileError error{};
  if (int32_t status = HeaderFailure(error, ReadStreamHeader(bytes), bytes); status != RUVFILE_OK) return status;
  *detection = DetectMode(bytes, givenMode, true);
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileOpenMemory(const void* data, size_t size, const RuvFileOptions* options,
                                         RuvFile** file, RuvFileError* error) {
  if (file == nullptr || (data == nullptr && size > 0)) return ArgumentFailure(error, "file or data is NULL");
  const RuvFileOptions o = OptionsOrDefault(options);
  RuvFileError local{};
  if (int32_t status = CheckOptions(o, local); status != RUVFILE_OK) {
    if (error != nullptr) *error = local;
    return status;
  }
  RuvFile* f = NewRecord(o, SourceKind::kMemory, local);
  if (f == nullptr) {
    if (error != nullptr) *error = local;
    return local.status;
  }
  // The host's bytes are used where they lie, without a copy, so they must outlive the file.
  f->window = static_cast<const uint8_t*>(data);
  f->length = size;
  return FinishOpen(f, OpenStream(*f, o.codingMode), file, error);
}

RUVFILE_EXPORT int32_t RuvFileOpenCallbacks(const RuvFileCallbacks* callbacks, const RuvFileOptions* options,
                                            RuvFile** file, RuvFileError* error) {
  if (file == nullptr || callbacks == nullptr || callbacks->read == nullptr) {
    return ArgumentFailure(error, "file, callbacks or the read callback is NULL");
  }
  const RuvFileOptions o = OptionsOrDefault(options);
  RuvFileError local{};
  if (int32_t status = CheckOptions(o, local); status != RUVFILE_OK) {
    if (error != nullptr) *error = local;
    return status;
  }
  RuvFile* f = NewRecord(o, SourceKind::kCallbacks, local);
  if (f == nullptr) {
    if (error != nullptr) *error = local;
    return local.status;
  }
  // The struct is copied, but its user pointer is still handed to the callbacks while the file is
  // open.
  f->callbacks = *callbacks;
  f->eof = false;
  return FinishOpen(f, OpenStream(*f, o.codingMode), file, error);
}

RUVFILE_EXPORT int32_t RuvFileOpenBlocks(const RuvFileOptions* options, RuvFile** file, RuvFileError* error) {
  if (file == nullptr) return ArgumentFailure(error, "file is NULL");
  const RuvFileOptions o = OptionsOrDefault(options);
  RuvFileError local{};
  if (int32_t status = CheckOptions(o, local); status != RUVFILE_OK) {
    if (error != nullptr) *error = local;
    return status;
  }
  if (o.codingMode < 0) return ArgumentFailure(error, "bare blocks carry no header: codingMode must be 0, 1 or 2");
  RuvFile* f = NewRecord(o, SourceKind::kBlocks, local);
  if (f == nullptr) {
    if (error != nullptr) *error = local;
    return local.status;
  }
  // Bare blocks come from the caller one at a time and are not found by a walk, so there is no
  // table to keep. OpenStream is skipped and just the decoder is made.
  f->flags |= RUVFILE_OPEN_NO_TABLE;
  f->detection.mode = o.codingMode;
  f->detection.source = RUVFILE_MODE_GIVEN;
  f->detection.otherMode = -1;
  return FinishOpen(f, CreateDecoder(*f), file, error);
}

RUVFILE_EXPORT void RuvFileClose(RuvFile* file) {
  if (file != nullptr) FreeRecord(file);
}

RUVFILE_EXPORT const RuvFileError* RuvFileLastError(const RuvFile* file) {
  // Points into the record: it is valid until RuvFileClose, and the next failure overwrites it. A
  // call that succeeds does not clear it, so the returned status has to be looked at first.
  return file != nullptr ? &file->error : nullptr;
}

RUVFILE_EXPORT int32_t RuvFileInfoGet(const RuvFile* file, RuvFileInfo* info) {
  if (file == nullptr || info == nullptr) return RUVFILE_ERR_ARGUMENT;
  RuvFileInfo i{};
  i.sampleRate = file->header.sampleRate;
  i.version = file->header.version;
  for (size_t k = 0; k < 7; ++k) i.extra[k] = file->header.extra[k];
  i.codingMode = int32_t(file->mode);
  i.detection = file->detection;
  i.outputRate = file->rate;
  i.sampleBits = file->bits;
  const RuvFileModeTrial& walk = file->walk.trial();
  const bool blocks = file->kind == SourceKind::kBlocks;
  // For a stream that is not yet walked to its end, blocks, frames, samples and duration cover
  // what has been discovered so far.
  i.tableComplete = blocks || file->walk.over() ? 1 : 0;
  i.endOfStream = walk.endOfStream;
  i.blocks = file->kind == SourceKind::kBlocks ? 0 : file->frontier.index;
  i.frames = file->totalFrames;
  i.durationMs = file->totalFrames * RUV_FRAME_MS;
  i.samples = file->totalSamples;
  i.soundBytes = blocks ? 0 : file->walk.soundBytes();
  i.problem = walk.problem;
  i.problemCode = walk.problemCode;
  i.problemOffset = walk.problemOffset;
  i.problemBytes = walk.problemBytes;
  i.taggedMode = blocks ? -1 : TaggedMode(file->header);
  i.counts = file->walk.counts();
  *info = i;
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileScan(RuvFile* file) {
  if (file == nullptr) return RUVFILE_ERR_ARGUMENT;
  if (int32_t status = NeedStream(*file); status != RUVFILE_OK) return status;
  Entry entry;
  // Runs discovery to its end and leaves the playback position alone, so decoding can go on from
  // where it was; without a table EntryAtPosition then reads the passed blocks again.
  for (bool found = true; found && !file->walk.over();) {
    if (int32_t status = Discover(*file, entry, found); status != RUVFILE_OK) return status;
    file->hasPending = false;  // without a table a scan passes blocks it cannot keep
  }
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileBlockCount(const RuvFile* file, uint64_t* count) {
  if (file == nullptr || count == nullptr) return RUVFILE_ERR_ARGUMENT;
  *count = file->kind == SourceKind::kBlocks ? 0 : file->frontier.index;
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileBlockGet(const RuvFile* file, uint64_t index, RuvFileBlock* block) {
  if (file == nullptr || block == nullptr || (file->flags & RUVFILE_OPEN_NO_TABLE) || index >= file->count) {
    return RUVFILE_ERR_ARGUMENT;
  }
  FillBlock(*file, file->table[index], index, *block);
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileDecodeNext(RuvFile* file, void* pcm, size_t capacityBytes, size_t* writtenBytes,
                                         RuvFileBlock* block) {
  if (file == nullptr || writtenBytes == nullptr || (pcm == nullptr && capacityBytes > 0)) return RUVFILE_ERR_ARGUMENT;
  if (int32_t status = NeedDecoding(*file); status != RUVFILE_OK) return status;
  Entry entry;
  bool found = false;
  if (int32_t status = EntryAtPosition(*file, entry, found); status != RUVFILE_OK) return status;
  if (!found) return EndOfBlocks(*file);
  uint8_t* out = pcm != nullptr ? static_cast<uint8_t*>(pcm) : file->scratch;
  size_t written = 0;
  // A null pcm decodes for the sake of the decoder's state and still reports the size; otherwise
  // the size is checked against capacityBytes before decoding.
  if (int32_t status = DecodeEntry(*file, entry, pcm != nullptr ? out : nullptr, capacityBytes, written);
      status != RUVFILE_OK) {
    return status;
  }
  const uint64_t index = file->position.index;
  // Reached after success: a failure leaves the position where it is, and the next call tries the
  // same block.
  Pass(*file, entry);
  *writtenBytes = written;
  if (block != nullptr) FillBlock(*file, entry, index, *block);
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileDecodeAll(RuvFile* file, void* pcm, size_t capacityBytes, size_t* writtenBytes) {
  if (file == nullptr || writtenBytes == nullptr || (pcm == nullptr && capacityBytes > 0)) return RUVFILE_ERR_ARGUMENT;
  uint8_t* out = static_cast<uint8_t*>(pcm);
  size_t total = 0;
  for (;;) {
    size_t written = 0;
    const int32_t status = RuvFileDecodeNext(file, out == nullptr ? nullptr : out + total, capacityBytes - total,
                                             &written, nullptr);
    if (status == RUVFILE_OK) {
      total += written;
      continue;
    }
    // Every block before the failure has been written and passed: the
    // count says how far the output goes and where decoding stands (after
    // RUVFILE_ERR_BUFFER_TOO_SMALL, at the block that did not fit).
    *writtenBytes = total;
    // RUVFILE_END is the normal end here and turns into success; damage at the stream's end still
    // comes back as its error, with the sound before it in the output.
    return status == RUVFILE_END ? RUVFILE_OK : status;
  }
}

RUVFILE_EXPORT int32_t RuvFileLoseNext(RuvFile* file, uint32_t conceal, void* pcm, size_t capacityBytes,
                                       size_t* writtenBytes, RuvFileBlock* block) {
  if (file == nullptr || writtenBytes == nullptr || (pcm == nullptr && capacityBytes > 0)) return RUVFILE_ERR_ARGUMENT;
  if (int32_t status = NeedDecoding(*file); status != RUVFILE_OK) return status;
  Entry entry;
  bool found = false;
  if (int32_t status = EntryAtPosition(*file, entry, found); status != RUVFILE_OK) return status;
  if (!found) return EndOfBlocks(*file);
  uint8_t* out = static_cast<uint8_t*>(pcm);
  size_t written = 0;
  // Silence, end blocks and blocks without a complete frame have nothing to conceal and take the
  // second branch.
  const bool speech = entry.frames > 0 && !(entry.flags & RUVFILE_BLOCK_SILENCE);
  if (conceal != 0 && speech) {
    if (int32_t status = ConcealFrames(*file, entry.frames, out, capacityBytes, written, entry.offset);
        status != RUVFILE_OK) {
      return status;
    }
  } else {
    // Silence as long as the block would have played.
    const size_t samples = EntrySamples(entry, file->rate);
    if (samples * SampleBytes(*file) > capacityBytes) {
      return Fail(file->error, RUVFILE_ERR_BUFFER_TOO_SMALL, entry.offset,
                  "the block's silence takes %zu bytes, the output area has %zu", samples * SampleBytes(*file),
                  capacityBytes);
    }
    if (samples > 0) WriteSilence(*file, out, samples);
    written = samples * SampleBytes(*file);
    // The decoder has missed frames of the stream, so its state no longer matches the position.
    // lastPeak at 0 makes a concealment that follows silent as well, instead of returning to sound
    // after the gap.
    if (speech) file->exact = false;
    file->lastPeak = 0;
  }
  const uint64_t index = file->position.index;
  Pass(*file, entry);
  *writtenBytes = written;
  if (block != nullptr) FillBlock(*file, entry, index, *block);
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileConceal(RuvFile* file, uint32_t durationMs, void* pcm, size_t capacityBytes,
                                      size_t* writtenBytes) {
  if (file == nullptr || writtenBytes == nullptr || (pcm == nullptr && capacityBytes > 0)) return RUVFILE_ERR_ARGUMENT;
  // NeedDecoding turns bare-block files away, but this call serves them as well, so it is asked
  // for streams alone. The stream's position does not move: the concealed time is extra.
  if (file->kind != SourceKind::kBlocks) {
    if (int32_t status = NeedDecoding(*file); status != RUVFILE_OK) return status;
  }
  // Rounded up in 64 bits: near UINT32_MAX a 32-bit sum would wrap to a few frames.
  const uint64_t frames = (uint64_t{durationMs} + RUV_FRAME_MS - 1) / RUV_FRAME_MS;
  // 100 ms gives (100 + 29) / 30 = 4 frames, which play 120 ms. The limit is checked in 64 bits,
  // before the cast to 32.
  if (frames > RUV_MAX_COUNTED_FRAMES) {
    return Fail(file->error, RUVFILE_ERR_ARGUMENT, RUVFILE_NO_OFFSET,
                "%u ms is more than 255 frames; conceal a long loss in several calls", durationMs);
  }
  size_t written = 0;
  if (int32_t status = ConcealFrames(*file, uint32_t(frames), static_cast<uint8_t*>(pcm), capacityBytes, written,
                                     RUVFILE_NO_OFFSET);
      status != RUVFILE_OK) {
    return status;
  }
  *writtenBytes = written;
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileDecodeBlock(RuvFile* file, const void* data, size_t size, void* pcm,
                                          size_t capacityBytes, size_t* writtenBytes) {
  if (file == nullptr || writtenBytes == nullptr || (data == nullptr && size > 0) ||
      (pcm == nullptr && capacityBytes > 0)) {
    return RUVFILE_ERR_ARGUMENT;
  }
  if (file->kind != SourceKind::kBlocks) {
    return Fail(file->error, RUVFILE_ERR_WRONG_SOURCE, RUVFILE_NO_OFFSET,
                "this file reads a stream; bare blocks need a file from RuvFileOpenBlocks");
  }
  const Bytes bytes(static_cast<const uint8_t*>(data), size);
  // LooksLikeStream accepts a matching prefix, so a shorter block that happens to begin like a
  // stream is let through; five bytes are the full opening.
  if (size >= 5 && LooksLikeStream(bytes)) {
    return Fail(file->error, RUVFILE_ERR_STREAM_NOT_BLOCK, 0,
                "this is the header of a stream, not a block: open it with RuvFileOpenMemory");
  }
  if (size == 0) return Fail(file->error, RUVFILE_ERR_TRUNCATED_BLOCK, 0, "the block is empty");
  const BlockSpan span = ReadBlockAt(bytes, 0, file->mode);
  if (span.type == RUV_BLOCK_TYPE_INVALID) {
    return Fail(file->error, RUVFILE_ERR_INVALID_BLOCK, 0, "byte 0x%02X is the code word of no block type", bytes[0]);
  }
  Entry entry{};
  entry.bytes = uint32_t(span.bytes);
  entry.type = span.type;
  entry.frames = span.completeFrames;
  entry.decodedBefore = file->decoderFrames;
  if (span.truncated) entry.flags |= RUVFILE_BLOCK_TRUNCATED;
  if (span.type == RUV_BLOCK_TYPE_SILENT && !(file->flags & RUVFILE_DECODE_SILENT)) {
    entry.flags |= RUVFILE_BLOCK_SILENCE;
  }
  if (span.type == RUV_BLOCK_TYPE_END) entry.flags |= RUVFILE_BLOCK_END;
  // The block is decoded from the caller's bytes through the window.
  file->window = bytes.data();
  file->length = bytes.size();
  file->base = 0;
  size_t written = 0;
  const int32_t status =
      DecodeEntry(*file, entry, pcm != nullptr ? static_cast<uint8_t*>(pcm) : nullptr, capacityBytes, written);
  // Taken back before the status is looked at, so that a failure too leaves no pointer to the
  // caller's bytes in the record.
  file->window = nullptr;
  file->length = 0;
  if (status != RUVFILE_OK) return status;
  *writtenBytes = written;
  // A cut block is an error with output: its complete frames are in pcm and writtenBytes is set. A
  // block of 8 frames with 2 complete is reported as ending inside frame 3 of 8.
  if (span.truncated) {
    return Fail(file->error, RUVFILE_ERR_TRUNCATED_BLOCK, span.bytes,
                "the block ends after %zu bytes, inside its frame %u of %u; its complete frames were decoded",
                span.bytes, span.completeFrames + 1, span.frames);
  }
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileSeek(RuvFile* file, uint64_t timeMs, uint32_t how, RuvFileSeekResult* result) {
  if (file == nullptr || how > RUVFILE_SEEK_FAST) return RUVFILE_ERR_ARGUMENT;
  if (int32_t status = NeedDecoding(*file); status != RUVFILE_OK) return status;
  // Rounds down to a frame: 100 ms is frame 3, which starts at 90 ms.
  const uint64_t targetFrame = timeMs / RUV_FRAME_MS;
  const bool behind = file->position.startFrame > targetFrame;
  uint64_t decoded = 0;
  // An exact seek goes on decoding from where it is when the target lies ahead and the decoder's
  // state is that of straight playback; otherwise it decodes again from the first block.
  if (how == RUVFILE_SEEK_EXACT && (behind || !file->exact)) {
    if (int32_t status = Restart(*file); status != RUVFILE_OK) return status;
  } else if (how == RUVFILE_SEEK_FAST && behind) {
    // Without a table the way to the target is found again from the start.
    if (file->flags & RUVFILE_OPEN_NO_TABLE) {
      if (int32_t status = Restart(*file); status != RUVFILE_OK) return status;
    } else {
      file->position = Cursor{};
    }
  }
  // Forward to the first block that plays past the target.
  for (;;) {
    Entry entry;
    bool found = false;
    if (int32_t status = EntryAtPosition(*file, entry, found); status != RUVFILE_OK) return status;
    // Stops at the block that contains the target: with blocks of 8 frames and target frame 20,
    // blocks 0 and 1 end at 8 and 16 and are passed, block 2 ends at 24. A target past the end
    // leaves the position at the end.
    if (!found || entry.startFrame + entry.frames > targetFrame) break;
    if (how == RUVFILE_SEEK_EXACT) {
      size_t ignored = 0;
      if (int32_t status = DecodeEntry(*file, entry, nullptr, 0, ignored); status != RUVFILE_OK) return status;
      decoded += (entry.flags & RUVFILE_BLOCK_SILENCE) ? 0 : entry.frames;
    }
    Pass(*file, entry);
  }
  if (how == RUVFILE_SEEK_FAST) {
    // The old decoder's state belongs to another place in the stream, so a fast seek starts with a
    // new one. That equals straight playback just at block 0, hence the test for exact.
    if (int32_t status = CreateDecoder(*file); status != RUVFILE_OK) return status;
    file->exact = file->position.index == 0;
  }
  // Lets EndOfBlocks report the damage again when playback reaches it anew.
  file->damageReported = false;
  if (result != nullptr) {
    *result = RuvFileSeekResult{};
    result->block = file->position.index;
    // The start of the block landed on, which can lie before the time asked for: for 100 ms inside
    // a first block of 8 frames it is 0.
    result->landedMs = file->position.startFrame * RUV_FRAME_MS;
    result->decodedFrames = decoded;
    result->exact = file->exact ? 1 : 0;
  }
  return RUVFILE_OK;
}

RUVFILE_EXPORT int32_t RuvFileTell(const RuvFile* file, uint64_t* block, uint64_t* timeMs) {
  if (file == nullptr) return RUVFILE_ERR_ARGUMENT;
  if (block != nullptr) *block = file->position.index;
  // The start of the block that the next decoding call will take, not a point inside one.
  if (timeMs != nullptr) *timeMs = file->position.startFrame * RUV_FRAME_MS;
  return RUVFILE_OK;
}

}  // extern "C"
