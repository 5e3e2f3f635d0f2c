// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The player page: opens a stream (or a WAV, coded here first), decodes it
// in a Worker piece by piece, shows the header, the block table, the
// waveform and the spectrogram, plays it through WebAudio with seeking, and
// compares it with the original and with the postfiltered decoding. Each
// output rate and width is decoded again by the library, never resampled
// here. No network: everything it loads comes from this site.
import { resampleTo8000 } from '../ruv.js';
import { readWav, writeWav } from '../wav.js';

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('file'), sample: $('sample'), encodeMode: $('encode-mode'), status: $('status'), error: $('error'),
  play: $('play'), seek: $('seek'), position: $('position'), duration: $('duration'), rate: $('rate'), bits: $('bits'),
  enhance: $('enhance'), download: $('download'), waveform: $('waveform'), spectrogram: $('spectrogram'),
  summary: $('summary'), headerFields: $('header-fields').tBodies[0], blocks: $('blocks').tBodies[0],
  blockCount: $('block-count'), moreBlocks: $('more-blocks'),
};
const trackInputs = [...document.querySelectorAll('input[name=track]')];

// ---------------------------------------------------------------- formatting

function formatTime(ms) {
  const total = Math.max(0, Math.round(ms));
  const h = Math.floor(total / 3600000);
  const m = Math.floor(total / 60000) % 60;
  const s = ((total % 60000) / 1000).toFixed(3).padStart(6, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

const BLOCK_TYPES = { 1: 'eight frames', 3: 'counted', 8: 'silent', 0x8000: 'end of stream' };
const blockTypeName = (type) => BLOCK_TYPES[type] ?? `frameless (0x${type.toString(16)})`;
const hex16 = (v) => `0x${v.toString(16).padStart(4, '0')}`;

function setStatus(text) {
  ui.status.textContent = text;
}

function showError(text) {
  ui.error.textContent = text;
  ui.error.hidden = !text;
}

// ---------------------------------------------------------------- tracks

// Samples as floats for WebAudio and the views: 16-bit signed, 8-bit
// unsigned (128 = silence) or floats already.
function floatsOf(raw) {
  if (raw instanceof Float32Array) return raw;
  const out = new Float32Array(raw.length);
  if (raw instanceof Int16Array) for (let i = 0; i < raw.length; i++) out[i] = raw[i] / 32768;
  else for (let i = 0; i < raw.length; i++) out[i] = (raw[i] - 128) / 128;
  return out;
}

// Audio in pieces, as the Worker sends them: each piece keeps the samples as
// they came (the library's bytes) and becomes floats only when it plays.
class Track {
  constructor(rate, expectedSamples) {
    this.rate = rate;
    this.expected = expectedSamples;
    this.chunks = []; // {start, raw}
    this.length = 0;
    this.complete = false;
  }
  add(raw) {
    this.chunks.push({ start: this.length, raw });
    this.length += raw.length;
  }
  get seconds() {
    return (this.complete ? this.length : Math.max(this.length, this.expected)) / this.rate;
  }
  // All samples in one array (the chunks then view it).
  joined() {
    if (this.chunks.length === 1) return this.chunks[0].raw;
    const first = this.chunks[0]?.raw ?? new Int16Array(0);
    const all = new first.constructor(this.length);
    for (const c of this.chunks) all.set(c.raw, c.start);
    for (const c of this.chunks) c.raw = all.subarray(c.start, c.start + c.raw.length);
    return all;
  }
}

// A float signal as a track of 10 s pieces.
function trackOfFloats(samples, rate) {
  const track = new Track(rate, samples.length);
  const piece = rate * 10;
  for (let at = 0; at < samples.length; at += piece) track.add(samples.subarray(at, Math.min(at + piece, samples.length)));
  track.complete = true;
  return track;
}

// ---------------------------------------------------------------- playback

// Seconds ahead of the audio clock at which a late piece is started, so
// that the start is not already past when the audio thread reads it.
const LATE_START_LEAD = 0.02;

class Playback {
  constructor(onTick) {
    this.context = undefined;
    this.sources = [];
    this.playing = false;
    this.position = 0; // seconds, while paused
    this.onTick = onTick;
  }

  now() {
    if (!this.playing) return this.position;
    return Math.max(this.fromPosition, this.fromPosition + this.context.currentTime - this.startTime);
  }

  play(track, from) {
    this.context ??= new AudioContext();
    this.context.resume();
    this.stopSources();
    this.track = track;
    this.playing = true;
    this.fromPosition = from;
    this.startTime = this.context.currentTime + 0.05;
    this.next = track.chunks.findIndex((c) => (c.start + c.raw.length) / track.rate > from);
    if (this.next < 0) this.next = track.chunks.length;
    this.schedule();
    this.timer = setInterval(() => this.schedule(), 200);
    const tick = () => {
      if (!this.playing) return;
      if (this.track.complete && this.now() >= this.track.length / this.track.rate) {
        this.pause();
        this.position = 0;
      }
      this.onTick();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // Schedules the pieces that start in the next three seconds, back to back.
  // A piece that arrives after its time (the decoding had not yet reached
  // a seek's target) starts a moment from now at the sample the clock will
  // have reached: started from its beginning, late, it would lag the clock
  // and overlap the piece after it. Pieces wholly past are skipped.
  schedule() {
    const { track, context } = this;
    while (this.next < track.chunks.length) {
      const chunk = track.chunks[this.next];
      const startSec = chunk.start / track.rate;
      const when = this.startTime + (startSec - this.fromPosition);
      if (when > context.currentTime + 3) break;
      this.next++;
      const at = Math.max(when, this.startTime, context.currentTime + LATE_START_LEAD);
      const offset = at - when;
      if (offset >= chunk.raw.length / track.rate) continue;
      const buffer = context.createBuffer(1, chunk.raw.length, track.rate);
      buffer.copyToChannel(floatsOf(chunk.raw), 0);
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(context.destination);
      source.start(at, offset);
      source.onended = () => {
        this.sources = this.sources.filter((s) => s !== source);
      };
      this.sources.push(source);
    }
  }

  pause() {
    this.position = this.now();
    this.playing = false;
    clearInterval(this.timer);
    this.stopSources();
    this.onTick();
  }

  stopSources() {
    for (const s of this.sources) {
      try { s.stop(); } catch { /* not started yet */ }
      s.disconnect();
    }
    this.sources = [];
  }

  seek(seconds, track) {
    if (this.playing) this.play(track, seconds);
    else this.position = seconds;
    this.onTick();
  }
}

// ---------------------------------------------------------------- views

const WAVE_BACKGROUND = '#0f1420';
const FFT_SIZE = 256;

// A radix-2 FFT's magnitudes in dB of `frame` (Hann-windowed, FFT_SIZE long).
function spectrumDb(frame) {
  const n = FFT_SIZE;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = (frame[i] ?? 0) * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1)));
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(angle * k);
        const wi = Math.sin(angle * k);
        const a = i + k;
        const b = a + len / 2;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
  const out = new Float32Array(n / 2);
  for (let k = 0; k < n / 2; k++) out[k] = 10 * Math.log10((re[k] ** 2 + im[k] ** 2) / (n * n) + 1e-12);
  return out;
}

// Dark blue to purple to orange to pale yellow, for -100 dB to -10 dB.
function heat(db) {
  const t = Math.min(1, Math.max(0, (db + 100) / 90));
  const stops = [[15, 20, 32], [84, 39, 143], [221, 82, 76], [252, 199, 80], [252, 253, 191]];
  const x = t * (stops.length - 1);
  const i = Math.min(stops.length - 2, Math.floor(x));
  const f = x - i;
  return stops[i].map((c, k) => Math.round(c + (stops[i + 1][k] - c) * f));
}

class Views {
  constructor(wave, spec) {
    this.wave = wave;
    this.spec = spec;
    this.waveContext = wave.getContext('2d');
    this.specContext = spec.getContext('2d');
    this.clear();
  }

  clear() {
    for (const [canvas, context] of [[this.wave, this.waveContext], [this.spec, this.specContext]]) {
      context.fillStyle = WAVE_BACKGROUND;
      context.fillRect(0, 0, canvas.width, canvas.height);
    }
    this.track = undefined;
    this.playhead = -1;
  }

  // Draws the columns that the newest piece of `track` covers.
  drawPiece(track, chunk) {
    this.track = track;
    const width = this.wave.width;
    const total = Math.max(track.expected, track.length, 1);
    const samples = floatsOf(chunk.raw);
    const first = Math.floor((chunk.start / total) * width);
    const last = Math.min(width - 1, Math.ceil(((chunk.start + samples.length) / total) * width));
    const h = this.wave.height;
    const spectrumColumn = this.specContext.createImageData(1, this.spec.height);
    for (let x = first; x <= last; x++) {
      const from = Math.max(0, Math.floor((x / width) * total) - chunk.start);
      const to = Math.min(samples.length, Math.floor(((x + 1) / width) * total) - chunk.start);
      if (to <= from) continue;
      let lo = 1;
      let hi = -1;
      for (let i = from; i < to; i++) {
        lo = Math.min(lo, samples[i]);
        hi = Math.max(hi, samples[i]);
      }
      this.waveContext.fillStyle = WAVE_BACKGROUND;
      this.waveContext.fillRect(x, 0, 1, h);
      this.waveContext.fillStyle = '#7cc4ff';
      this.waveContext.fillRect(x, Math.round(((1 - hi) * h) / 2), 1, Math.max(1, Math.round(((hi - lo) * h) / 2)));
      // One spectrum per column, from the samples at its centre.
      const centre = Math.floor((from + to) / 2);
      const db = spectrumDb(samples.subarray(Math.max(0, centre - FFT_SIZE / 2), centre + FFT_SIZE / 2));
      for (let y = 0; y < this.spec.height; y++) {
        const bin = Math.floor(((this.spec.height - 1 - y) / this.spec.height) * db.length);
        const [r, g, b] = heat(db[bin]);
        spectrumColumn.data.set([r, g, b, 255], 4 * y);
      }
      this.specContext.putImageData(spectrumColumn, x, 0);
    }
  }

  // The playing position: a thin line over both views.
  drawPlayhead(fraction) {
    const x = `${(100 * fraction).toFixed(3)}%`;
    if (x === this.playhead) return;
    this.playhead = x;
    $('playhead').style.left = x;
  }
}

// ---------------------------------------------------------------- the page

const worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
const views = new Views(ui.waveform, ui.spectrogram);
const playback = new Playback(updateClock);

const state = {
  job: 0,
  name: '',
  stream: undefined, // the coded bytes
  info: undefined,
  coded: undefined, // Track of the decoding
  original: undefined, // Track of the WAV the stream was coded from
  pcm: undefined, // the whole decoding, once done
  startedAt: 0,
  shownBlocks: 0,
};

function currentTrack() {
  return trackInputs.find((i) => i.checked).value === 'original' && state.original ? state.original : state.coded;
}

function updateClock() {
  const track = currentTrack();
  const seconds = playback.now();
  ui.position.textContent = formatTime(seconds * 1000);
  if (!seekDragged) ui.seek.value = String(seconds);
  ui.play.textContent = playback.playing ? 'Pause' : 'Play';
  if (track) views.drawPlayhead(Math.min(1, seconds / Math.max(track.seconds, 1e-3)));
}

function describe(info) {
  const bits = info.blocks.reduce((n, b) => n + b.bytes, 19) * 8;
  const rows = [
    ['file', state.name],
    ['bytes', String(state.stream.length)],
    ['coding mode', `${info.codingMode} (from ${info.modeSource})`],
    ['duration', formatTime(info.durationMs)],
    ['frames', String(info.frames)],
    ['bit rate', info.durationMs > 0 ? `${Math.round(bits / (info.durationMs / 1000))} bit/s` : '—'],
    ['problems', info.problems.length ? info.problems.map((p) => `${p.kind} at byte ${p.offset}`).join('; ') : 'none'],
    ['PCM SHA-256', '…'],
  ];
  ui.summary.replaceChildren(...rows.flatMap(([k, v]) => {
    const dt = document.createElement('dt');
    dt.textContent = k;
    const dd = document.createElement('dd');
    dd.textContent = v;
    if (k === 'PCM SHA-256') dd.id = 'pcm-sha256';
    if (k === 'duration') dd.id = 'stream-duration';
    return [dt, dd];
  }));
  const fields = [['1–2', 'sample rate', `${info.header.sampleRate} Hz`], ['3–4', 'version', String(info.header.version)]];
  info.header.extra.forEach((v, i) => fields.push([`${5 + 2 * i}–${6 + 2 * i}`, `extra ${i}`, hex16(v)]));
  ui.headerFields.replaceChildren(...fields.map((cells) => row(cells)));
  ui.blocks.replaceChildren();
  state.shownBlocks = 0;
  ui.blockCount.textContent = `(${info.blocks.length})`;
  showMoreBlocks();
}

function row(cells) {
  const tr = document.createElement('tr');
  for (const c of cells) {
    const td = document.createElement('td');
    td.textContent = c;
    tr.append(td);
  }
  return tr;
}

// The block table grows a thousand rows at a time: an hour is 15,000 blocks.
function showMoreBlocks() {
  const blocks = state.info.blocks;
  const end = Math.min(blocks.length, state.shownBlocks + 1000);
  const fragment = document.createDocumentFragment();
  for (let i = state.shownBlocks; i < end; i++) {
    const b = blocks[i];
    fragment.append(row([i, b.offset, b.bytes, blockTypeName(b.type), b.frames, formatTime(b.startMs), `${b.durationMs} ms`]));
  }
  ui.blocks.append(fragment);
  state.shownBlocks = end;
  ui.moreBlocks.hidden = end >= blocks.length;
}

function settings() {
  return { rate: Number(ui.rate.value), bits: Number(ui.bits.value), enhance: ui.enhance.checked };
}

// Decodes the stream (again) with the settings; keeps the playing position.
// The original, playing, plays on: the settings change only the decoding.
function decodeStream() {
  const resume = playback.playing && playback.track === state.coded;
  const at = playback.now();
  if (resume) playback.pause();
  const { rate, bits, enhance } = settings();
  state.decoding = `${rate} Hz ${bits}-bit${enhance ? ' postfiltered' : ''}`;
  state.job += 1;
  state.coded = undefined;
  state.pcm = undefined;
  state.startedAt = performance.now();
  state.resume = resume ? at : undefined;
  playback.position = at;
  document.body.dataset.state = 'decoding';
  ui.download.disabled = true;
  showError('');
  setStatus(`Decoding ${state.name} at ${rate} Hz, ${bits}-bit${enhance ? ', postfiltered' : ''}…`);
  views.clear();
  worker.postMessage({ job: state.job, type: 'open', bytes: state.stream, rate, bits, enhance });
}

async function finishDecoding() {
  const track = state.coded;
  track.complete = true;
  state.pcm = track.joined();
  const elapsed = performance.now() - state.startedAt;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array(state.pcm.buffer, state.pcm.byteOffset, state.pcm.byteLength)));
  const sha = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
  const shaCell = $('pcm-sha256');
  if (shaCell) shaCell.textContent = sha;
  ui.download.disabled = false;
  ui.seek.max = String(track.seconds);
  // What the PCM shown is: tests (and curious readers) find it on the body.
  document.body.dataset.decoded = state.decoding;
  if (document.body.dataset.state !== 'error') document.body.dataset.state = 'ready';
  const seconds = track.length / track.rate;
  if (!ui.error.textContent) {
    setStatus(`Decoded ${formatTime(seconds * 1000)} of speech in ${Math.round(elapsed)} ms (${Math.round(seconds / (elapsed / 1000))}× real time), ${state.pcm.byteLength} bytes of PCM.`);
  }
}

