// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Reading the layout of a coded stream without decoding it: the stream header,
// the block boundaries (from each block header and the frame lengths of the
// coding mode), the problems found on the way, and the coding mode itself when
// nobody said which one the stream uses.
//
// Every function here is a plain function over an in-memory byte span: it
// reads nothing outside the span, allocates only its result, and accepts any
// bytes at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ruv.h"
#include "ruv_stream/stream_tag.h"

namespace ruv::stream {

// Bytes of one block that a decoder takes per call; bits past them read as zeros.
inline constexpr size_t kDecoderInputBytes = RUV_MAX_BLOCK_INPUT_BYTES;
// Playing time of one frame.
inline constexpr uint32_t kFrameMilliseconds = RUV_FRAME_MS;

// Block type numbers, as the decoder's block query reports them.
inline constexpr uint32_t kBlockTypeEightFrames = RUV_BLOCK_TYPE_FRAMES8;
inline constexpr uint32_t kBlockTypeCounted = RUV_BLOCK_TYPE_COUNTED;
inline constexpr uint32_t kBlockTypeSilent = RUV_BLOCK_TYPE_SILENT;
inline constexpr uint32_t kBlockTypeEnd = RUV_BLOCK_TYPE_END;
inline constexpr uint32_t kBlockTypeInvalid = RUV_BLOCK_TYPE_INVALID;

// What a block is for a host: the frameless types (2, 4, 0x100 ... 0x500)
// all behave alike.
enum class BlockClass { kEightFrames, kCounted, kSilent, kFrameless, kEndOfStream, kInvalid };
[[nodiscard]] BlockClass ClassOfBlockType(uint32_t type);

enum class HeaderStatus {
  kOk,
  kTooShort,    // fewer than 19 bytes
  kBadLead,     // byte 0 is not 0xF8
  kBadRate,     // sample rate (bytes 1-2) is not 8000
  kBadVersion,  // version (bytes 3-4) is not 1
};

// The 19-byte stream header, its nine big-endian fields widened to 32 bits.
// The fields are filled whenever the lead byte was read, even if a later
// check failed, so that a tool can show what it received.
struct StreamHeaderInfo {
  HeaderStatus status = HeaderStatus::kTooShort;
  uint32_t sampleRate = 0;
  uint32_t version = 0;
  std::array<uint32_t, 7> extra{};
};
[[nodiscard]] StreamHeaderInfo ReadStreamHeader(std::span<const uint8_t> stream);

// One block, found at `offset` (the block's first byte, counted from the
// start of the stream).
struct BlockInfo {
  size_t offset = 0;
  uint32_t type = kBlockTypeInvalid;
  uint32_t headerBits = 0;      // bits before the first frame; a frameless block's whole byte
  uint32_t frames = 0;          // frames the header announces
  uint32_t completeFrames = 0;  // frames whose bits all lie inside the stream
  uint64_t bits = 0;            // header and frame bits; for a truncated block, those known
  size_t bytes = 0;             // bytes the block occupies; for a truncated block, those present
  bool truncated = false;       // the stream ends before the block does

  uint32_t DurationMs() const { return completeFrames * kFrameMilliseconds; }
};

// Bits of the frame that starts `bitOffset` bits into `stream`, in
// `codingMode` (1: 138, 2: 86 + 28 per flag set, otherwise 194). Empty when
// the mode-2 flags lie past the end of the stream.
[[nodiscard]] std::optional<uint32_t> FrameBitsAt(std::span<const uint8_t> stream, uint64_t bitOffset,
                                                  uint32_t codingMode);

// Reads the block that starts at `offset`. An invalid code word gives type
// kBlockTypeInvalid and one byte; an offset at or past the end gives a
// truncated block of no bytes.
[[nodiscard]] BlockInfo ReadBlockAt(std::span<const uint8_t> stream, size_t offset, uint32_t codingMode);

enum class ProblemKind {
  kInvalidBlock,    // a block code word that no type has; nothing after it can be read
  kTruncatedBlock,  // the stream ends inside a block
  kTrailingData,    // bytes after the end-of-stream block
  kNoEndOfStream,   // the blocks end with the file, without an end-of-stream block
};

struct StreamProblem {
  ProblemKind kind;
  size_t offset;  // where the problem starts
  size_t bytes;   // bytes concerned: left unread, present of the truncated block, trailing
  uint32_t code;  // kInvalidBlock: the offending byte; kTruncatedBlock: frames announced
};

// Whether a problem loses coded speech (rather than just being untidy).
[[nodiscard]] bool LosesSpeech(ProblemKind kind);

struct StreamLayout {
  StreamHeaderInfo header;
  std::vector<BlockInfo> blocks;  // every sound block in order, the end-of-stream block included
  std::vector<StreamProblem> problems;
  bool endOfStream = false;       // an end-of-stream block was reached
  size_t soundBytes = 0;          // the header and the blocks that parsed completely
};

// Walks the whole stream in `codingMode`: the header, then blocks until an
// end-of-stream block, an invalid code word or the end of the data.
[[nodiscard]] StreamLayout ReadStreamLayout(std::span<const uint8_t> stream, uint32_t codingMode);

// The same walk over a stream that arrives in pieces: it holds at most one
// block (a few kilobytes) and reports each block as soon as its last byte
// has come, so that memory stays bounded however long the input.
class LayoutWalker {
 public:
  explicit LayoutWalker(uint32_t codingMode) : codingMode_(codingMode) {}

