// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Where the next block of a stream that is still arriving ends, for the
// streaming decoder of ruv.js (whole streams go through ruvfile): from the
// block header (through the library's RuvDBlockQuery) and the frame lengths
// of the coding mode. Blocks carry no length: a block ends after its header
// and its frames, padded to a whole byte.
import * as F from './ruv_format.js';

// The tag that ruv's encoder writes into the header's extra fields:
// "RV", the coding mode, the tag revision 1.
const TAG_MAGIC = 0x5256;
const TAG_REVISION = 1;

// The problems a stream can have, as ruv.js names them.
export const Problem = Object.freeze({
  INVALID_BLOCK: 'invalid-block', // a block code word that no type has; nothing after it can be read
  TRUNCATED_BLOCK: 'truncated-block', // the data ends inside a block
  TRAILING_DATA: 'trailing-data', // bytes after the end-of-stream block
  NO_END: 'no-end', // the blocks end with the data, without an end-of-stream block
});

const be16 = (bytes, at) => (bytes[at] << 8) | bytes[at + 1];

// The 19-byte header's nine big-endian fields, and whether it is acceptable.
export function readHeader(bytes) {
  if (bytes.length < F.RUV_STREAM_HEADER_BYTES) return { ok: false, reason: 'short', offset: bytes.length };
  const extra = [];
  for (let i = 0; i < 7; i++) extra.push(be16(bytes, 5 + 2 * i));
  const header = { sampleRate: be16(bytes, 1), version: be16(bytes, 3), extra };
  if (bytes[0] !== F.RUV_STREAM_LEAD_BYTE) return { ...header, ok: false, reason: 'lead', offset: 0 };
  if (header.sampleRate !== F.RUV_CODED_SAMPLE_RATE) return { ...header, ok: false, reason: 'rate', offset: 1 };
  if (header.version !== 1) return { ...header, ok: false, reason: 'version', offset: 3 };
  return { ...header, ok: true };
}

// The coding mode in the encoder's header tag, or undefined.
export function taggedMode(extra) {
  if (extra[0] !== TAG_MAGIC || extra[2] !== TAG_REVISION || extra[1] >= F.RUV_CODING_MODES) return undefined;
  return extra[1];
}

function headerBits(type) {
  switch (type) {
    case F.RUV_BLOCK_TYPE_FRAMES8: return F.RUV_BLOCK_HEADER_BITS_FRAMES8;
    case F.RUV_BLOCK_TYPE_SILENT: return F.RUV_BLOCK_HEADER_BITS_SILENT;
    case F.RUV_BLOCK_TYPE_COUNTED: return F.RUV_BLOCK_HEADER_BITS_COUNTED;
    default: return 8; // a frameless block is one byte
  }
}

const bitAt = (bytes, bit) => (bytes[bit >>> 3] >> (7 - (bit & 7))) & 1;

// Bits of the frame that starts `bit` bits into `bytes`; undefined when a
// mode-2 frame's flags lie past the end of the data.
function frameBitsAt(bytes, bit, mode) {
  if (mode === F.RUV_MODE_CODEBOOK_B) return F.RUV_FRAME_BITS_MODE1;
  if (mode !== F.RUV_MODE_PER_SUBFRAME) return F.RUV_FRAME_BITS_MODE0;
  const flags = bit + F.RUV_MODE2_FLAGS_BIT_OFFSET;
  if (flags + F.RUV_SUBFRAMES > bytes.length * 8) return undefined;
  let set = 0;
  for (let i = 0; i < F.RUV_SUBFRAMES; i++) set += bitAt(bytes, flags + i);
  return F.RUV_FRAME_BITS_MODE2_BASE + F.RUV_FRAME_BITS_MODE2_FIXED * set;
}

// The block at `offset`: {offset, type, frames, bytes, truncated}.
// `query` is the library's block query, (bytes, offset) -> {type, durationMs}.
export function readBlockAt(bytes, offset, mode, query) {
  const available = bytes.length - offset;
  if (available <= 0) return { offset, type: F.RUV_BLOCK_TYPE_INVALID, frames: 0, bytes: 0, truncated: true };
  // The query reads a counted block's second byte: it must be there.
  if (bytes[offset] === F.RUV_BLOCK_COUNTED_LEAD_BYTE && available < 2) {
    return { offset, type: F.RUV_BLOCK_TYPE_COUNTED, frames: 0, bytes: 1, truncated: true };
  }
  const { type, durationMs } = query(bytes, offset);
  if (type === F.RUV_BLOCK_TYPE_INVALID) return { offset, type, frames: 0, bytes: 1, truncated: false };
  const frames = durationMs / F.RUV_FRAME_MS;
  const start = offset * 8;
  const limit = available * 8;
  let bits = headerBits(type);
  let complete = 0;
  for (; complete < frames; complete++) {
    const frameBits = frameBitsAt(bytes, start + bits, mode);
    if (frameBits === undefined || bits + frameBits > limit) break;
    bits += frameBits;
  }
  const length = Math.ceil(bits / 8);
  if (complete < frames || length > available) return { offset, type, frames, bytes: available, truncated: true };
  return { offset, type, frames, bytes: length, truncated: false };
}
