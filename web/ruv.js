// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruv in JavaScript: the decoder library, the listener's postfilter and the
// encoder as WebAssembly modules, for Node, browsers and Workers alike.
//
//   decode(bytes, {rate, bits, mode, enhance, keepSilent}) -> {pcm, sampleRate, blocks, ...}
//   new StreamDecoder({rate, bits, mode}): push(bytes) / end() -> PCM as blocks complete
//   info(bytes, {mode}) -> header fields, coding mode, block table, duration, problems
//   encode(Float32Array, sampleRate, {mode, quality, bitrate, vad}) -> stream bytes
//
// Every function is async only because the modules load on first use
// (ready() loads them ahead). Failures throw RuvError, which carries the
// status name (the decoder library's, such as "RuvErrBadBlock", or the
// stream reader's, such as "TruncatedBlock") and the byte offset in the
// stream it concerns.
//
// The decoder module imports nothing and exports only the library's eight
// functions and its memory. Each decoder here is an instance of its own, so
// the workspace, the block and the PCM live in memory that this host owns
// and lays out itself: the library allocates nothing.
import * as F from './ruv_format.js';
import { Problem, compactSilence, detectMode, losesSpeech, readBlockAt, readHeader, readLayout, taggedMode } from './stream_layout.js';

export { Problem } from './stream_layout.js';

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
let postfilterModule;
let encoderModule;

