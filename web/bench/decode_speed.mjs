// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Decoding speed of the WebAssembly decoder in Node against the native ruv
// tool, in one run on the same stream: ten minutes of real speech (the
// sample lv0880 in each coding mode, its blocks repeated), decoded whole at
// 8000 and 22050 Hz. Each figure is the fastest of several interleaved
// passes; native times are whole `ruv decode` processes (start-up included,
// under a millisecond), Node's the decode call alone.
//   node web/bench/decode_speed.mjs [--passes 7]
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { loadRuv, nativeTool, noNativeTool, readBytes, repeatStream, samplesDir } from '../test/helpers.mjs';

if (noNativeTool) {
  console.error(noNativeTool);
  process.exit(1);
}
const at = process.argv.indexOf('--passes');
const passes = at > 0 ? Number(process.argv[at + 1]) : 7;
const ruv = await loadRuv();
await ruv.ready();

const REPEATS = 200; // 200 x 3 s = 10 minutes
console.log(`| stream | rate | wasm in Node (ms) | native (ms) | wasm / native speed | wasm real-time factor |`);
console.log(`|---|---:|---:|---:|---:|---:|`);
for (const name of ['lv0880.m0.ruv', 'lv0880.m1.ruv', 'lv0880.m2.ruv']) {
  const sample = readBytes(join(samplesDir, name));
  const lengths = (await ruv.info(sample)).blocks.map((b) => b.bytes);
  const stream = repeatStream(sample, lengths, REPEATS);
  const path = join(tmpdir(), `ruv-speed-${name}`);
  writeFileSync(path, stream);
  const seconds = (await ruv.info(stream)).durationMs / 1000;
  for (const rate of [8000, 22050]) {
    let wasm = Infinity;
    let native = Infinity;
    for (let i = 0; i < passes; i++) {
      let t = performance.now();
      await ruv.decode(stream, { rate });
      wasm = Math.min(wasm, performance.now() - t);
      t = performance.now();
      execFileSync(nativeTool, ['decode', '--raw', '--force', '--rate', String(rate), '-o', '/dev/null', path]);
      native = Math.min(native, performance.now() - t);
    }
    console.log(`| ${name} x${REPEATS} (${seconds} s) | ${rate} | ${wasm.toFixed(1)} | ${native.toFixed(1)} | ${(native / wasm).toFixed(2)} | ${Math.round(seconds / (wasm / 1000))}x |`);
  }
}