worker.onmessage = ({ data }) => {
  if (data.job !== state.job) return;
  if (data.type === 'info') {
    state.info = data.info;
    const { rate } = settings();
    state.coded = new Track(rate, Math.round((data.info.durationMs * rate) / 1000));
    describe(data.info);
    ui.duration.textContent = formatTime(data.info.durationMs);
    ui.seek.max = String(data.info.durationMs / 1000);
    ui.seek.disabled = false;
    ui.play.disabled = false;
    if (data.info.blocks.length === 0) finishDecoding();
  } else if (data.type === 'chunk') {
    state.coded.add(data.pcm);
    views.drawPiece(state.coded, state.coded.chunks[state.coded.chunks.length - 1]);
    if (state.resume !== undefined) {
      const at = state.resume;
      state.resume = undefined;
      if (currentTrack() === state.coded) playback.play(state.coded, at);
    } else if (playback.playing && playback.track === state.coded) {
      playback.schedule();
    }
    if (data.done) finishDecoding();
  } else if (data.type === 'error') {
    document.body.dataset.state = 'error';
    showError(`${state.name}: ${data.message}`);
    setStatus(state.coded?.length ? 'Everything before the damage is decoded and plays.' : 'Nothing could be decoded.');
    if (state.coded) finishDecoding();
  } else if (data.type === 'encoded') {
    openStream(data.bytes, `${state.name} (coded here)`, state.original);
  }
};