// Loads and compiles the modules; the other functions call it themselves.
export async function ready() {
  [decoderModule, postfilterModule, encoderModule] = await Promise.all(
    ['ruv_decoder.wasm', 'ruv_postfilter.wasm', 'ruv_encoder.wasm'].map(compileModule));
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
    const rateOption = RATE_OPTIONS.get(rate);
    if (rateOption === undefined) throw new RuvError('BadOption', `output rate ${rate} Hz: choose 8000, 11025 or 22050`);
    if (bits !== 16 && bits !== 8) throw new RuvError('BadOption', `sample width ${bits}: choose 16 or 8 bits`);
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

  // RuvDBlockQuery on the block at `offset` (it reads one or two bytes).
  query(stream, offset) {
    this.bytes[this.input] = stream[offset];
    this.bytes[this.input + 1] = offset + 1 < stream.length ? stream[offset + 1] : 0;
    this.x.RuvDBlockQuery(this.input, this.results, this.results + 4);
    return { type: this.words[this.results / 4], durationMs: this.words[this.results / 4 + 1] };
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

// A block query that needs no decoder state, on a decoder of its own.
let queryDecoder;
function blockQuery() {
  if (!queryDecoder) queryDecoder = new LibraryDecoder();
  return (stream, offset) => queryDecoder.query(stream, offset);
}

const HEADER_ERRORS = {
  short: ['RuvErrBadHeader', 'not a ruv stream: shorter than its 19-byte header'],
  lead: ['RuvErrBadHeader', 'not a ruv stream: the first byte is not 0xF8'],
  rate: ['RuvErrBadHeader', 'the stream header gives a sample rate other than 8000 Hz'],
  version: ['RuvErrBadVersion', 'the stream header gives a version other than 1'],
};

const MODE_SOURCES = { given: 'given', tag: 'the header tag', parse: 'the only mode that parses the stream', 'no-frames': 'no frames' };

function problemError(problem, layout) {
  const at = problem.offset;
  switch (problem.kind) {
    case Problem.INVALID_BLOCK:
      return new RuvError('RuvErrBadBlock', `invalid block: byte 0x${problem.code.toString(16).padStart(2, '0')} starts no block type; ${problem.bytes} bytes cannot be read`, at, { problem });
    case Problem.TRUNCATED_BLOCK:
      return new RuvError('TruncatedBlock', `truncated: the stream ends inside a block that announces ${problem.code} frames (${problem.bytes} bytes present)`, at, { problem });
    default:
      return new RuvError('StreamProblem', `${problem.kind} after ${layout.blocks.length} blocks`, at, { problem });
  }
}

// Reads the header, settles the coding mode and finds every block.
function readStream(bytes, mode) {
  const query = blockQuery();
  const header = readHeader(bytes);
  if (!header.ok) {
    const [status, text] = HEADER_ERRORS[header.reason];
    throw new RuvError(status, text, header.offset);
  }
  if (mode !== undefined && mode !== null && ![0, 1, 2].includes(mode)) {
    throw new RuvError('BadOption', `coding mode ${mode}: choose 0, 1 or 2`);
  }
  const detection = detectMode(bytes, mode, query);
  if (detection.mode === undefined) {
    const fitting = detection.trials.filter((t) => t.clean).map((t) => t.mode);
    throw new RuvError('ModeUndecided', fitting.length > 1
      ? `the coding mode is ambiguous: modes ${fitting.join(' and ')} both read the stream; give one`
      : 'no coding mode reads the stream to its end; give one', undefined, { detection });
  }
  const layout = readLayout(bytes, detection.mode, query);
  return { header, detection, layout };
}

// What a stream holds, without decoding it: the header's fields, the coding
// mode and how it was found, every block (offset, bytes, type, frames,
// startMs, durationMs), the duration, the samples at 8000 Hz, and the
// problems. A damaged stream is described up to its damage, not refused.
export async function info(bytes, { mode } = {}) {
  if (!decoderModule) await ready();
  const { header, detection, layout } = readStream(toBytes(bytes), mode);
  const frames = layout.blocks.reduce((n, b) => n + b.frames, 0);
  return {
    header: { sampleRate: header.sampleRate, version: header.version, extra: header.extra },
    codingMode: detection.mode,
    modeSource: MODE_SOURCES[detection.source],
    blocks: layout.blocks,
    frames,
    durationMs: frames * F.RUV_FRAME_MS,
    samples8000: frames * F.RUV_FRAME_SAMPLES,
    endOfStream: layout.endOfStream,
    problems: layout.problem ? [layout.problem] : [],
  };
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

// The listener's postfilter in an instance of its own: 8000 Hz frames in,
// postfiltered frames out at the output rate and width.
class Postfilter {
  constructor(rate, bits) {
    const x = new WebAssembly.Instance(postfilterModule, {}).exports;
    x._initialize();
    const config = align(x.__heap_base.value, 16);
    const workspace = config + 16;
    const words = () => new Uint32Array(x.memory.buffer);
    words()[config / 4] = RATE_OPTIONS.get(rate);
    words()[config / 4 + 1] = bits === 8 ? 1 : 0;
    const size = x.RuvPostfilterWorkSpaceNeeded(config);
    this.frame = align(workspace + size, 16);
    this.output = this.frame + 2 * F.RUV_FRAME_SAMPLES;
    const end = this.output + F.RUV_MAX_FRAME_BYTES_22050;
    if (end > x.memory.buffer.byteLength) x.memory.grow(Math.ceil((end - x.memory.buffer.byteLength) / PAGE));
    this.handle = x.RuvPostfilterCreate(workspace, config);
    this.x = x;
    this.bytes = new Uint8Array(x.memory.buffer);
  }

  // Postfilters the whole frames of 16-bit 8000 Hz PCM bytes into `out`.
  run(pcm, out) {
    const frameBytes = 2 * F.RUV_FRAME_SAMPLES;
    for (let at = 0; at + frameBytes <= pcm.length; at += frameBytes) {
      this.bytes.set(pcm.subarray(at, at + frameBytes), this.frame);
      const written = this.x.RuvPostfilterFrameOutput(this.handle, this.frame, this.output);
      out.add(this.bytes.subarray(this.output, this.output + written));
    }
  }
}

// Where decoded blocks go: straight to `out` as the library writes them, or
// with `enhance` from an 8000 Hz 16-bit decoder through the postfilter to the
// output rate and width. Silence stays digital silence and leaves the
// postfilter's state alone, as it leaves the decoder's.
function blockOutput({ rate, bits, enhance }, out) {
  if (!enhance) return { decoderOptions: { rate, bits }, add: (r) => out.add(r.pcm) };
  const postfilter = new Postfilter(rate, bits);
  return {
    decoderOptions: { rate: 8000, bits: 16 },
    add(r) {
      if (r.blockStatus !== F.RUV_BLOCK_SILENCE) return postfilter.run(r.pcm, out);
      const samples = ((r.outputBytes / 2) * rate) / F.RUV_CODED_SAMPLE_RATE;
      out.add(bits === 8 ? new Uint8Array(samples).fill(128) : new Uint8Array(2 * samples));
    },
  };
}

// Decodes the blocks `from` to `to` (exclusive) of a read stream with
// `decoder`, handing each result to `output`.
function decodeBlocks(decoder, bytes, blocks, from, to, silenceWanted, output) {
  for (let i = from; i < to; i++) {
    const b = blocks[i];
    // A silent block without frames has nothing to decode: it is silence.
    const r = decoder.decodeBlock(bytes, b.offset, b.bytes, silenceWanted || b.framesCarried === false);
    decoder.check(r.status, `block ${i}: RuvDecodeBlock`, b.offset);
    output.add(r);
  }
}

function checkOutput(rate, bits) {
  if (!RATE_OPTIONS.has(rate)) throw new RuvError('BadOption', `output rate ${rate} Hz: choose 8000, 11025 or 22050`);
  if (bits !== 16 && bits !== 8) throw new RuvError('BadOption', `sample width ${bits}: choose 16 or 8 bits`);
}

// Decodes a whole stream: 16-bit samples (Int16Array) or 8-bit unsigned
// (Uint8Array, 128 = silence) at 8000, 11025 or 22050 Hz, as the library
// writes them; with enhance, through the listener's postfilter (as ruv
// decode --enhance). Silent blocks become digital silence unless keepSilent.
// On damage it throws RuvError with `partial`: what decoded before it.
export async function decode(data, { rate = 8000, bits = 16, mode, enhance = false, keepSilent = false } = {}) {
  checkOutput(rate, bits);
  if (!decoderModule) await ready();
  const bytes = toBytes(data);
  const { header, detection, layout } = readStream(bytes, mode);
  const frames = layout.blocks.reduce((n, b) => n + b.frames, 0);
  const out = new PcmCollector(frames * MAX_FRAME_BYTES.get(rate));
  const output = blockOutput({ rate, bits, enhance }, out);
  const decoder = new LibraryDecoder({ ...output.decoderOptions, mode: detection.mode });
  try {
    decodeBlocks(decoder, bytes, layout.blocks, 0, layout.blocks.length, !keepSilent, output);
    const result = {
      pcm: out.take(bits), sampleRate: rate, bits, blocks: layout.blocks, codingMode: detection.mode,
      modeSource: MODE_SOURCES[detection.source], header,
    };
    if (layout.problem && losesSpeech(layout.problem.kind)) {
      throw Object.assign(problemError(layout.problem, layout), { partial: result });
    }
    return result;
  } finally {
    decoder.close();
  }
}

// Decodes a stream in pieces of about `chunkMs` of speech, for long files:
// yields {pcm, startMs, durationMs, done} after each piece, so that a Worker
// can post them on as they come. Damage throws RuvError after the last good
// piece.
export async function* decodeChunks(data, { rate = 8000, bits = 16, mode, enhance = false, keepSilent = false, chunkMs = 10000 } = {}) {
  checkOutput(rate, bits);
  if (!decoderModule) await ready();
  const bytes = toBytes(data);
  const { layout, detection } = readStream(bytes, mode);
  const out = new PcmCollector(Math.ceil(chunkMs / F.RUV_FRAME_MS) * MAX_FRAME_BYTES.get(rate) + F.RUV_MAX_COUNTED_FRAMES * MAX_FRAME_BYTES.get(rate));
  const output = blockOutput({ rate, bits, enhance }, out);
  const decoder = new LibraryDecoder({ ...output.decoderOptions, mode: detection.mode });
  try {
    const blocks = layout.blocks;
    for (let i = 0; i < blocks.length;) {
      const startMs = blocks[i].startMs;
      let j = i;
      while (j < blocks.length && blocks[j].startMs - startMs < chunkMs) j++;
      if (j === i) j = i + 1;
      decodeBlocks(decoder, bytes, blocks, i, j, !keepSilent, output);
      const endMs = blocks[j - 1].startMs + blocks[j - 1].durationMs;
      i = j;
      yield { pcm: out.take(bits), startMs, durationMs: endMs - startMs, done: i === blocks.length };
    }
    if (layout.problem && losesSpeech(layout.problem.kind)) throw problemError(layout.problem, layout);
  } finally {
    decoder.close();
  }
}

// Decodes a stream as it arrives (a network, a recorder): push() the bytes
// in pieces of any size and get the PCM of every block they complete; end()
// says the input is over. The coding mode must be given or tagged in the
// header: finding it by parsing needs the whole stream (decode does that).
export class StreamDecoder {
  constructor({ rate = 8000, bits = 16, mode, enhance = false, keepSilent = false } = {}) {
    checkOutput(rate, bits);
    this.options = { rate, bits, mode, enhance, keepSilent };
    this.pending = new Uint8Array(0);
    this.consumed = 0; // stream bytes before `pending`
    this.decoder = undefined;
    this.ended = false;
  }

  // Loads the module; push and end may then be called synchronously.
  static async create(options) {
    if (!decoderModule) await ready();
    return new StreamDecoder(options);
  }

  // Takes more bytes; returns {pcm, blocks} for the blocks now complete.
  push(data) {
    if (!decoderModule) throw new RuvError('NotReady', 'call await ready() or StreamDecoder.create() first');
    if (this.ended) return { pcm: this.emptyPcm(), blocks: [] };
    const more = toBytes(data);
    const joined = new Uint8Array(this.pending.length + more.length);
    joined.set(this.pending);
    joined.set(more, this.pending.length);
    this.pending = joined;
    return this.drain(false);
  }

  // The input is over: decodes what is left, or throws on a cut block.
  end() {
    const result = this.drain(true);
    this.ended = true;
    this.close();
    return result;
  }

  emptyPcm() {
    return this.options.bits === 8 ? new Uint8Array(0) : new Int16Array(0);
  }

  start() {
    const header = readHeader(this.pending);
    if (!header.ok) {
      const [status, text] = HEADER_ERRORS[header.reason];
      throw new RuvError(status, text, header.offset);
    }
    let mode = this.options.mode;
    if (mode === undefined || mode === null) mode = taggedMode(header.extra);
    if (mode === undefined) {
      throw new RuvError('ModeUndecided', 'the stream carries no coding-mode tag: give the mode', 5);
    }
    this.out = new PcmCollector(0);
    this.output = blockOutput(this.options, this.out);
    this.decoder = new LibraryDecoder({ ...this.output.decoderOptions, mode });
    this.mode = mode;
    this.compact = compactSilence(header.extra);
    this.pending = this.pending.subarray(F.RUV_STREAM_HEADER_BYTES);
    this.consumed = F.RUV_STREAM_HEADER_BYTES;
  }

  drain(final) {
    const blocks = [];
    if (!this.decoder) {
      if (this.pending.length < F.RUV_STREAM_HEADER_BYTES) {
        if (final) throw new RuvError('RuvErrBadHeader', 'not a ruv stream: shorter than its 19-byte header', this.pending.length);
        return { pcm: this.emptyPcm(), blocks };
      }
      this.start();
    }
    // Offsets in `pending` start at 0; `consumed` makes them the stream's.
    while (this.pending.length > 0 && !this.ended) {
      const block = readBlockAt(this.pending, 0, this.mode, blockQuery(), this.compact);
      if (block.type === F.RUV_BLOCK_TYPE_INVALID && !block.truncated) {
        this.ended = true;
        throw new RuvError('RuvErrBadBlock', `invalid block: byte 0x${this.pending[0].toString(16).padStart(2, '0')} starts no block type`, this.consumed);
      }
      if (block.truncated) {
        if (final) throw new RuvError('TruncatedBlock', `truncated: the stream ends inside a block that announces ${block.frames} frames`, this.consumed);
        break;
      }
      const r = this.decoder.decodeBlock(this.pending, 0, block.bytes, !this.options.keepSilent || !block.framesCarried);
      this.decoder.check(r.status, 'RuvDecodeBlock', this.consumed);
      this.output.add(r);
      blocks.push({ ...block, offset: this.consumed });
      this.pending = this.pending.subarray(block.bytes);
      this.consumed += block.bytes;
      if (block.type === F.RUV_BLOCK_TYPE_END) this.ended = true;
    }
    return { pcm: this.out.take(this.options.bits), blocks };
  }

  close() {
    this.decoder?.close();
    this.decoder = undefined;
  }
}

// ---------------------------------------------------------------- encoding

// The three WASI calls through which libc++ prints its message before an
// abort: the text goes to the console, seeking and closing are refused.
function encoderImports(memoryOf) {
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
        console.error(`ruv encoder: ${text}`);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_seek: () => ENOSYS,
      fd_close: () => ENOSYS,
    },
  };
}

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
// stretches as silent blocks. At 8000 Hz the bytes equal `ruv encode`'s for
// the same 16-bit samples. Other rates are converted first where the host
// has a resampler (pages: OfflineAudioContext), else refused.
export async function encode(samples, sampleRate, { mode = 1, quality = 5, bitrate = 0, vad = false } = {}) {
  if (!(samples instanceof Float32Array)) throw new RuvError('BadOption', 'expected the speech as a Float32Array');
  if (!encoderModule) await ready();
  const speech = sampleRate === F.RUV_CODED_SAMPLE_RATE ? samples : await resampleTo8000(samples, sampleRate);
  let instance;
  instance = new WebAssembly.Instance(encoderModule, encoderImports(() => instance.exports.memory));
  const x = instance.exports;
  x._initialize();
  const encoder = x.RuvWasmEncoderCreate(mode, quality, bitrate, vad ? 1 : 0);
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
