// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The decoder module against the native library: the golden vectors' table,
// the ES module's framing and whole-stream decode against `ruv decode`, the
// streaming decoder against the whole-stream one, and damaged input.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { Checksum, bytesOf, concatBytes, goldenVectors, noNativeTool, readBytes, runNative, samplesDir, vectorDir, loadRuv, loadWav } from './helpers.mjs';

const ruv = await loadRuv();
const { writeWav } = await loadWav();
const { manifest, golden } = goldenVectors();

const RATES = [[0, 8000], [4, 22050], [5, 11025]];

describe('golden vectors through the eight exports', () => {
  for (const v of manifest) {
    test(v.name, async () => {
      const stream = readBytes(join(vectorDir, v.name));
      for (const [option, rate] of RATES) {
        for (const bits of [16, 8]) {
          for (const silence of [0, 1]) {
            const decoder = await ruv.createLibraryDecoder({ rate, bits, mode: v.mode });
            const sum = new Checksum();
            let offset = 19;
            for (const length of v.blockLengths) {
              const r = decoder.decodeBlock(stream, offset, length, silence);
              sum.addWord(r.status);
              sum.addWord(r.outputBytes);
              sum.addWord(r.blockStatus);
              sum.addBytes(r.pcm);
              offset += length;
            }
            decoder.close();
            const key = `${v.name} rate${option} ${bits}bit silence${silence}`;
            assert.equal(sum.hex(), golden.get(key), key);
          }
        }
      }
    });
  }
});

describe('framing', () => {
  for (const v of manifest) {
    test(`${v.name}: blocks and coding mode as the manifest says`, async () => {
      const stream = readBytes(join(vectorDir, v.name));
      const found = await ruv.info(stream);
      assert.equal(found.codingMode, v.mode);
      assert.deepEqual(found.blocks.map((b) => b.bytes), v.blockLengths);
      // Without the header tag parsing must decide, by a clear margin: these
      // streams hold frameless blocks, which no encoder writes, so it asks.
      const untagged = stream.slice();
      untagged.fill(0, 5, 19);
      const error = await ruv.info(untagged).then(() => assert.fail('no error'), (e) => e);
      assert.equal(error.status, 'RUVFILE_ERR_MODE_AMBIGUOUS', error.message);
      assert.equal((await ruv.info(untagged, { mode: v.mode })).codingMode, v.mode);
    });
  }

  test('an untagged stream of the encoder gets its mode from parsing alone', async () => {
    for (const name of ['lv0880.m0.ruv', 'front_center.m1.ruv', 'lv0930.m2.ruv']) {
      const untagged = readBytes(join(samplesDir, name)).slice();
      untagged.fill(0, 5, 19);
      const parsed = await ruv.info(untagged);
      assert.equal(parsed.modeSource, 'the only mode that parses the stream', name);
      assert.equal(parsed.codingMode, Number(name.at(-5)), name);
    }
  });
});

const streams = [
  ...manifest.map((v) => join(vectorDir, v.name)),
  ...['lv0880.m0.ruv', 'lv0880.m1.ruv', 'lv0880.m2.ruv', 'front_center.m1.ruv', 'generated.ruv'].map((n) => join(samplesDir, n)),
];

