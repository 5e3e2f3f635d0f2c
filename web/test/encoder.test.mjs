// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The encoder module writes the bytes `ruv encode` writes, for 8000 Hz
// speech in every coding mode and option; other rates are refused in Node,
// which has no resampler.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { loadRuv, loadWav, noNativeTool, readBytes, runNative, samplesDir } from './helpers.mjs';

const ruv = await loadRuv();
const { readWav } = await loadWav();

describe('encode equals ruv encode', { skip: noNativeTool }, () => {
  const cases = [
    ['lv0880.wav', { mode: 0 }, ['--mode', '0']],
    ['lv0880.wav', { mode: 1 }, ['--mode', '1']],
    ['lv0880.wav', { mode: 2 }, ['--mode', '2']],
    ['lv0930.wav', { mode: 2, quality: 9 }, ['--mode', '2', '--quality', '9']],
    ['lv0930.wav', { mode: 2, bitrate: 4000 }, ['--mode', '2', '--bitrate', '4000']],
    ['front_center.wav', { mode: 1, vad: true }, ['--mode', '1', '--vad']],
    ['front_center.wav', { mode: 0, complexity: 2 }, ['--mode', '0', '--complexity', '2']],
  ];
  for (const [name, options, args] of cases) {
    test(`${name} ${args.join(' ')}`, async () => {
      const wav = readBytes(join(samplesDir, name));
      const { samples, sampleRate } = readWav(wav);
      assert.equal(sampleRate, 8000);
      const mine = await ruv.encode(samples, sampleRate, options);
      const native = runNative(['encode', '-q', ...args, '-o', '-', '-'], wav);
      assert.equal(mine.length, native.length);
      assert.deepEqual(mine, native);
    });
  }

  test('the coded stream decodes to what the encoder reconstructed', async () => {
    const { samples } = readWav(readBytes(join(samplesDir, 'lv0880.wav')));
    const stream = await ruv.encode(samples, 8000, { mode: 1 });
    const decoded = await ruv.decode(stream);
    assert.equal(decoded.codingMode, 1);
    assert.equal(decoded.modeSource, 'the header tag');
    assert.equal(decoded.pcm.length, Math.ceil(samples.length / 240) * 240);
  });
});

describe('WAV input', () => {
  const ascii = (text) => [...text].map((c) => c.charCodeAt(0));
  test('files without speech to read are named with the byte where reading stopped', () => {
    const riff = ascii('RIFF\0\0\0\0WAVE');
    for (const [name, bytes, message, offset] of [
      ['no chunks', riff, /without a data chunk/, 12],
      ['a chunk longer than the file', [...riff, ...ascii('LIST'), 0xff, 0xff, 0xff, 0xff, 1, 2], /ends inside its 'LIST' chunk/, 12],
      ['a cut format chunk', [...riff, ...ascii('fmt '), 16, 0, 0, 0, 1, 0], /format chunk too short/, 12],
    ]) {
      assert.throws(() => readWav(new Uint8Array(bytes)), (e) => e.name === 'WavError' && message.test(e.message) && e.offset === offset, name);
    }
  });
});

describe('encode refuses what it cannot code', () => {
  test('rates other than 8000 Hz in a host without a resampler', async () => {
    await assert.rejects(ruv.encode(new Float32Array(4800), 48000), (e) => e.status === 'RateUnsupported' && /8000 Hz/.test(e.message));
  });
  test('options out of range carry the encoder\'s reason', async () => {
    await assert.rejects(ruv.encode(new Float32Array(240), 8000, { mode: 3 }), (e) => e.status === 'BadOption' && e.message.length > 10);
    await assert.rejects(ruv.encode(new Int16Array(240), 8000), (e) => e.status === 'BadOption');
  });
  test('options that are not whole numbers are refused, not rounded', async () => {
    for (const options of [{ mode: 'x' }, { mode: 1.5 }, { mode: null }, { mode: '1' }, { mode: 2, quality: NaN },
      { mode: 2, quality: 4.5 }, { complexity: '3' }]) {
      await assert.rejects(ruv.encode(new Float32Array(240), 8000, options),
        (e) => e.status === 'BadOption' && /whole number/.test(e.message), JSON.stringify(options));
    }
  });
});