function openStream(bytes, name, original) {
  playback.pause();
  playback.position = 0;
  state.name = name;
  state.stream = bytes;
  state.original = original;
  trackInputs[1].disabled = !original;
  if (!original) trackInputs[0].checked = true;
  forgetShownStream();
  decodeStream();
}

// Takes the last stream's figures off the page: the new one's come with its
// info, and one that cannot be read has none to show.
function forgetShownStream() {
  state.info = undefined;
  ui.summary.replaceChildren();
  ui.headerFields.replaceChildren();
  ui.blocks.replaceChildren();
  ui.blockCount.textContent = '';
  ui.moreBlocks.hidden = true;
  ui.duration.textContent = formatTime(0);
  ui.seek.max = '0';
  ui.seek.disabled = true;
  ui.play.disabled = true;
  updateClock();
}

// A WAV is the original: it is coded here (at 8000 Hz, resampled by the
// browser when it has another rate) and the coded version decoded as usual.
async function openWav(bytes, name) {
  const wav = readWav(bytes);
  const original = trackOfFloats(wav.samples, wav.sampleRate);
  const mode = Number(ui.encodeMode.value);
  setStatus(`Coding ${name} (${wav.sampleRate} Hz, ${wav.channels} channel${wav.channels > 1 ? 's' : ''}) in coding mode ${mode}…`);
  const speech = wav.sampleRate === 8000 ? wav.samples : await resampleTo8000(wav.samples, wav.sampleRate);
  state.name = name;
  state.original = original;
  state.job += 1;
  worker.postMessage({ job: state.job, type: 'encode', samples: speech, mode });
  return original;
}