describe('decode equals ruv decode', { skip: noNativeTool }, () => {
  for (const path of streams) {
    test(path.split('/').pop(), async () => {
      const stream = readBytes(path);
      for (const rate of [8000, 11025, 22050]) {
        for (const bits of [16, 8]) {
          const mine = await ruv.decode(stream, { rate, bits });
          const native = runNative(['decode', '--raw', '--rate', String(rate), '--bits', String(bits), '-o', '-', '-'], stream);
          assert.deepEqual(bytesOf(mine.pcm), native, `${rate} Hz ${bits}-bit`);
          assert.equal(mine.sampleRate, rate);
        }
      }
      const kept = await ruv.decode(stream, { keepSilent: true });
      assert.deepEqual(bytesOf(kept.pcm), runNative(['decode', '--raw', '--keep-silent', '-o', '-', '-'], stream));
      for (const [rate, bits] of [[8000, 16], [22050, 8], [11025, 16]]) {
        const enhanced = await ruv.decode(stream, { rate, bits, enhance: true });
        const native = runNative(['decode', '--raw', '--enhance', '--rate', String(rate), '--bits', String(bits), '-o', '-', '-'], stream);
        assert.deepEqual(bytesOf(enhanced.pcm), native, `enhanced, ${rate} Hz ${bits}-bit`);
      }
    });
  }

  test('silent blocks (ruv encode --vad) decode as ruv decode does, whole and streamed', async () => {
    // Speech, then a second of digital silence that --vad writes as silent blocks
    // of eight frames each (139 bytes in coding mode 1), as any host frames them.
    const speech = (await ruv.decode(readBytes(join(samplesDir, 'front_center.m1.ruv')))).pcm;
    const padded = new Int16Array(speech.length + 8000);
    padded.set(speech);
    const stream = runNative(['encode', '-q', '--vad', '-o', '-', '-'], writeWav(padded, 8000));
    const found = await ruv.info(stream);
    assert.ok(found.blocks.some((b) => b.type === 8 && b.frames === 8 && b.bytes === 139), 'no silent block of eight frames');
    for (const [options, args] of [[{}, []], [{ keepSilent: true }, ['--keep-silent']], [{ rate: 22050, bits: 8 }, ['--rate', '22050', '--bits', '8']],
      [{ enhance: true, rate: 11025 }, ['--enhance', '--rate', '11025']]]) {
      const mine = await ruv.decode(stream, options);
      const native = runNative(['decode', '--raw', ...args, '-o', '-', '-'], stream);
      assert.deepEqual(bytesOf(mine.pcm), native, args.join(' '));
      const decoder = await ruv.StreamDecoder.create(options);
      const parts = [];
      for (let at = 0; at < stream.length; at += 100) parts.push(decoder.push(stream.subarray(at, at + 100)).pcm);
      parts.push(decoder.end().pcm);
      assert.deepEqual(concatBytes(parts), native, `streamed, ${args.join(' ')}`);
    }
  });

  test('the WAV file equals ruv decode\'s, 16-bit and padded 8-bit', async () => {
    const stream = readBytes(join(samplesDir, 'lv0880.m1.ruv'));
    for (const [rate, bits] of [[8000, 16], [11025, 8]]) {
      const { pcm, sampleRate } = await ruv.decode(stream, { rate, bits });
      // A file, not a pipe: on a pipe the sizes in the header stay unknown.
      const path = join(mkdtempSync(join(tmpdir(), 'ruv-web-')), 'decoded.wav');
      runNative(['decode', '--rate', String(rate), '--bits', String(bits), '-o', path, '-'], stream);
      assert.deepEqual(writeWav(pcm, sampleRate), readBytes(path), `${rate} Hz ${bits}-bit`);
    }
  });
});

