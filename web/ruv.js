// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruv in JavaScript: the decoder library, ruvfile (with the listener's
// postfilter) and the encoder as WebAssembly modules, for Node, browsers and
// Workers alike.
//
//   decode(bytes, {rate, bits, mode, enhance, keepSilent}) -> {pcm, sampleRate, blocks, ...}
//   new StreamDecoder({rate, bits, mode}): push(bytes) / end() -> PCM as blocks complete
//   info(bytes, {mode}) -> header fields, coding mode, block table, duration, problems
//   encode(Float32Array, sampleRate, {mode, quality, bitrate, vad, complexity}) -> stream bytes
//
// Streams are framed, their coding mode settled and their damage found by
// ruvfile, the host stream library, as a module of its own (openStream
// gives its block-by-block reading and seeking). Every function is async
// only because the modules load on first use (ready() loads them ahead).
// Failures throw RuvError, which carries ruvfile's status name (such as
// "RUVFILE_ERR_TRUNCATED_BLOCK", or the decoder library's, such as
// "RuvErrBadHandle", where the low level is used) and the byte offset in
// the stream it concerns.
//
// The decoder module imports nothing and exports only the library's eight
// functions and its memory. Each decoder here is an instance of its own, so
// the workspace, the block and the PCM live in memory that this host owns
// and lays out itself: the library allocates nothing.
import * as F from './ruv_format.js';

// The problems a stream can have, as this module names them.
export const Problem = Object.freeze({
  INVALID_BLOCK: 'invalid-block', // a block code word that no type has; nothing after it can be read
  TRUNCATED_BLOCK: 'truncated-block', // the data ends inside a block
  TRAILING_DATA: 'trailing-data', // bytes after the end-of-stream block
  NO_END: 'no-end', // the blocks end with the data, without an end-of-stream block
});

export class RuvError extends Error {
  // status: a name; offset: byte offset in the stream, or undefined.
  constructor(status, message, offset, details = {}) {
    super(offset === undefined ? message : `${message} (byte ${offset})`);
    this.name = 'RuvError';
    this.status = status;
    this.offset = offset;
    Object.assign(this, details);
  }
}

// Output rates by option, and the options by rate.
const RATE_OPTIONS = new Map([[8000, F.RUV_RATE_8000], [11025, F.RUV_RATE_11025], [22050, F.RUV_RATE_22050]]);
const MAX_FRAME_BYTES = new Map([[8000, F.RUV_MAX_FRAME_BYTES_8000], [11025, F.RUV_MAX_FRAME_BYTES_11025], [22050, F.RUV_MAX_FRAME_BYTES_22050]]);

const statusName = (status) => F.RUV_STATUS_NAMES[status] ?? `status 0x${status.toString(16)}`;

// ---------------------------------------------------------------- modules

const compiled = new Map();

// The module `name` beside this file, compiled once per process.
function compileModule(name) {
  if (!compiled.has(name)) {
    const url = new URL(name, import.meta.url);
    compiled.set(name, (async () => {
      if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(url));
      }
      const response = await fetch(url);
      if (!response.ok) throw new RuvError('ModuleMissing', `cannot load ${url}: HTTP ${response.status}`);
      return WebAssembly.compile(await response.arrayBuffer());
    })());
  }
  return compiled.get(name);
}

let decoderModule; // the compiled ruv_decoder.wasm, once ready() has run
let ruvfileModule;
let encoderModule;

// Loads and compiles the modules; the other functions call it themselves.
export async function ready() {
  [decoderModule, ruvfileModule, encoderModule] = await Promise.all(
    ['ruv_decoder.wasm', 'ruvfile.wasm', 'ruv_encoder.wasm'].map(compileModule));
}

const PAGE = 65536;
const align = (n, a) => Math.ceil(n / a) * a;