async function openFile(bytes, name) {
  showError('');
  try {
    const isWav = bytes.length >= 12 && String.fromCharCode(...bytes.subarray(0, 4)) === 'RIFF';
    if (isWav) await openWav(bytes, name);
    else openStream(bytes, name, undefined);
  } catch (e) {
    // Nothing of the new file was taken: say so, and what is still open,
    // instead of leaving a 'Coding…' status standing.
    document.body.dataset.state = 'error';
    showError(`${name}: ${e.message}`);
    setStatus(state.stream ? `${name} was not opened; ${state.name} stays open.` : 'Open a file to begin.');
  }
}

async function fetchBytes(path) {
  const response = await fetch(new URL(path, import.meta.url));
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

ui.sample.addEventListener('click', async () => {
  const [stream, wav] = await Promise.all([fetchBytes('../samples/lv0880.m1.ruv'), fetchBytes('../samples/lv0880.wav')]);
  const { samples, sampleRate } = readWav(wav);
  showError('');
  openStream(stream, 'lv0880.m1.ruv', trackOfFloats(samples, sampleRate));
});

ui.file.addEventListener('change', async () => {
  const file = ui.file.files[0];
  if (file) await openFile(new Uint8Array(await file.arrayBuffer()), file.name);
  ui.file.value = '';
});

document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const file = e.dataTransfer.files[0];
  if (file) await openFile(new Uint8Array(await file.arrayBuffer()), file.name);
});