describe('streaming', () => {
  test('pieces of any size give the whole-stream PCM', async () => {
    for (const [name, options] of [['lv0880.m2.ruv', { rate: 22050 }], ['front_center.m0.ruv', { rate: 11025, bits: 8, enhance: true }]]) {
      const stream = readBytes(join(samplesDir, name));
      const whole = await ruv.decode(stream, options);
      for (const piece of [1, 7, 200, stream.length]) {
        const decoder = await ruv.StreamDecoder.create(options);
        const parts = [];
        for (let at = 0; at < stream.length; at += piece) parts.push(decoder.push(stream.subarray(at, at + piece)).pcm);
        parts.push(decoder.end().pcm);
        assert.deepEqual(concatBytes(parts), bytesOf(whole.pcm), `${name} in pieces of ${piece}`);
      }
    }
  });

  test('a counted block longer than a decoder call streams as it decodes whole', async () => {
    // Mode 1: 20 frames of 138 bits, 347 bytes, more than the 252 a decoder call takes.
    const stream = new Uint8Array(19 + 347 + 1);
    stream.set([0xf8, 0x1f, 0x40, 0x00, 0x01, 0x52, 0x56, 0x00, 0x01, 0x00, 0x01]);
    stream.set([0xfa, 20], 19);
    let x = 12345;
    for (let i = 21; i < 19 + 347; i++) stream[i] = (x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 24;
    stream[19 + 347] = 0xf9;
    const whole = await ruv.decode(stream);
    assert.equal(whole.pcm.length, 20 * 240);
    const decoder = await ruv.StreamDecoder.create();
    const parts = [];
    for (let at = 0; at < stream.length; at += 50) parts.push(decoder.push(stream.subarray(at, at + 50)).pcm);
    parts.push(decoder.end().pcm);
    assert.deepEqual(concatBytes(parts), bytesOf(whole.pcm));
  });

  test('chunked decoding gives the whole-stream PCM', async () => {
    const stream = readBytes(join(samplesDir, 'lv0930.m1.ruv'));
    const whole = await ruv.decode(stream, { rate: 11025, bits: 8 });
    const parts = [];
    let last;
    for await (const chunk of ruv.decodeChunks(stream, { rate: 11025, bits: 8, chunkMs: 500 })) {
      parts.push(chunk.pcm);
      last = chunk;
    }
    assert.ok(last.done && parts.length > 3);
    assert.deepEqual(concatBytes(parts), whole.pcm);
  });
});

describe('seeking', () => {
  test('an exact seek continues with the full decode\'s samples; a fast one says it does not', async () => {
    const stream = readBytes(join(samplesDir, 'lv0930.m2.ruv'));
    for (const rate of [8000, 22050]) {
      const whole = bytesOf((await ruv.decode(stream, { rate })).pcm);
      const file = await ruv.openStream(stream, { rate });
      const blocks = file.blocks();
      const landed = file.seek(1500);
      const target = blocks[landed.block];
      assert.ok(target.startMs <= 1500 && target.startMs + target.durationMs > 1500);
      assert.equal(landed.exact, true);
      const before = blocks.slice(0, landed.block).reduce((n, b) => n + b.samples[rate === 8000 ? 0 : 2], 0);
      const rest = [];
      for (let piece = file.next(); piece; piece = file.next()) rest.push(piece.pcm.slice());
      assert.deepEqual(concatBytes(rest), whole.subarray(2 * before));
      assert.equal(file.seek(1500, { exact: false }).exact, false);
      file.close();
    }
  });

  test('a time before the start lands at the start, one past the end at the end; one that is no time is refused', async () => {
    const file = await ruv.openStream(readBytes(join(samplesDir, 'lv0930.m2.ruv')));
    const end = file.blocks().length;
    for (const [ms, block] of [[-5, 0], [-Infinity, 0], [1e9, end], [2 ** 64, end], [1e300, end], [Infinity, end]]) {
      assert.equal(file.seek(ms).block, block, String(ms));
    }
    for (const ms of [NaN, undefined, '1000']) {
      assert.throws(() => file.seek(ms), (e) => e instanceof ruv.RuvError && e.status === 'BadOption', String(ms));
    }
    file.close();
  });
});

describe('damaged input', () => {
  const stream = readBytes(join(samplesDir, 'lv0880.m1.ruv'));
  const expectError = async (promise, status, offset) => {
    const error = await promise.then(() => assert.fail('no error'), (e) => e);
    assert.ok(error instanceof ruv.RuvError, String(error));
    assert.equal(error.status, status, error.message);
    assert.equal(error.offset, offset, error.message);
    assert.match(error.message, new RegExp(`byte ${offset}`));
    return error;
  };

  test('a cut stream names the block it ends in and keeps what came before', async () => {
    const { blocks } = await ruv.info(stream);
    const cut = blocks[3].offset + 20;
    const error = await expectError(ruv.decode(stream.subarray(0, cut)), 'RUVFILE_ERR_TRUNCATED_BLOCK', blocks[3].offset);
    // The blocks before the cut, then the complete frames of the cut one.
    assert.equal(error.partial.blocks.length, 4);
    assert.ok(error.partial.blocks[3].truncated);
    const whole = await ruv.decode(stream);
    const partialBytes = bytesOf(error.partial.pcm);
    assert.deepEqual(partialBytes, bytesOf(whole.pcm).subarray(0, partialBytes.length));
    const decoder = await ruv.StreamDecoder.create();
    decoder.push(stream.subarray(0, cut));
    assert.throws(() => decoder.end(), (e) => e.status === 'RUVFILE_ERR_TRUNCATED_BLOCK' && e.offset === blocks[3].offset);
  });

  test('a byte that starts no block is refused at its offset', async () => {
    const { blocks } = await ruv.info(stream);
    const bad = stream.slice();
    bad[blocks[5].offset] = 0xfe;
    await expectError(ruv.decode(bad), 'RUVFILE_ERR_INVALID_BLOCK', blocks[5].offset);
    const decoder = await ruv.StreamDecoder.create();
    assert.throws(() => decoder.push(bad), (e) => e.status === 'RUVFILE_ERR_INVALID_BLOCK' && e.offset === blocks[5].offset);
  });

  test('a damaged stream pushed in pieces of any size gives what ruv decode - writes, then the error', async (t) => {
    if (noNativeTool) return t.skip(noNativeTool);
    const { blocks } = await ruv.info(stream);
    const invalid = stream.slice();
    invalid[blocks[5].offset] = 0xfe;
    const m2 = readBytes(join(samplesDir, 'lv0880.m2.ruv'));
    const m2blocks = (await ruv.info(m2)).blocks;
    for (const [name, bytes, status, offset] of [
      ['cut inside a block', stream.subarray(0, blocks[3].offset + 20), 'RUVFILE_ERR_TRUNCATED_BLOCK', blocks[3].offset],
      ['cut in mode 2', m2.subarray(0, m2blocks[4].offset + 75), 'RUVFILE_ERR_TRUNCATED_BLOCK', m2blocks[4].offset],
      ['a byte that starts no block', invalid, 'RUVFILE_ERR_INVALID_BLOCK', blocks[5].offset]]) {
      // The tool decodes the sound part, complete frames of a cut block included.
      let native;
      try {
        runNative(['decode', '--raw', '-q', '-o', '-', '-'], bytes);
        assert.fail(`${name}: the tool took it`);
      } catch (e) {
        native = new Uint8Array(e.stdout);
      }
      assert.ok(native.length > 0, name);
      for (const piece of [1, 300, bytes.length]) {
        const decoder = await ruv.StreamDecoder.create();
        const parts = [];
        const error = (() => {
          try {
            for (let at = 0; at < bytes.length; at += piece) parts.push(decoder.push(bytes.subarray(at, at + piece)).pcm);
            parts.push(decoder.end().pcm);
          } catch (e) {
            return e;
          }
          return assert.fail(`${name}: no error`);
        })();
        assert.deepEqual([error.status, error.offset], [status, offset], `${name}, pieces of ${piece}`);
        parts.push(error.partial.pcm);
        assert.deepEqual(concatBytes(parts), native, `${name}, pieces of ${piece}`);
        assert.equal(decoder.end().pcm.length, 0, `${name}: the stream is over`);
      }
    }
  });

  test('headers that are not a stream', async () => {
    await expectError(ruv.decode(stream.subarray(0, 10)), 'RUVFILE_ERR_SHORT_HEADER', 10);
    const wav = readBytes(join(samplesDir, 'lv0880.wav'));
    await expectError(ruv.decode(wav), 'RUVFILE_ERR_BLOCK_NOT_STREAM', 0);
    await expectError(ruv.decode(new Uint8Array(40).fill(0xfe)), 'RUVFILE_ERR_NOT_A_STREAM', 0);
    const version = stream.slice();
    version[4] = 2;
    await expectError(ruv.info(version), 'RUVFILE_ERR_BAD_VERSION', 3);
  });

  test('a stream decoder refuses a header as decode does, whatever the pieces', async () => {
    const wav = readBytes(join(samplesDir, 'lv0880.wav'));
    const version = stream.slice();
    version[4] = 2;
    for (const [name, bytes] of [['empty', new Uint8Array(0)], ['a header cut short', stream.subarray(0, 10)],
      ['the lead byte alone', stream.subarray(0, 1)], ['five bytes of text', new TextEncoder().encode('abcde')],
      ['a WAV file', wav], ['a bare block', stream.subarray(19, 19 + 139)], ['no lead byte', new Uint8Array(40).fill(0xfe)],
      ['version 2', version]]) {
      const whole = await ruv.decode(bytes).then(() => assert.fail(`${name}: decoded`), (e) => e);
      for (const piece of [1, bytes.length || 1]) {
        const decoder = await ruv.StreamDecoder.create({ mode: 1 });
        assert.throws(() => {
          for (let at = 0; at < bytes.length; at += piece) decoder.push(bytes.subarray(at, at + piece));
          decoder.end();
        }, (e) => e.status === whole.status && e.offset === whole.offset, `${name} in pieces of ${piece}: ${whole.status}`);
      }
    }
    // Data that does not start with the lead byte is refused with its first byte.
    const decoder = await ruv.StreamDecoder.create({ mode: 1 });
    assert.throws(() => decoder.push(wav.subarray(0, 1)), (e) => e.status === 'RUVFILE_ERR_BLOCK_NOT_STREAM');
  });

  test('options out of range', async () => {
    await assert.rejects(ruv.decode(stream, { rate: 16000 }), (e) => e.status === 'BadOption');
    await assert.rejects(ruv.decode(stream, { bits: 12 }), (e) => e.status === 'BadOption');
    for (const mode of ['x', 1.5, null, -1, NaN]) {
      await assert.rejects(ruv.createLibraryDecoder({ mode }), (e) => e.status === 'BadOption', String(mode));
    }
  });
});

describe('calls after the end', () => {
  const stream = readBytes(join(samplesDir, 'lv0880.m1.ruv'));

  test('a closed stream refuses every call but close', async () => {
    const file = await ruv.openStream(stream);
    file.close();
    file.close();
    for (const [name, call] of [['info', () => file.info()], ['blocks', () => file.blocks()], ['next', () => file.next()],
      ['seek', () => file.seek(1000)]]) {
      assert.throws(call, (e) => e instanceof ruv.RuvError && e.status === 'Closed' && /closed/.test(e.message), name);
    }
  });

  test('a stream decoder that has ended gives nothing more, however it is called', async () => {
    for (const [name, feed] of [['end, end', (d) => d.end()], ['end, push, end', (d) => { d.push(stream); return d.end(); }],
      ['end, push', (d) => d.push(stream)]]) {
      const decoder = await ruv.StreamDecoder.create();
      assert.equal(decoder.push(stream).pcm.length, 24000);
      decoder.end();
      const more = feed(decoder);
      assert.deepEqual([more.pcm.length, more.blocks.length], [0, 0], name);
    }
  });
});