// One decoder of the library in an instance of its own. Memory above
// __heap_base, laid out by this host:
//   workspace (RUV_WORKSPACE_BYTES_CONVERTED at most, 8-aligned)
//   config record, header record, the call's result words
//   the block (RUV_MAX_BLOCK_INPUT_BYTES: the library reads no more)
//   the PCM (a counted block's 255 frames at the largest frame size)
class LibraryDecoder {
  constructor({ rate = 8000, bits = 16, mode = 0 } = {}) {
    checkOutput(rate, bits);
    const rateOption = RATE_OPTIONS.get(rate);
    // The configuration word would quietly make 'x' 0 and 1.5 1; a whole
    // number goes to the library, which judges it when a block is decoded.
    if (!Number.isInteger(mode) || mode < 0 || mode > 0xffffffff) {
      throw new RuvError('BadOption', `coding mode ${String(mode)}: give a whole number (0, 1 or 2)`);
    }
    const instance = new WebAssembly.Instance(decoderModule, {});
    this.x = instance.exports;
    this.x._initialize();
    this.rate = rate;
    this.bits = bits;
    const base = align(this.x.__heap_base.value, 16);
    this.workspace = base;
    this.config = align(base + F.RUV_WORKSPACE_BYTES_CONVERTED, 16);
    this.header = this.config + 32;
    this.results = this.header + 48; // eight 32-bit result words
    this.input = this.results + 32;
    this.output = align(this.input + F.RUV_MAX_BLOCK_INPUT_BYTES, 16);
    const end = this.output + F.RUV_MAX_COUNTED_FRAMES * F.RUV_MAX_FRAME_BYTES_22050;
    const memory = this.x.memory;
    if (end > memory.buffer.byteLength) memory.grow(Math.ceil((end - memory.buffer.byteLength) / PAGE));
    this.bytes = new Uint8Array(memory.buffer);
    this.words = new Uint32Array(memory.buffer);

    this.x.RuvDecodeHook();
    const c = this.config / 4;
    this.words.fill(0, c, c + 7);
    this.words[c] = rateOption;
    this.words[c + 1] = bits === 8 ? F.RUV_FLAG_8BIT : 0;
    this.words[c + 3] = 1; // version
    this.words[c + 4] = mode;
    this.check(this.x.RuvDecodeWorkSpaceNeeded(this.results, this.config), 'RuvDecodeWorkSpaceNeeded');
    this.check(this.x.RuvDecodeCreate(this.results, this.config, this.workspace), 'RuvDecodeCreate');
    this.handle = this.words[this.results / 4];
  }

  check(status, call, offset) {
    if (status !== F.RuvSuccess) throw new RuvError(statusName(status), `${call} refused: ${statusName(status)}`, offset);
  }

  // The library's header check on the first bytes of `stream`.
  unpackHeader(stream) {
    const n = Math.min(stream.length, F.RUV_MAX_BLOCK_INPUT_BYTES);
    this.bytes.set(stream.subarray(0, n), this.input);
    return this.x.RuvSpeechHeaderUnpack(this.input, n, this.header);
  }

  // Decodes the block of `length` bytes at `offset`: the library's status,
  // the block status, and a view of the PCM bytes (valid until the next call).
  decodeBlock(stream, offset, length, silenceWanted) {
    const n = Math.min(length, F.RUV_MAX_BLOCK_INPUT_BYTES);
    this.bytes.set(stream.subarray(offset, offset + n), this.input);
    const r = this.results / 4;
    this.words[r] = 0;
    this.words[r + 1] = 0;
    const status = this.x.RuvDecodeBlock(this.handle, this.input, n, this.output, this.results, this.results + 4, silenceWanted ? 1 : 0);
    const outputBytes = status === F.RuvSuccess ? this.words[r] : 0;
    return { status, outputBytes, blockStatus: this.words[r + 1], pcm: this.bytes.subarray(this.output, this.output + outputBytes) };
  }

  close() {
    if (this.handle === undefined) return;
    this.x.RuvDecodeDestroy(this.handle);
    this.x.RuvDecodeUnhook();
    this.handle = undefined;
  }
}

// The low level, for tests and hosts that frame blocks themselves: a decoder
// of the library with rate, bits and coding mode as given.
export async function createLibraryDecoder(options) {
  if (!decoderModule) await ready();
  return new LibraryDecoder(options);
}

// ---------------------------------------------------------------- reading streams

// The three WASI calls through which libc (and libc++) write a message
// before an abort, which ruvfile's and the encoder's modules import: the
// text goes to the console, seeking and closing are refused.
function messageImports(memoryOf) {
  const ENOSYS = 52;
  return {
    wasi_snapshot_preview1: {
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memoryOf().buffer);
        let text = '';
        let total = 0;
        for (let i = 0; i < count; i++) {
          const ptr = view.getUint32(iovs + 8 * i, true);
          const len = view.getUint32(iovs + 8 * i + 4, true);
          text += new TextDecoder().decode(new Uint8Array(memoryOf().buffer, ptr, len));
          total += len;
        }
        console.error(`ruv: ${text}`);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_seek: () => ENOSYS,
      fd_close: () => ENOSYS,
    },
  };
}

