// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_stream/stream_reader.h"

#include "ruv_stream/stream_tag.h"

namespace ruv::stream {
namespace {

constexpr size_t kHeaderBytes = RUV_STREAM_HEADER_BYTES;
constexpr uint8_t kHeaderLeadByte = RUV_STREAM_LEAD_BYTE;

// Bits before a block's first frame, by type; a frameless block's header
// lies within its single byte.
uint32_t BlockHeaderBits(uint32_t type) {
  switch (type) {
    case kBlockTypeEightFrames: return RUV_BLOCK_HEADER_BITS_FRAMES8;
    case kBlockTypeSilent: return RUV_BLOCK_HEADER_BITS_SILENT;
    case kBlockTypeCounted: return RUV_BLOCK_HEADER_BITS_COUNTED;
    default: return 8;
  }
}

uint32_t BitAt(std::span<const uint8_t> stream, uint64_t bit) {
  return (stream[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1u;
}

uint16_t BigEndian16(std::span<const uint8_t> stream, size_t offset) {
  return static_cast<uint16_t>((stream[offset] << 8) | stream[offset + 1]);
}

// The silent block's code word 110; its three skipped bits follow.
constexpr uint32_t kSilentCodeBits = 3;

// Whether `block` (at the start of `bytes`) is one that no encoder writes:
// of a frameless type, or with a bit set where the format puts zeros (the
// padding to the byte boundary, a silent block's skipped bits).
bool IsIrregular(std::span<const uint8_t> bytes, const BlockInfo& block) {
  const BlockClass kind = ClassOfBlockType(block.type);
  if (kind == BlockClass::kFrameless) return true;
  if (kind == BlockClass::kEndOfStream) return false;
  for (uint64_t bit = block.bits; bit < uint64_t{block.bytes} * 8; ++bit) {
    if (BitAt(bytes, bit) != 0) return true;
  }
  if (kind == BlockClass::kSilent) {
    for (uint64_t bit = uint64_t{kSilentCodeBits}; bit < block.headerBits; ++bit) {
      if (BitAt(bytes, bit) != 0) return true;
    }
  }
  return false;
}

}  // namespace

BlockClass ClassOfBlockType(uint32_t type) {
  switch (type) {
    case kBlockTypeEightFrames: return BlockClass::kEightFrames;
    case kBlockTypeCounted: return BlockClass::kCounted;
    case kBlockTypeSilent: return BlockClass::kSilent;
    case kBlockTypeEnd: return BlockClass::kEndOfStream;
    case kBlockTypeInvalid: return BlockClass::kInvalid;
    default: return BlockClass::kFrameless;
  }
}

StreamHeaderInfo ReadStreamHeader(std::span<const uint8_t> stream) {
  StreamHeaderInfo header;
  if (stream.size() < kHeaderBytes) return header;
  header.sampleRate = BigEndian16(stream, 1);
  header.version = BigEndian16(stream, 3);
  for (size_t i = 0; i < header.extra.size(); ++i) header.extra[i] = BigEndian16(stream, 5 + 2 * i);
  if (stream[0] != kHeaderLeadByte) {
    header.status = HeaderStatus::kBadLead;
  } else if (header.sampleRate != RUV_CODED_SAMPLE_RATE) {
    header.status = HeaderStatus::kBadRate;
  } else if (header.version != 1) {
    header.status = HeaderStatus::kBadVersion;
  } else {
    header.status = HeaderStatus::kOk;
  }
  return header;
}

std::optional<uint32_t> FrameBitsAt(std::span<const uint8_t> stream, uint64_t bitOffset, uint32_t codingMode) {
  if (codingMode == RUV_MODE_CODEBOOK_B) return RUV_FRAME_BITS_MODE1;
  if (codingMode != RUV_MODE_PER_SUBFRAME) return RUV_FRAME_BITS_MODE0;
  const uint64_t flagsStart = bitOffset + RUV_MODE2_FLAGS_BIT_OFFSET;
  if (flagsStart + RUV_SUBFRAMES > uint64_t{stream.size()} * 8) return std::nullopt;
  uint32_t flagged = 0;
  for (uint64_t i = 0; i < RUV_SUBFRAMES; ++i) flagged += BitAt(stream, flagsStart + i);
  return RUV_FRAME_BITS_MODE2_BASE + RUV_FRAME_BITS_MODE2_FIXED * flagged;
}

BlockInfo ReadBlockAt(std::span<const uint8_t> stream, size_t offset, uint32_t codingMode) {
  BlockInfo block;
  block.offset = offset;
  if (offset >= stream.size()) {
    block.truncated = true;
    return block;
  }
  const size_t available = stream.size() - offset;
  // The decoder's block query reads the counted block's second byte: make
  // sure it is there first.
  if (stream[offset] == RUV_BLOCK_COUNTED_LEAD_BYTE && available < 2) {
    block.type = kBlockTypeCounted;
    block.headerBits = RUV_BLOCK_HEADER_BITS_COUNTED;
    block.bits = 8;
    block.bytes = 1;
    block.truncated = true;
    return block;
  }
  uint32_t durationMs = 0;
  RuvDBlockQuery(stream.data() + offset, &block.type, &durationMs);
  if (block.type == kBlockTypeInvalid) {
    block.bits = 8;
    block.bytes = 1;
    return block;
  }
  block.headerBits = BlockHeaderBits(block.type);
  block.frames = durationMs / kFrameMilliseconds;

  // Walk the frames bit by bit; in mode 2 each frame's flags give its length.
  const uint64_t availableBits = uint64_t{available} * 8;
  const uint64_t start = uint64_t{offset} * 8;
  uint64_t bits = block.headerBits;
  for (uint32_t f = 0; f < block.frames; ++f) {
    const std::optional<uint32_t> frameBits = FrameBitsAt(stream, start + bits, codingMode);
    if (!frameBits || bits + *frameBits > availableBits) {
      block.truncated = true;
      break;
    }
    bits += *frameBits;
    ++block.completeFrames;
  }
  block.bits = bits;
  const uint64_t bytes = (bits + 7) / 8;
  if (block.truncated || bytes > available) {
    block.truncated = true;
    block.bytes = available;
  } else {
    block.bytes = static_cast<size_t>(bytes);
  }
  return block;
}

bool LosesSpeech(ProblemKind kind) {
  return kind == ProblemKind::kInvalidBlock || kind == ProblemKind::kTruncatedBlock;
}

void LayoutWalker::Feed(std::span<const uint8_t> bytes, std::vector<BlockInfo>* blocks) {
  switch (phase_) {
    case Phase::kHeader:
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
      // A wrong lead byte is refused as soon as it comes.
      if (!pending_.empty() && pending_[0] != kHeaderLeadByte) {
        header_ = ReadStreamHeader(pending_);
        header_.status = HeaderStatus::kBadLead;
        phase_ = Phase::kDone;
        return;
      }
      if (pending_.size() < kHeaderBytes) return;
      header_ = ReadStreamHeader(pending_);
      if (header_.status != HeaderStatus::kOk) {
        phase_ = Phase::kDone;
        return;
      }
      soundBytes_ = kHeaderBytes;
      position_ = kHeaderBytes;
      phase_ = Phase::kBlocks;
      WalkBlocks(blocks);
      return;
    case Phase::kBlocks:
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
      WalkBlocks(blocks);
      return;
    case Phase::kTrailing:
    case Phase::kUnreadable:
      problems_.back().bytes += bytes.size();
      return;
    case Phase::kDone: return;
  }
}

void LayoutWalker::WalkBlocks(std::vector<BlockInfo>* blocks) {
  while (position_ < pending_.size()) {
    const std::span<const uint8_t> rest = std::span<const uint8_t>(pending_).subspan(position_);
    BlockInfo block = ReadBlockAt(rest, 0, codingMode_);
    const size_t offset = pendingOffset_ + position_;
    if (block.type == kBlockTypeInvalid) {
      problems_.push_back({ProblemKind::kInvalidBlock, offset, rest.size(), rest[0]});
      phase_ = Phase::kUnreadable;
      break;
    }
    if (block.truncated) break;  // the rest of the block has not come yet
    block.offset = offset;
    ++blockCount_;
    frames_ += block.frames;
    if (IsIrregular(rest, block)) ++irregular_;
    if (blocks != nullptr) blocks->push_back(block);
    position_ += block.bytes;
    soundBytes_ = pendingOffset_ + position_;
    if (block.type == kBlockTypeEnd) {
      endOfStream_ = true;
      problems_.push_back({ProblemKind::kTrailingData, soundBytes_, pending_.size() - position_, 0});
      phase_ = Phase::kTrailing;
      break;
    }
  }
  // Drop what has been walked, keeping the open block.
  pendingOffset_ += position_;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = 0;
  if (phase_ != Phase::kBlocks) pending_ = {};
}

void LayoutWalker::Finish() {
  switch (phase_) {
    case Phase::kHeader:
      header_ = ReadStreamHeader(pending_);
      break;
    case Phase::kBlocks:
      if (pending_.empty()) {
        problems_.push_back({ProblemKind::kNoEndOfStream, pendingOffset_, 0, 0});
      } else {
        const BlockInfo block = ReadBlockAt(pending_, 0, codingMode_);
        problems_.push_back({ProblemKind::kTruncatedBlock, pendingOffset_, block.bytes, block.frames});
      }
      break;
    case Phase::kTrailing:
      if (problems_.back().bytes == 0) problems_.pop_back();
      break;
    case Phase::kUnreadable:
    case Phase::kDone: break;
  }
  pending_ = {};
  phase_ = Phase::kDone;
}

StreamLayout ReadStreamLayout(std::span<const uint8_t> stream, uint32_t codingMode) {
  StreamLayout layout;
  LayoutWalker walker(codingMode);
  walker.Feed(stream, &layout.blocks);
  walker.Finish();
  // The header as ReadStreamHeader reads it (the walker tells a wrong lead
  // byte before 19 bytes have come; here they all have).
  layout.header = ReadStreamHeader(stream);
  if (layout.header.status != HeaderStatus::kOk) return layout;
  layout.problems = walker.problems();
  layout.endOfStream = walker.endOfStream();
  layout.soundBytes = walker.soundBytes();
  return layout;
}

ModeTrial TrialOf(const LayoutWalker& walker) {
  ModeTrial trial;
  trial.endOfStream = walker.endOfStream();
  trial.frames = walker.frames();
  trial.blocks = walker.blockCount();
  trial.irregularBlocks = walker.irregularBlocks();
  if (!walker.problems().empty()) trial.firstProblem = walker.problems().front();
  trial.clean = !trial.firstProblem || trial.firstProblem->kind == ProblemKind::kNoEndOfStream;
  return trial;
}

namespace {

// The only mode for which `fits` holds, if there is exactly one.
template <typename Predicate>
std::optional<uint32_t> OnlyMode(const std::array<ModeTrial, RUV_CODING_MODES>& trials, Predicate fits) {
  std::optional<uint32_t> found;
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) {
    if (!fits(trials[mode])) continue;
    if (found) return std::nullopt;
    found = mode;
  }
  return found;
}

template <typename Predicate>
bool AnyMode(const std::array<ModeTrial, RUV_CODING_MODES>& trials, Predicate fits) {
  for (const ModeTrial& trial : trials) {
    if (fits(trial)) return true;
  }
  return false;
}

}  // namespace

ModeDetection DetectCodingMode(std::span<const uint8_t> stream, std::optional<uint32_t> given) {
  const StreamHeaderInfo header = ReadStreamHeader(stream);
  std::array<ModeTrial, 3> trials{};
  if (!given && header.status == HeaderStatus::kOk && !TaggedCodingMode(header.extra)) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      LayoutWalker walker(mode);
      walker.Feed(stream);
      walker.Finish();
      trials[mode] = TrialOf(walker);
    }
  }
  return DecideCodingMode(header, given, trials);
}

