// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The player page in headless chromium (the system's, found on PATH or in
// RUV_CHROMIUM; playwright-core downloads no browser), served from the
// staged site on 127.0.0.1: the sample's block table, duration and decoded
// PCM (SHA-256 against ruv decode), the views, play and seek, the WAV
// download, other rates and widths and the postfilter decoded again, a WAV
// coded in the page, damaged files, and an hour-long stream, played also
// from a point its decoding has not reached.
// RUV_PLAYER_SCREENSHOT=docs/player.png keeps the screenshot there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { nativeTool, noNativeTool, readBytes, repeatStream, runNative, samplesDir, siteDir } from './helpers.mjs';

const required = process.env.RUV_REQUIRE_BROWSER === '1';
function unavailable(reason) {
  if (required) throw new Error(`${reason} (RUV_REQUIRE_BROWSER=1)`);
  console.log(`skipping the page's tests: ${reason}`);
  process.exit(77);
}

function findChromium() {
  if (process.env.RUV_CHROMIUM) return process.env.RUV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not on PATH */ }
  }
  return undefined;
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  unavailable('playwright-core is not installed (npm ci in web/)');
}
const executablePath = findChromium();
if (!executablePath) unavailable('no chromium on PATH (Debian package chromium) and no RUV_CHROMIUM');
if (noNativeTool) unavailable(noNativeTool);
const { serve } = await import('../tools/serve.mjs');

// Chromium on a closed network: no background connections, no first-run
// work; sound may play without a gesture. playwright-core adds
// --no-sandbox itself.
const CHROMIUM_ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required', '--mute-audio'];

// The block table of `ruv info`.
const nativeBlocks = (path) => JSON.parse(execFileSync(nativeTool, ['info', '--blocks', '--json', path], { encoding: 'utf8' })).block_list;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const nativePcm = (stream, args = []) => runNative(['decode', '--raw', ...args, '-o', '-', '-'], stream);

let server;
let browser;
let page;
let base;

// Does `action` and waits until the page has finished with what it started:
// the state is reset first, so that an earlier file's state cannot answer.
async function settle(action, timeout = 30000) {
  await page.evaluate(() => { document.body.dataset.state = 'waiting'; });
  await action();
  await page.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state), null, { timeout });
  return page.evaluate(() => document.body.dataset.state);
}

const text = (selector) => page.locator(selector).innerText();

async function openBytes(name, bytes) {
  await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

// Pixels that differ from the background: a blank canvas has none.
function paintedPixels(id) {
  return page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - 15) + Math.abs(data[i + 1] - 20) + Math.abs(data[i + 2] - 32) > 24) painted++;
    }
    return painted;
  }, id);
}

before(async () => {
  server = await serve(siteDir, 0);
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath, args: CHROMIUM_ARGS });
  page = await browser.newPage({ viewport: { width: 1040, height: 1000 }, acceptDownloads: true });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('requestfailed', (r) => problems.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.problems = problems;
  // Every start of a piece of audio, with the audio clock at the call: when
  // it plays (seconds of that clock), from where in the piece, and how long
  // the piece is.
  await page.addInitScript(() => {
    window.audioStarts = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function startLogged(when = 0, offset = 0, ...rest) {
      window.audioStarts.push({ now: this.context.currentTime, when, offset, seconds: this.buffer.duration });
      return start.call(this, when, offset, ...rest);
    };
  });
  await page.goto(`${base}/player/`);
});

after(async () => {
  await browser?.close();
  server?.close();
});