// ruvfile's records in wasm32 memory (web/wasm/ruvfile_layout.cpp pins them).
const OPTIONS_BYTES = 32;
const BLOCK_BYTES = 56;
const INFO_BYTES = 384;
const ERROR_BYTES = 224;
const SEEK_BYTES = 32;
const PROBE_BYTES = 72;
const EXTENT_BYTES = 24;
// The longest coded block (RUVFILE_MAX_CODED_BLOCK_BYTES): 255 frames of 198 bits.
const MAX_CODED_BLOCK_BYTES = Math.ceil((F.RUV_BLOCK_HEADER_BITS_COUNTED + F.RUV_MAX_COUNTED_FRAMES * F.RUV_FRAME_BITS_MAX) / 8);
const MAX_BLOCK_PCM_BYTES = F.RUV_MAX_COUNTED_FRAMES * F.RUV_MAX_FRAME_BYTES_22050;

const MODE_SOURCES = {
  [F.RUVFILE_MODE_GIVEN]: 'given',
  [F.RUVFILE_MODE_TAG]: 'the header tag',
  [F.RUVFILE_MODE_PARSE]: 'the only mode that parses the stream',
  [F.RUVFILE_MODE_NO_FRAMES]: 'no frames',
  [F.RUVFILE_MODE_GUESSED]: 'a guess',
};
const PROBLEMS = {
  [F.RUVFILE_PROBLEM_INVALID_BLOCK]: Problem.INVALID_BLOCK,
  [F.RUVFILE_PROBLEM_TRUNCATED_BLOCK]: Problem.TRUNCATED_BLOCK,
  [F.RUVFILE_PROBLEM_TRAILING_DATA]: Problem.TRAILING_DATA,
  [F.RUVFILE_PROBLEM_NO_END]: Problem.NO_END,
};

function checkMode(mode) {
  if (mode !== undefined && mode !== null && ![0, 1, 2].includes(mode)) {
    throw new RuvError('BadOption', `coding mode ${mode}: choose 0, 1 or 2`);
  }
}

// ruvfile, the host stream library, in an instance of its own: its options
// record, the PCM of one block and a few words of results in the instance's
// memory, beside what ruvfile allocates there itself.
class RuvFileInstance {
  constructor({ rate = 8000, bits = 16, mode, enhance = false, keepSilent = false }) {
    checkMode(mode);
    let instance;
    instance = new WebAssembly.Instance(ruvfileModule, messageImports(() => instance.exports.memory));
    const x = instance.exports;
    x._initialize();
    this.x = x;
    this.options = x.malloc(OPTIONS_BYTES);
    x.RuvFileOptionsInit(this.options);
    const o = this.view();
    o.setInt32(this.options, mode ?? -1, true);
    o.setUint32(this.options + 4, rate, true);
    o.setUint32(this.options + 8, bits, true);
    o.setUint32(this.options + 12, (keepSilent ? F.RUVFILE_DECODE_SILENT : 0) | (enhance ? F.RUVFILE_DECODE_ENHANCE : 0), true);
    this.record = x.malloc(Math.max(INFO_BYTES, ERROR_BYTES, SEEK_BYTES, PROBE_BYTES, EXTENT_BYTES));
    this.words = x.malloc(16);
    this.pcm = x.malloc(MAX_BLOCK_PCM_BYTES);
    this.rate = rate;
    this.bits = bits;
  }

  u8() {
    return new Uint8Array(this.x.memory.buffer);
  }

  view() {
    return new DataView(this.x.memory.buffer);
  }

  u64(at) {
    return Number(this.view().getBigUint64(at, true));
  }

  // An RuvFileError record as an RuvError with ruvfile's status name.
  errorAt(at) {
    const v = this.view();
    const nameAt = v.getUint32(at + 16, true);
    const text = (p) => {
      const bytes = this.u8();
      let end = p;
      while (bytes[end] !== 0) end++;
      return new TextDecoder().decode(bytes.subarray(p, end));
    };
    const offset = v.getBigUint64(at + 8, true);
    return new RuvError(nameAt ? text(nameAt) : `status ${v.getInt32(at, true)}`, text(at + 20),
      offset === 0xffffffffffffffffn ? undefined : Number(offset), { decoderStatus: v.getUint32(at + 4, true) });
  }

  lastError() {
    return this.errorAt(this.x.RuvFileLastError(this.file));
  }

  // The open file's handle; a closed one is refused here, since ruvfile
  // given no file answers with an empty record instead of an error.
  opened() {
    if (this.file === undefined) throw new RuvError('Closed', 'the stream is closed: open it again');
    return this.file;
  }

  close() {
    if (this.file === undefined) return;
    this.x.RuvFileClose(this.file);
    this.file = undefined;
  }
}