ModeDetection DecideCodingMode(const StreamHeaderInfo& header, std::optional<uint32_t> given,
                               const std::array<ModeTrial, 3>& trials) {
  ModeDetection detection;
  if (given) {
    detection.mode = given;
    detection.source = ModeSource::kGiven;
    return detection;
  }
  if (header.status != HeaderStatus::kOk) return detection;
  if (const std::optional<uint32_t> tagged = TaggedCodingMode(header.extra)) {
    detection.mode = tagged;
    detection.source = ModeSource::kHeaderTag;
    return detection;
  }

  detection.tried = true;
  detection.trials = trials;
  // A clean parse that ends in an end-of-stream block is strong evidence: a
  // wrong mode would have to walk its random bits onto that very byte. One
  // that just stops with the data is weak: a wrong mode stops on the last
  // byte about as often as the right one does on a stream cut at a block
  // boundary. So it counts only when every other mode meets an invalid code
  // word, which no correct walk can.
  const auto cleanWithEnd = [](const ModeTrial& t) { return t.clean && t.endOfStream; };
  const auto clean = [](const ModeTrial& t) { return t.clean; };
  const auto possible = [](const ModeTrial& t) {
    return !t.firstProblem || t.firstProblem->kind != ProblemKind::kInvalidBlock;
  };
  std::optional<uint32_t> mode = OnlyMode(trials, cleanWithEnd);
  if (!mode && !AnyMode(trials, cleanWithEnd)) {
    mode = OnlyMode(trials, clean);
    if (mode && OnlyMode(trials, possible) != mode) mode.reset();
  }
  // The margin: a wrong mode's walk through the bits of frames meets, in most
  // blocks, a frameless type (a third of all code words) or set bits where
  // encoders write zeros (a block's padding, a silent block's skipped bits).
  // A walk that holds such a block is no proof of its mode.
  if (mode && trials[*mode].irregularBlocks > 0) mode.reset();
  // And every other mode must have shown itself wrong: by an irregular
  // block, an invalid code word, or by running into the end of the data in a
  // counted block longer than eight frames (which encoders write only for the
  // last few frames). One that merely ran into damage otherwise could be the
  // stream's own mode with bytes lost.
  const auto disproved = [](const ModeTrial& t) {
    if (t.irregularBlocks > 0) return true;
    if (!t.firstProblem) return false;
    return t.firstProblem->kind == ProblemKind::kInvalidBlock ||
           (t.firstProblem->kind == ProblemKind::kTruncatedBlock && t.firstProblem->code > RUV_FRAMES_PER_BLOCK);
  };
  for (uint32_t other = 0; mode && other < RUV_CODING_MODES; ++other) {
    if (other != *mode && !disproved(trials[other])) mode.reset();
  }
  if (mode) {
    detection.mode = mode;
    detection.source = ModeSource::kParse;
  } else if (trials[0].clean && trials[0].frames == 0) {
    // No frames: block boundaries do not depend on the mode, so every mode
    // that parses reads the same blocks and decodes to the same output.
    detection.mode = 0;
    detection.source = ModeSource::kNoFrames;
  }
  return detection;
}

}  // namespace ruv::stream
