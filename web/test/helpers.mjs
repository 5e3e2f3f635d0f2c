// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Where the tests find things: the staged site (RUV_WEB_SITE, the modules
// and ruv.js as built), the source tree (RUV_SOURCE_DIR) and the native ruv
// tool (RUV_NATIVE_TOOL), which gives the reference bytes.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = resolve(process.env.RUV_SOURCE_DIR ?? join(here, '..', '..'));
export const siteDir = resolve(process.env.RUV_WEB_SITE ?? join(sourceDir, 'build-wasm', 'site'));
export const nativeTool = resolve(process.env.RUV_NATIVE_TOOL ?? join(sourceDir, 'build', 'tools', 'ruv'));
export const vectorDir = join(sourceDir, 'tests', 'vectors', 'streams');
export const samplesDir = join(sourceDir, 'samples');

if (!existsSync(join(siteDir, 'ruv.js'))) {
  console.error(`no ruv.js in ${siteDir}: build the wasm preset first (cmake --preset wasm && cmake --build build-wasm)`);
  process.exit(77);
}

export const loadRuv = () => import(pathToFileURL(join(siteDir, 'ruv.js')).href);
export const loadWav = () => import(pathToFileURL(join(siteDir, 'wav.js')).href);

// The reason to skip tests that compare with the native tool, or undefined.
export const noNativeTool = existsSync(nativeTool) ? undefined : `no native ruv tool at ${nativeTool}`;

// Runs the native tool and returns what it wrote to standard output.
export function runNative(args, input) {
  return new Uint8Array(execFileSync(nativeTool, args, { input, maxBuffer: 1 << 30, stdio: ['pipe', 'pipe', 'pipe'] }));
}

export const readBytes = (path) => new Uint8Array(readFileSync(path));

// The golden vectors: [{name, mode, blockLengths}] and the checksum table.
export function goldenVectors() {
  const manifest = readFileSync(join(vectorDir, 'manifest.txt'), 'utf8').split('\n')
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => {
      const [name, mode, lengths] = l.split(/\s+/);
      return { name, mode: Number(mode), blockLengths: lengths.split(',').map(Number) };
    });
  const golden = new Map();
  for (const line of readFileSync(join(vectorDir, 'golden.txt'), 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const split = line.lastIndexOf(' ');
    golden.set(line.slice(0, split), line.slice(split + 1));
  }
  return { manifest, golden };
}

// FNV-1a, 64 bits, as the native vector runner computes it.
export class Checksum {
  constructor() { this.h = 14695981039346656037n; }
  addBytes(bytes) {
    let h = this.h;
    for (const b of bytes) h = ((h ^ BigInt(b)) * 1099511628211n) & 0xffffffffffffffffn;
    this.h = h;
  }
  addWord(v) { this.addBytes([v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff]); }
  hex() { return this.h.toString(16).padStart(16, '0'); }
}

// The bytes of a typed array.
export const bytesOf = (a) => new Uint8Array(a.buffer, a.byteOffset, a.byteLength);

// The bytes of several typed arrays, one after the other.
export function concatBytes(arrays) {
  const out = new Uint8Array(arrays.reduce((n, a) => n + a.byteLength, 0));
  let at = 0;
  for (const a of arrays) {
    out.set(bytesOf(a), at);
    at += a.byteLength;
  }
  return out;
}

// A long stream made of `times` copies of the blocks of `stream` (without
// its end-of-stream block) and one end-of-stream block: valid, and as long
// as one likes, for speed and long-file tests.
export function repeatStream(stream, blockLengths, times) {
  const body = stream.subarray(19, stream.length - blockLengths[blockLengths.length - 1]);
  const out = new Uint8Array(19 + body.length * times + 1);
  out.set(stream.subarray(0, 19));
  for (let i = 0; i < times; i++) out.set(body, 19 + i * body.length);
  out[out.length - 1] = 0xf9;
  return out;
}