// A stream opened with ruvfile: the stream is copied into the instance's
// memory and read in place (freed with the file).
class StreamFile extends RuvFileInstance {
  constructor(bytes, options = {}) {
    super(options);
    const x = this.x;
    this.data = x.malloc(Math.max(bytes.length, 1));
    this.u8().set(bytes, this.data);
    this.block = x.malloc(BLOCK_BYTES);
    const status = x.RuvFileOpenMemory(this.data, bytes.length, this.options, this.words, this.record);
    if (status !== F.RUVFILE_OK) throw this.errorAt(this.record);
    this.file = this.view().getUint32(this.words, true);
  }

  // The header, the coding mode and what the block table says as a whole.
  info() {
    this.x.RuvFileInfoGet(this.opened(), this.record);
    const v = this.view();
    const at = this.record;
    const extra = [];
    for (let i = 0; i < 7; i++) extra.push(v.getUint32(at + 8 + 4 * i, true));
    const problem = v.getInt32(at + 288, true);
    return {
      header: { sampleRate: v.getUint32(at, true), version: v.getUint32(at + 4, true), extra },
      codingMode: v.getInt32(at + 36, true),
      modeSource: MODE_SOURCES[v.getInt32(at + 44, true)],
      frames: this.u64(at + 256),
      durationMs: this.u64(at + 264),
      samples: this.u64(at + 272),
      endOfStream: v.getUint32(at + 244, true) !== 0,
      problems: problem === F.RUVFILE_PROBLEM_NONE ? [] : [{ kind: PROBLEMS[problem], offset: this.u64(at + 296), bytes: this.u64(at + 304) }],
      blockCount: this.u64(at + 248),
    };
  }

  blockAt(at) {
    const v = this.view();
    const flags = v.getUint32(at + 52, true);
    return {
      offset: this.u64(at), startMs: this.u64(at + 8), bytes: v.getUint32(at + 24, true), type: v.getUint32(at + 28, true),
      frames: v.getUint32(at + 32, true), durationMs: v.getUint32(at + 36, true),
      samples: [v.getUint32(at + 40, true), v.getUint32(at + 44, true), v.getUint32(at + 48, true)],
      truncated: (flags & F.RUVFILE_BLOCK_TRUNCATED) !== 0, silence: (flags & F.RUVFILE_BLOCK_SILENCE) !== 0,
    };
  }

  // Every block of the table: offset, bytes, type, frames, startMs,
  // durationMs, samples at 8000/11025/22050 Hz, truncated, silence.
  blocks() {
    const count = this.info().blockCount;
    const blocks = [];
    for (let i = 0; i < count; i++) {
      if (this.x.RuvFileBlockGet(this.opened(), BigInt(i), this.block) !== F.RUVFILE_OK) throw this.lastError();
      blocks.push(this.blockAt(this.block));
    }
    return blocks;
  }

  // The next block's PCM bytes (a view, valid until the next call) and its
  // table entry; undefined at the end. Damage throws, after the complete
  // frames before it were returned.
  next() {
    const status = this.x.RuvFileDecodeNext(this.opened(), this.pcm, MAX_BLOCK_PCM_BYTES, this.words, this.block);
    if (status === F.RUVFILE_END) return undefined;
    if (status !== F.RUVFILE_OK) throw this.lastError();
    const written = this.view().getUint32(this.words, true);
    return { pcm: this.u8().subarray(this.pcm, this.pcm + written), block: this.blockAt(this.block) };
  }

  // Moves to the block that holds `ms`: exactly (decoding forward from the
  // start, so that what follows is a full decode's samples) or fast (a new
  // decoder at that block). Returns {block, landedMs, decodedFrames, exact}.
  // A time before the start is the start; one past the end (Infinity
  // included) is the end, where next() returns undefined.
  seek(ms, { exact = true } = {}) {
    if (typeof ms !== 'number' || Number.isNaN(ms)) throw new RuvError('BadOption', `seek to ${String(ms)}: give milliseconds`);
    const how = exact ? F.RUVFILE_SEEK_EXACT : F.RUVFILE_SEEK_FAST;
    // Held to what converts exactly: 2^64 ms and more would wrap to 0.
    const target = BigInt(Math.min(Number.MAX_SAFE_INTEGER, Math.max(0, Math.floor(ms))));
    if (this.x.RuvFileSeek(this.opened(), target, how, this.record) !== F.RUVFILE_OK) throw this.lastError();
    const at = this.record;
    return { block: this.u64(at), landedMs: this.u64(at + 8), decodedFrames: this.u64(at + 16), exact: this.view().getUint32(at + 24, true) !== 0 };
  }
}

