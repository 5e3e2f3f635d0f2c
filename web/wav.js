// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// WAV files in pages and Workers, which have no libsndfile: reading PCM and
// float WAV into mono floats at the file's own rate (a browser's
// decodeAudioData would resample to the output device's rate), and writing
// decoded PCM in the layout `ruv decode` writes (a 44-byte header; 8-bit
// data padded to an even length, the pad counted in the RIFF size).

export class WavError extends Error {
  constructor(message, offset) {
    super(offset === undefined ? message : `${message} (byte ${offset})`);
    this.name = 'WavError';
    this.offset = offset;
  }
}

const FORMAT_PCM = 1;
const FORMAT_FLOAT = 3;
const FORMAT_EXTENSIBLE = 0xfffe;

const fourcc = (view, at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

// {sampleRate, channels, bits, samples: Float32Array (channels averaged, full scale 1.0)}
export function readWav(data) {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 12 || fourcc(view, 0) !== 'RIFF' || fourcc(view, 8) !== 'WAVE') {
    throw new WavError('not a WAV file: no RIFF/WAVE header', 0);
  }
  let format;
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = fourcc(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > bytes.length) throw new WavError('WAV format chunk too short', at);
      let code = view.getUint16(body, true);
      if (code === FORMAT_EXTENSIBLE && size >= 26) code = view.getUint16(body + 24, true);
      format = { code, channels: view.getUint16(body + 2, true), sampleRate: view.getUint32(body + 4, true), bits: view.getUint16(body + 14, true) };
    } else if (id === 'data') {
      if (!format) throw new WavError('WAV data before its format chunk', at);
      const length = Math.min(size, bytes.length - body);
      return { ...format, samples: mixToMono(bytes.subarray(body, body + length), format, body) };
    }
    // A chunk that runs past the data hides whatever came after it.
    if (body + size > bytes.length) throw new WavError(`WAV file ends inside its '${id}' chunk, before any data chunk`, at);
    at = body + size + (size & 1);
  }
  throw new WavError('WAV file without a data chunk', at);
}

function mixToMono(data, { code, channels, bits, sampleRate }, offset) {
  const width = bits / 8;
  const supported = (code === FORMAT_PCM && [8, 16, 24, 32].includes(bits)) || (code === FORMAT_FLOAT && bits === 32);
  if (!supported || channels < 1 || sampleRate < 1) {
    throw new WavError(`WAV format ${code} with ${bits}-bit samples, ${channels} channels at ${sampleRate} Hz is not read here: use PCM or 32-bit float`, offset);
  }
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const frames = Math.floor(data.length / (width * channels));
  const out = new Float32Array(frames);
  const sample = {
    8: (p) => (view.getUint8(p) - 128) / 128,
    16: (p) => view.getInt16(p, true) / 32768,
    24: (p) => ((view.getUint8(p) | (view.getUint8(p + 1) << 8) | (view.getInt8(p + 2) << 16))) / 8388608,
    32: code === FORMAT_FLOAT ? (p) => view.getFloat32(p, true) : (p) => view.getInt32(p, true) / 2147483648,
  }[bits];
  for (let i = 0, p = 0; i < frames; i++) {
    let sum = 0;
    for (let c = 0; c < channels; c++, p += width) sum += sample(p);
    out[i] = channels === 1 ? sum : sum / channels;
  }
  return out;
}

// A WAV file of decoded PCM: Int16Array (16-bit) or Uint8Array (8-bit unsigned).
export function writeWav(pcm, sampleRate) {
  const bits = pcm instanceof Uint8Array ? 8 : 16;
  const dataBytes = pcm.byteLength;
  const pad = dataBytes & 1;
  const out = new Uint8Array(44 + dataBytes + pad);
  const view = new DataView(out.buffer);
  const text = (at, s) => [...s].forEach((ch, i) => view.setUint8(at + i, ch.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes + pad, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, FORMAT_PCM, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, (sampleRate * bits) / 8, true);
  view.setUint16(32, bits / 8, true);
  view.setUint16(34, bits, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  out.set(new Uint8Array(pcm.buffer, pcm.byteOffset, dataBytes), 44);
  return out;
}