ui.play.addEventListener('click', () => {
  const track = currentTrack();
  if (!track) return;
  if (playback.playing) playback.pause();
  else playback.play(track, playback.position);
});

// The slider follows the clock except while a pointer drags it; focus alone
// (a keyboard user's, or a click's) does not hold it where it was.
let seekDragged = false;
ui.seek.addEventListener('pointerdown', () => { seekDragged = true; });
for (const type of ['pointerup', 'pointercancel']) document.addEventListener(type, () => { seekDragged = false; });
ui.seek.addEventListener('input', () => playback.seek(Number(ui.seek.value), currentTrack()));

// The arrow keys move by SEEK_KEY_STEP seconds: the slider's own step is
// 10 ms, fine for a pointer, but a key press that far is not heard.
// Home, End, Page Up and Page Down keep the slider's own moves.
const SEEK_KEY_STEP = 5;
const SEEK_KEYS = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 };
ui.seek.addEventListener('keydown', (e) => {
  const direction = SEEK_KEYS[e.key];
  if (!direction || e.altKey || e.ctrlKey || e.metaKey) return;
  e.preventDefault();
  const to = Math.min(Number(ui.seek.max), Math.max(0, playback.now() + direction * SEEK_KEY_STEP));
  ui.seek.value = String(to);
  playback.seek(to, currentTrack());
});

for (const input of trackInputs) {
  input.addEventListener('change', () => {
    if (playback.playing) playback.play(currentTrack(), playback.now());
    updateClock();
  });
}

for (const control of [ui.rate, ui.bits, ui.enhance]) {
  control.addEventListener('change', () => {
    if (state.stream) decodeStream();
  });
}

ui.moreBlocks.addEventListener('click', showMoreBlocks);

ui.download.addEventListener('click', () => {
  if (!state.pcm) return;
  const url = URL.createObjectURL(new Blob([writeWav(state.pcm, state.coded.rate)], { type: 'audio/wav' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = `${state.name.replace(/\.ruv$/, '').replace(/[^\w.-]+/g, '_')}.wav`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
});