// ruvfile's decoder of bare blocks, for a stream that arrives in pieces: it
// tells a stream's header (RuvFileProbe), says where each block ends in the
// stream's coding mode (RuvFileBlockLength) and decodes it (RuvFileDecodeBlock),
// postfilter and all; nothing here knows a frame's length.
class BlockFile extends RuvFileInstance {
  constructor({ rate, bits, enhance, keepSilent }) {
    super({ rate, bits, enhance, keepSilent });
    this.data = this.x.malloc(MAX_CODED_BLOCK_BYTES);
  }

  // Copies the first bytes of `bytes` (at most a block's worth) into the instance.
  put(bytes, most = MAX_CODED_BLOCK_BYTES) {
    const n = Math.min(bytes.length, most);
    this.u8().set(bytes.subarray(0, n), this.data);
    return n;
  }

  // The header at the start of `bytes`: ruvfile's status for it and the tag's mode.
  probeHeader(bytes) {
    this.x.RuvFileProbe(this.data, this.put(bytes, F.RUV_STREAM_HEADER_BYTES), this.record);
    const v = this.view();
    return { headerStatus: v.getInt32(this.record + 4, true), taggedMode: v.getInt32(this.record + 8, true) };
  }

  // Opens the decoder in the stream's coding mode.
  open(mode) {
    this.view().setInt32(this.options, mode, true);
    this.mode = mode;
    if (this.x.RuvFileOpenBlocks(this.options, this.words, this.record) !== F.RUVFILE_OK) throw this.errorAt(this.record);
    this.file = this.view().getUint32(this.words, true);
  }

  // Where the block at the start of `bytes` ends: {type, frames,
  // completeFrames, whole, bytes}, or undefined when no block type starts
  // with its first byte. The block (or as much of it as came) is then in the
  // instance's memory, where decode() reads it.
  extent(bytes) {
    const status = this.x.RuvFileBlockLength(this.data, this.put(bytes), this.mode, this.record);
    if (status === F.RUVFILE_ERR_INVALID_BLOCK) return undefined;
    const v = this.view();
    const at = this.record;
    return {
      type: v.getUint32(at, true), frames: v.getUint32(at + 4, true), completeFrames: v.getUint32(at + 8, true),
      whole: v.getUint32(at + 12, true) !== 0, bytes: v.getUint32(at + 16, true),
    };
  }

  // The PCM of the block of `length` bytes that extent() just found (a view,
  // valid until the next call). A cut block throws RUVFILE_ERR_TRUNCATED_BLOCK
  // with `pcm`: its complete frames, which ruvfile decodes all the same.
  decode(length) {
    const status = this.x.RuvFileDecodeBlock(this.file, this.data, length, this.pcm, MAX_BLOCK_PCM_BYTES, this.words);
    if (status !== F.RUVFILE_OK && status !== F.RUVFILE_ERR_TRUNCATED_BLOCK) throw this.lastError();
    const pcm = this.u8().subarray(this.pcm, this.pcm + this.view().getUint32(this.words, true));
    if (status !== F.RUVFILE_OK) throw Object.assign(this.lastError(), { pcm });
    return pcm;
  }
}

// Opens a stream for reading block by block and seeking (the host stream
// library): {info(), blocks(), next(), seek(ms, {exact}), close()}. PCM
// comes at `rate` and `bits` as the library writes it; no postfilter here.
// After close() the others throw RuvError 'Closed'; close() may repeat.
export async function openStream(data, { rate = 8000, bits = 16, mode, keepSilent = false } = {}) {
  return openStreamFile(data, { rate, bits, mode, keepSilent });
}

// What a stream holds, without decoding it: the header's fields, the coding
// mode and how it was found, every block (offset, bytes, type, frames,
// startMs, durationMs, samples at each rate), the duration, and the
// problems. A damaged stream is described up to its damage, not refused.
export async function info(data, { mode } = {}) {
  const file = await openStream(data, { mode });
  try {
    const { blockCount, samples, ...summary } = file.info();
    return { ...summary, samples8000: samples, blocks: file.blocks() };
  } finally {
    file.close();
  }
}

function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  throw new RuvError('BadOption', 'expected a Uint8Array, ArrayBuffer or typed array of stream bytes');
}

// Collects PCM bytes from block after block into one array.
class PcmCollector {
  constructor(capacity) {
    this.data = new Uint8Array(Math.max(capacity, 1024));
    this.length = 0;
  }
  // Makes room for `bytes` in all, so that adding does not copy.
  reserve(bytes) {
    if (bytes > this.data.length) {
      const grown = new Uint8Array(bytes);
      grown.set(this.data.subarray(0, this.length));
      this.data = grown;
    }
  }
  add(bytes) {
    if (this.length + bytes.length > this.data.length) {
      const grown = new Uint8Array(Math.max(this.data.length * 2, this.length + bytes.length));
      grown.set(this.data.subarray(0, this.length));
      this.data = grown;
    }
    this.data.set(bytes, this.length);
    this.length += bytes.length;
  }
  take(bits) {
    const bytes = this.data.slice(0, this.length);
    this.length = 0;
    return bits === 8 ? bytes : new Int16Array(bytes.buffer, 0, bytes.length >> 1);
  }
}