  // Takes the next bytes of the stream, from its first byte on; appends the
  // blocks they complete to `blocks` when given.
  void Feed(std::span<const uint8_t> bytes, std::vector<BlockInfo>* blocks = nullptr);
  // The input has ended: an open block is cut short; a stream that stops
  // without an end-of-stream block says so.
  void Finish();

  // Whether more bytes could change what the walk has found: false once the
  // header failed or an invalid code word was met (the rest is unreadable).
  bool wantsMore() const { return phase_ == Phase::kHeader || phase_ == Phase::kBlocks; }
  // The header, once 19 bytes (or a wrong lead byte) have come.
  bool headerDone() const { return phase_ != Phase::kHeader; }
  const StreamHeaderInfo& header() const { return header_; }
  const std::vector<StreamProblem>& problems() const { return problems_; }
  bool endOfStream() const { return endOfStream_; }
  size_t soundBytes() const { return soundBytes_; }
  uint64_t blockCount() const { return blockCount_; }
  uint64_t frames() const { return frames_; }             // announced in the blocks read
  // Blocks that encoders do not write: of a frameless type, or with bits set
  // in the padding after the last frame or in a silent block's skipped bits.
  uint64_t irregularBlocks() const { return irregular_; }

 private:
  enum class Phase { kHeader, kBlocks, kTrailing, kUnreadable, kDone };
  void WalkBlocks(std::vector<BlockInfo>* blocks);

  uint32_t codingMode_;
  Phase phase_ = Phase::kHeader;
  StreamHeaderInfo header_;
  std::vector<uint8_t> pending_;  // bytes from `pendingOffset_` on not walked yet
  size_t pendingOffset_ = 0;
  size_t position_ = 0;           // in pending_
  std::vector<StreamProblem> problems_;
  bool endOfStream_ = false;
  size_t soundBytes_ = 0;
  uint64_t blockCount_ = 0;
  uint64_t frames_ = 0;
  uint64_t irregular_ = 0;
};

// How the coding mode of a stream was settled.
enum class ModeSource {
  kGiven,         // by the caller
  kHeaderTag,     // by the tag ruv's encoder writes into the header's extra fields
  kParse,         // only this mode parses the stream to its end
  kNoFrames,      // the stream holds no frames, so every mode reads it alike
  kUndecided,     // several modes fit, or none does
};

// One mode tried on the stream.
struct ModeTrial {
  bool clean = false;   // no problem at all but a missing end-of-stream block
  bool endOfStream = false;
  uint64_t frames = 0;  // frames announced in the blocks read
  uint64_t blocks = 0;
  uint64_t irregularBlocks = 0;  // see LayoutWalker::irregularBlocks
  std::optional<StreamProblem> firstProblem;
};

// What a finished walk tells about its mode.
[[nodiscard]] ModeTrial TrialOf(const LayoutWalker& walker);

struct ModeDetection {
  std::optional<uint32_t> mode;
  ModeSource source = ModeSource::kUndecided;
  std::array<ModeTrial, RUV_CODING_MODES> trials{};  // filled when the stream was parsed in each mode
  bool tried = false;
};

// Settles the coding mode: `given` if set, else the header tag, else by
// parsing the stream in all three modes. A mode is taken when it alone reads
// the stream into blocks that end exactly with an end-of-stream block at the
// end of the data; or, when no mode reaches such an end, when it alone reads
// whole blocks up to the end of the data while both others meet an invalid
// code word. A stream without frames reads alike in every mode (mode 0 is
// reported). Anything else stays undecided, damaged streams included: a wrong
// mode walks random bits into damage as readily as the right one meets the
// real damage. Needs a valid header; otherwise it stays undecided.
[[nodiscard]] ModeDetection DetectCodingMode(std::span<const uint8_t> stream, std::optional<uint32_t> given);

// The decision of DetectCodingMode from a header and the walks of the three
// modes (finished LayoutWalkers of modes 0, 1 and 2), for streams read in pieces.
[[nodiscard]] ModeDetection DecideCodingMode(const StreamHeaderInfo& header, std::optional<uint32_t> given,
                                             const std::array<ModeTrial, 3>& trials);

}  // namespace ruv::stream
