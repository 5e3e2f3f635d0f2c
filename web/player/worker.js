// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The player's decoding and encoding, off the page's thread. Messages in:
//   {job, type: 'open', bytes, rate, bits, enhance}   read and decode a stream
//   {job, type: 'encode', samples, mode}               code 8000 Hz speech
// Messages out, tagged with the job:
//   {type: 'info', info}                               before any PCM
//   {type: 'chunk', pcm, startMs, durationMs, done}    about 10 s of PCM at a time
//   {type: 'encoded', bytes}
//   {type: 'error', status, message, offset}
// A new 'open' ends the one before it at its next piece, so that an hour-long
// file decodes progressively and a change of rate starts over at once.
import { decodeChunks, encode, info, ready } from '../ruv.js';

let current = 0; // the newest open job

const errorMessage = (job, e) => ({ job, type: 'error', status: e.status ?? e.name, message: e.message, offset: e.offset });

// Lets queued messages (a newer job) in between pieces.
const yieldToMessages = () => new Promise((resolve) => setTimeout(resolve, 0));

async function open({ job, bytes, rate, bits, enhance }) {
  current = job;
  try {
    await ready();
    postMessage({ job, type: 'info', info: await info(bytes) });
    for await (const chunk of decodeChunks(bytes, { rate, bits, enhance, chunkMs: 10000 })) {
      if (job !== current) return;
      postMessage({ job, type: 'chunk', ...chunk }, [chunk.pcm.buffer]);
      await yieldToMessages();
      if (job !== current) return;
    }
  } catch (e) {
    if (job === current) postMessage(errorMessage(job, e));
  }
}

async function encodeSpeech({ job, samples, mode }) {
  try {
    const bytes = await encode(samples, 8000, { mode });
    postMessage({ job, type: 'encoded', bytes }, [bytes.buffer]);
  } catch (e) {
    postMessage(errorMessage(job, e));
  }
}

onmessage = ({ data }) => {
  if (data.type === 'open') open(data);
  else if (data.type === 'encode') encodeSpeech(data);
};