function checkOutput(rate, bits) {
  if (!RATE_OPTIONS.has(rate)) throw new RuvError('BadOption', `output rate ${rate} Hz: choose 8000, 11025 or 22050`);
  if (bits !== 16 && bits !== 8) throw new RuvError('BadOption', `sample width ${bits}: choose 16 or 8 bits`);
}

// Opens a stream for openStream, decode and decodeChunks; with enhance,
// ruvfile runs the postfilter on the 8000 Hz speech and converts its output
// (silence stays silence).
async function openStreamFile(data, options) {
  checkOutput(options.rate, options.bits);
  if (!ruvfileModule) await ready();
  return new StreamFile(toBytes(data), options);
}

// Decodes a whole stream: 16-bit samples (Int16Array) or 8-bit unsigned
// (Uint8Array, 128 = silence) at 8000, 11025 or 22050 Hz, as the library
// writes them; with enhance, through the listener's postfilter (as ruv
// decode --enhance). Silent blocks become digital silence unless keepSilent.
// On damage it throws RuvError with `partial`: what decoded before it.
export async function decode(data, { rate = 8000, bits = 16, mode, enhance = false, keepSilent = false } = {}) {
  const out = new PcmCollector(0);
  const file = await openStreamFile(data, { rate, bits, mode, enhance, keepSilent });
  try {
    const summary = file.info();
    out.reserve(summary.durationMs * MAX_FRAME_BYTES.get(rate) / F.RUV_FRAME_MS);
    const blocks = [];
    const result = () => ({
      pcm: out.take(bits), sampleRate: rate, bits, blocks, codingMode: summary.codingMode,
      modeSource: summary.modeSource, header: summary.header,
    });
    try {
      for (let piece = file.next(); piece; piece = file.next()) {
        out.add(piece.pcm);
        blocks.push(piece.block);
      }
    } catch (e) {
      throw Object.assign(e, { partial: result() });
    }
    return result();
  } finally {
    file.close();
  }
}

// Decodes a stream in pieces of about `chunkMs` of speech, for long files:
// yields {pcm, startMs, durationMs, done} after each piece, so that a Worker
// can post them on as they come. Damage throws RuvError after the last
// piece, which holds everything before it.
export async function* decodeChunks(data, { rate = 8000, bits = 16, mode, enhance = false, keepSilent = false, chunkMs = 10000 } = {}) {
  const out = new PcmCollector(Math.ceil(chunkMs / F.RUV_FRAME_MS) * MAX_FRAME_BYTES.get(rate) + MAX_BLOCK_PCM_BYTES);
  const file = await openStreamFile(data, { rate, bits, mode, enhance, keepSilent });
  try {
    let startMs = 0;
    let endMs = 0;
    let failure;
    for (;;) {
      let piece;
      try {
        piece = file.next();
      } catch (e) {
        failure = e;
      }
      if (piece) {
        out.add(piece.pcm);
        endMs = piece.block.startMs + piece.block.durationMs;
      }
      if (!piece || endMs - startMs >= chunkMs) {
        yield { pcm: out.take(bits), startMs, durationMs: endMs - startMs, done: !piece };
        startMs = endMs;
      }
      if (failure) throw failure;
      if (!piece) return;
    }
  } finally {
    file.close();
  }
}

// ruvfile's names for the faults of a stream's header.
const HEADER_ERRORS = {
  [F.RUVFILE_ERR_SHORT_HEADER]: ['RUVFILE_ERR_SHORT_HEADER', 'the data ends inside the 19-byte stream header'],
  [F.RUVFILE_ERR_NOT_A_STREAM]: ['RUVFILE_ERR_NOT_A_STREAM', 'not a ruv stream: the first byte is not 0xF8', 0],
  [F.RUVFILE_ERR_BLOCK_NOT_STREAM]: ['RUVFILE_ERR_BLOCK_NOT_STREAM', 'not a ruv stream: a bare block, without the stream header', 0],
  [F.RUVFILE_ERR_BAD_RATE]: ['RUVFILE_ERR_BAD_RATE', 'the stream header gives a sample rate other than 8000 Hz', 1],
  [F.RUVFILE_ERR_BAD_VERSION]: ['RUVFILE_ERR_BAD_VERSION', 'the stream header gives a version other than 1', 3],
};