describe('the player page', () => {
  const sample = readBytes(join(samplesDir, 'lv0880.m1.ruv'));

  test('the sample: block table, duration, PCM, views, download', async () => {
    assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
    assert.equal(await text('#duration'), '0:03.000');
    assert.equal(await text('#stream-duration'), '0:03.000');
    const rows = (await page.locator('#blocks tbody tr').allInnerTexts()).map((r) => r.split('\t'));
    const native = nativeBlocks(join(samplesDir, 'lv0880.m1.ruv'));
    assert.deepEqual(rows.map((r) => [Number(r[1]), Number(r[2]), Number(r[4])]), native.map((b) => [b.offset, b.bytes, b.frames]));
    assert.equal(rows[0][3], 'eight frames');
    assert.equal(rows[rows.length - 1][3], 'end of stream');
    await page.waitForFunction(() => /^[0-9a-f]{64}$/.test(document.getElementById('pcm-sha256').textContent));
    assert.equal(await text('#pcm-sha256'), sha256(nativePcm(sample)));
    assert.ok(await paintedPixels('waveform') > 2000, 'the waveform is blank');
    assert.ok(await paintedPixels('spectrogram') > 20000, 'the spectrogram is blank');

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const saved = join(mkdtempSync(join(tmpdir(), 'ruv-player-')), 'native.wav');
    runNative(['decode', '-o', saved, '-'], sample);
    assert.deepEqual(readFileSync(await download.path()), readFileSync(saved));
    assert.equal(download.suggestedFilename(), 'lv0880.m1.wav');

    await page.screenshot({ path: process.env.RUV_PLAYER_SCREENSHOT ?? join(siteDir, '..', 'player.png'), fullPage: true });
  });

  test('play, pause and seek', async () => {
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('position').textContent !== '0:00.000', null, { timeout: 10000 });
    await page.click('#play');
    assert.equal(await text('#play'), 'Play');
    await page.evaluate(() => {
      const seek = document.getElementById('seek');
      seek.value = '2.25';
      seek.dispatchEvent(new Event('input'));
    });
    assert.equal(await text('#position'), '0:02.250');
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('position').textContent > '0:02.300', null, { timeout: 10000 });
    await page.click('#play');
  });

  test('the keyboard reaches every control', async () => {
    assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
    await page.evaluate(() => document.activeElement?.blur());
    const reached = [];
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.name || document.activeElement.tagName));
    }
    for (const id of ['file', 'sample', 'encode-mode', 'play', 'seek', 'rate', 'bits', 'track', 'enhance', 'download']) {
      assert.ok(reached.includes(id), `Tab never reaches ${id}: ${reached.join(' ')}`);
    }
  });

  test('the arrow keys seek from where it plays, by seconds', async () => {
    const position = () => page.evaluate(() => {
      const [m, s] = document.getElementById('position').textContent.split(':');
      return 60 * Number(m) + Number(s);
    });
    const long = repeatStream(sample, nativeBlocks(join(samplesDir, 'lv0880.m1.ruv')).map((b) => b.bytes), 10);
    assert.equal(await settle(() => openBytes('long.ruv', long)), 'ready', await text('#error'));
    await page.focus('#seek');
    await page.keyboard.press('ArrowRight');
    assert.equal(await text('#position'), '0:05.000');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await text('#position'), '0:00.000');
    // Playing, with the slider focused: it moves with the clock, and a key
    // moves from where the clock is, not from where the slider was focused.
    await page.click('#play');
    await page.focus('#seek');
    await page.waitForFunction(() => document.getElementById('position').textContent > '0:01.000', null, { timeout: 10000 });
    const before = await position();
    const slider = Number(await page.inputValue('#seek'));
    assert.ok(Math.abs(slider - before) < 0.5, `the focused slider stands at ${slider} s, the clock at ${before} s`);
    await page.keyboard.press('ArrowRight');
    const after = await position();
    await page.click('#play');
    assert.ok(after >= before + 4.9 && after < before + 5.5, `ArrowRight at ${before} s went to ${after} s`);
    assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
  });

  test('every rate, width and the postfilter come from the library', async () => {
    for (const [rate, bits, enhance] of [['22050', '8', false], ['11025', '16', true], ['8000', '16', false]]) {
      await page.selectOption('#rate', rate);
      await page.selectOption('#bits', bits);
      await page.setChecked('#enhance', enhance);
      const decoded = `${rate} Hz ${bits}-bit${enhance ? ' postfiltered' : ''}`;
      await page.waitForFunction((d) => document.body.dataset.decoded === d && document.body.dataset.state === 'ready'
        && /^[0-9a-f]{64}$/.test(document.getElementById('pcm-sha256').textContent), decoded);
      const args = ['--rate', rate, '--bits', bits, ...(enhance ? ['--enhance'] : [])];
      assert.equal(await text('#pcm-sha256'), sha256(nativePcm(sample, args)), args.join(' '));
    }
  });

  test('a WAV is coded in the page as ruv encode codes it, and A/B plays the original', async () => {
    const wav = readBytes(join(samplesDir, 'lv0930.wav'));
    await page.selectOption('#encode-mode', '2');
    assert.equal(await settle(() => page.setInputFiles('#file', join(samplesDir, 'lv0930.wav'))), 'ready', await text('#error'));
    const coded = runNative(['encode', '-q', '--mode', '2', '-o', '-', '-'], wav);
    await page.waitForFunction(() => /^[0-9a-f]{64}$/.test(document.getElementById('pcm-sha256').textContent));
    assert.equal(await text('#pcm-sha256'), sha256(nativePcm(coded)));
    assert.equal(await page.isDisabled('input[name=track][value=original]'), false);
    await page.check('input[name=track][value=original]');
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('position').textContent !== '0:00.000', null, { timeout: 10000 });
    // The output options decode the coded version again; the original plays on.
    for (const change of [() => page.setChecked('#enhance', true), () => page.selectOption('#rate', '11025'), () => page.setChecked('#enhance', false)]) {
      await change();
      await page.waitForFunction(() => document.body.dataset.state === 'ready');
      assert.equal(await text('#play'), 'Pause');
    }
    await page.selectOption('#rate', '8000');
    await page.click('#play');
  });

  test('damaged files say what is wrong and where', async () => {
    const offsets = nativeBlocks(join(samplesDir, 'lv0880.m1.ruv')).map((b) => b.offset);
    const bad = sample.slice();
    bad[offsets[5]] = 0xfe;
    const cases = [
      ['bad-block.ruv', bad, new RegExp(`no block type.*byte ${offsets[5]}\\)`)],
      ['cut.ruv', sample.subarray(0, offsets[3] + 20), new RegExp(`ends inside.*byte ${offsets[3]}\\)`)],
      ['not-a-stream.ruv', new Uint8Array(64).fill(0xfe), /byte 0\)/],
    ];
    for (const [name, bytes, message] of cases) {
      assert.equal(await settle(() => openBytes(name, bytes)), 'error', name);
      assert.match(await text('#error'), message, name);
    }
  });

  test('a second stream starts at 0:00, and one that cannot be read leaves nothing of the first', async () => {
    assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
    await page.evaluate(() => {
      const seek = document.getElementById('seek');
      seek.value = '1.5';
      seek.dispatchEvent(new Event('input'));
    });
    assert.equal(await settle(() => openBytes('again.ruv', sample)), 'ready', await text('#error'));
    assert.deepEqual([await text('#position'), await page.inputValue('#seek')], ['0:00.000', '0']);
    for (const [name, bytes] of [['empty.ruv', new Uint8Array(0)], ['notes.txt', new TextEncoder().encode('not a stream at all')]]) {
      assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
      assert.equal(await settle(() => openBytes(name, bytes)), 'error', name);
      assert.equal(await text('#status'), 'Nothing could be decoded.', name);
      assert.equal(await text('#duration'), '0:00.000', name);
      assert.equal(await page.locator('#blocks tbody tr').count(), 0, name);
      assert.equal(await page.locator('#summary dd').count(), 0, name);
      assert.equal(await page.isDisabled('#play'), true, name);
      assert.equal(await page.isDisabled('#seek'), true, name);
    }
  });

  const hourStream = () => repeatStream(sample, nativeBlocks(join(samplesDir, 'lv0880.m1.ruv')).map((b) => b.bytes), 1200);

  test('a WAV the page cannot read or convert leaves the open file as it was', async () => {
    assert.equal(await settle(() => page.click('#sample')), 'ready', await text('#error'));
    const sha = await text('#pcm-sha256');
    // A mono 16-bit WAV of 100 samples, in `format` with `bits` at `rate`.
    const wav = (format, bits, rate) => {
      const out = Buffer.alloc(44 + 200);
      out.write('RIFF', 0);
      out.writeUInt32LE(36 + 200, 4);
      out.write('WAVEfmt ', 8);
      out.writeUInt32LE(16, 16);
      out.writeUInt16LE(format, 20);
      out.writeUInt16LE(1, 22);
      out.writeUInt32LE(rate, 24);
      out.writeUInt16LE(bits, 34);
      out.write('data', 36);
      out.writeUInt32LE(200, 40);
      return out;
    };
    for (const [name, bytes, message] of [['adpcm.wav', wav(2, 4, 8000), /is not read here/], ['2000hz.wav', wav(1, 16, 2000), /2000/]]) {
      assert.equal(await settle(() => openBytes(name, bytes)), 'error', name);
      assert.match(await text('#error'), message, name);
      assert.equal(await text('#status'), `${name} was not opened; lv0880.m1.ruv stays open.`);
      assert.equal(await text('#pcm-sha256'), sha);
    }
  });

  test('an hour-long stream decodes in pieces and plays', async () => {
    const hour = hourStream();
    assert.equal(await settle(() => openBytes('hour.ruv', hour), 120000), 'ready', await text('#error'));
    assert.equal(await text('#duration'), '1:00:00.000');
    assert.equal(await page.locator('#blocks tbody tr').count(), 1000);
    assert.equal(await page.isVisible('#more-blocks'), true);
    await page.waitForFunction(() => /^[0-9a-f]{64}$/.test(document.getElementById('pcm-sha256').textContent), null, { timeout: 60000 });
    assert.equal(await text('#pcm-sha256'), sha256(nativePcm(hour)));
    await page.evaluate(() => {
      const seek = document.getElementById('seek');
      seek.value = '3540';
      seek.dispatchEvent(new Event('input'));
    });
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('position').textContent > '59:00.100', null, { timeout: 10000 });
    await page.click('#play');
    assert.deepEqual(page.problems, []);
  });

  test('a seek past what is decoded plays in step with the clock once the decoding gets there', async () => {
    await page.evaluate(() => { window.audioStarts = []; document.body.dataset.state = 'waiting'; });
    await openBytes('hour-again.ruv', hourStream());
    await page.waitForFunction(() => !document.getElementById('play').disabled);
    await page.evaluate(() => {
      const seek = document.getElementById('seek');
      seek.value = '1800';
      seek.dispatchEvent(new Event('input'));
    });
    await page.click('#play');
    // The piece that holds 30:00 comes after the play began.
    await page.waitForFunction(() => window.audioStarts.some((s) => s.offset < s.seconds), null, { timeout: 60000 });
    await page.click('#play');
    const audible = (await page.evaluate(() => window.audioStarts)).filter((s) => s.offset < s.seconds);
    // Started in the past, it would play from that offset late, behind the
    // clock and into the next piece.
    for (const s of audible) assert.ok(s.when >= s.now, `a piece started ${(s.now - s.when).toFixed(3)} s late: ${JSON.stringify(s)}`);
  });
});