// Decodes a stream as it arrives (a network, a recorder): push() the bytes
// in pieces of any size and get the PCM of every block they complete; end()
// says the input is over. The coding mode must be given or tagged in the
// header: finding it by parsing needs the whole stream (decode does that).
// ruvfile frames and decodes the blocks (as bare blocks, one at a time).
// Damage throws RuvError with `partial`: {pcm, blocks} that the call decoded
// before it (at a cut block, its complete frames too), so that the pieces
// join to what decode gives however the bytes were split.
export class StreamDecoder {
  constructor({ rate = 8000, bits = 16, mode, enhance = false, keepSilent = false } = {}) {
    checkOutput(rate, bits);
    checkMode(mode);
    this.options = { rate, bits, mode, enhance, keepSilent };
    this.pending = new Uint8Array(0);
    this.consumed = 0; // stream bytes before `pending`
    this.blocks = undefined;
    this.ended = false;
  }

  // Loads the module; push and end may then be called synchronously.
  static async create(options) {
    if (!ruvfileModule) await ready();
    return new StreamDecoder(options);
  }

  // Takes more bytes; returns {pcm, blocks} for the blocks now complete.
  push(data) {
    if (!ruvfileModule) throw new RuvError('NotReady', 'call await ready() or StreamDecoder.create() first');
    if (this.ended) return { pcm: this.emptyPcm(), blocks: [] };
    const more = toBytes(data);
    const joined = new Uint8Array(this.pending.length + more.length);
    joined.set(this.pending);
    joined.set(more, this.pending.length);
    this.pending = joined;
    return this.drain(false);
  }

  // The input is over: decodes what is left, or throws on a cut block.
  // Once the stream has ended, end() (like push()) returns nothing more.
  end() {
    if (this.ended) return { pcm: this.emptyPcm(), blocks: [] };
    try {
      return this.drain(true);
    } finally {
      this.ended = true;
      this.close();
    }
  }

  emptyPcm() {
    return this.options.bits === 8 ? new Uint8Array(0) : new Int16Array(0);
  }

  start() {
    const blocks = new BlockFile(this.options);
    const { headerStatus, taggedMode } = blocks.probeHeader(this.pending);
    if (headerStatus !== F.RUVFILE_OK) {
      const [status, text, offset] = HEADER_ERRORS[headerStatus] ?? HEADER_ERRORS[F.RUVFILE_ERR_NOT_A_STREAM];
      throw new RuvError(status, text, offset ?? this.pending.length);
    }
    let mode = this.options.mode;
    if (mode === undefined || mode === null) mode = taggedMode >= 0 ? taggedMode : undefined;
    if (mode === undefined) {
      throw new RuvError('RUVFILE_ERR_MODE_UNKNOWN', 'the stream carries no coding-mode tag: give the mode', 5);
    }
    blocks.open(mode);
    this.blocks = blocks;
    this.out = new PcmCollector(0);
    this.pending = this.pending.subarray(F.RUV_STREAM_HEADER_BYTES);
    this.consumed = F.RUV_STREAM_HEADER_BYTES;
  }

  drain(final) {
    const blocks = [];
    if (!this.blocks) {
      // Data that does not start with the lead byte is refused at once, as
      // decode refuses it; a header that has begun waits to be whole.
      if (this.pending.length === 0) {
        if (final) throw new RuvError('RUVFILE_ERR_NOT_A_STREAM', 'the data is empty', 0);
        return { pcm: this.emptyPcm(), blocks };
      }
      if (this.pending.length < F.RUV_STREAM_HEADER_BYTES && this.pending[0] === F.RUV_STREAM_LEAD_BYTE) {
        if (final) throw new RuvError(...HEADER_ERRORS[F.RUVFILE_ERR_SHORT_HEADER], this.pending.length);
        return { pcm: this.emptyPcm(), blocks };
      }
      this.start();
    }
    // Offsets in `pending` start at 0; `consumed` makes them the stream's.
    const fail = (error) => {
      this.ended = true;
      return Object.assign(error, { partial: { pcm: this.out.take(this.options.bits), blocks } });
    };
    while (this.pending.length > 0 && !this.ended) {
      const block = this.blocks.extent(this.pending);
      if (block === undefined) {
        throw fail(new RuvError('RUVFILE_ERR_INVALID_BLOCK', `invalid block: byte 0x${this.pending[0].toString(16).padStart(2, '0')} starts no block type`, this.consumed));
      }
      if (!block.whole) {
        if (!final) break;
        // The stream ends inside this block: its complete frames still play.
        try {
          this.blocks.decode(block.bytes);
        } catch (e) {
          if (!e.pcm) throw fail(e);
          this.out.add(e.pcm);
        }
        blocks.push({ offset: this.consumed, type: block.type, frames: block.completeFrames, bytes: block.bytes, truncated: true });
        throw fail(new RuvError('RUVFILE_ERR_TRUNCATED_BLOCK', `truncated: the stream ends inside a block that announces ${block.frames} frames`, this.consumed));
      }
      this.out.add(this.blocks.decode(block.bytes));
      blocks.push({ offset: this.consumed, type: block.type, frames: block.frames, bytes: block.bytes, truncated: false });
      this.pending = this.pending.subarray(block.bytes);
      this.consumed += block.bytes;
      if (block.type === F.RUV_BLOCK_TYPE_END) this.ended = true;
    }
    return { pcm: this.out.take(this.options.bits), blocks };
  }

  close() {
    this.blocks?.close();
    this.blocks = undefined;
  }
}

// ---------------------------------------------------------------- encoding

// Speech at `rate` to 8000 Hz by the browser's own resampler
// (OfflineAudioContext, in pages only; not in Workers or Node). The ruv tool
// uses libsoxr instead, so the samples, and the stream, differ from its
// output for such input.
export async function resampleTo8000(samples, rate) {
  if (typeof OfflineAudioContext === 'undefined') {
    throw new RuvError('RateUnsupported', `speech at ${rate} Hz: this host has no resampler; give 8000 Hz speech (ruv encode converts any rate)`);
  }
  const length = Math.ceil((samples.length * F.RUV_CODED_SAMPLE_RATE) / rate);
  const context = new OfflineAudioContext(1, Math.max(length, 1), F.RUV_CODED_SAMPLE_RATE);
  const buffer = context.createBuffer(1, Math.max(samples.length, 1), rate);
  buffer.copyToChannel(samples, 0);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.start();
  const rendered = await context.startRendering();
  return rendered.getChannelData(0).slice(0, length);
}

// Codes mono speech (full scale +-1.0) into a stream: coding mode 0, 1 or
// 2; for mode 2 a quality 0..10 or a target bit rate; vad writes quiet
// stretches as silent blocks; complexity 0 (fastest) to 10 (the best
// listening quality, the default). At 8000 Hz the bytes equal `ruv encode`'s
// for the same 16-bit samples and settings. Other rates are converted first
// where the host has a resampler (pages: OfflineAudioContext), else refused.
export async function encode(samples, sampleRate,
  { mode = 1, quality = 5, bitrate = 0, vad = false, complexity = 10 } = {}) {
  if (!(samples instanceof Float32Array)) throw new RuvError('BadOption', 'expected the speech as a Float32Array');
  // The module takes whole numbers: a call into it would quietly make 'x'
  // or null 0 and 1.5 1, so anything else is refused here (the encoder
  // checks the ranges and says why).
  for (const [name, value] of [['coding mode', mode], ['quality', quality], ['complexity', complexity]]) {
    if (!Number.isInteger(value)) throw new RuvError('BadOption', `${name} ${String(value)}: give a whole number`);
  }
  if (!encoderModule) await ready();
  const speech = sampleRate === F.RUV_CODED_SAMPLE_RATE ? samples : await resampleTo8000(samples, sampleRate);
  let instance;
  instance = new WebAssembly.Instance(encoderModule, messageImports(() => instance.exports.memory));
  const x = instance.exports;
  x._initialize();
  const encoder = x.RuvWasmEncoderCreate(mode, quality, bitrate, vad ? 1 : 0, complexity);
  if (encoder === 0) {
    const at = x.RuvWasmLastError();
    const bytes = new Uint8Array(x.memory.buffer, at);
    throw new RuvError('BadOption', new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0))));
  }
  const parts = [];
  const take = (count) => {
    parts.push(new Uint8Array(x.memory.buffer, x.RuvWasmEncoderBytes(encoder), count).slice());
    x.RuvWasmEncoderTake(encoder);
  };
  // Speech goes in pieces of a few seconds, so that memory stays small.
  const piece = 8 * F.RUV_FRAME_SAMPLES * 16;
  const buffer = x.RuvWasmAlloc(piece * 4);
  for (let at = 0; at < speech.length; at += piece) {
    const part = speech.subarray(at, Math.min(at + piece, speech.length));
    new Float32Array(x.memory.buffer, buffer, part.length).set(part);
    take(x.RuvWasmEncoderWrite(encoder, buffer, part.length));
  }
  take(x.RuvWasmEncoderFinish(encoder));
  x.RuvWasmFree(buffer);
  x.RuvWasmEncoderDestroy(encoder);
  const total = parts.reduce((n, p) => n + p.length, 0);
  const stream = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    stream.set(p, at);
    at += p.length;
  }
  return stream;
}
