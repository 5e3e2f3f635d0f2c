// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The byte layouts of ruvfile's records in wasm32 memory, as web/ruv.js
// reads and writes them (the RUVFILE_LAYOUT table there): a change of
// ruvfile.h that moves a field fails this build instead of misreading.
#include <cstddef>

#include "ruvfile.h"

// The stringized names join into the assertion's message, so a failed build names the field, as in
// "RuvFileOptions.codingMode".
#define AT(record, field, offset) static_assert(offsetof(record, field) == (offset), #record "." #field)

AT(RuvFileOptions, codingMode, 0);
AT(RuvFileOptions, sampleRate, 4);
AT(RuvFileOptions, sampleBits, 8);
AT(RuvFileOptions, flags, 12);
AT(RuvFileOptions, readChunk, 16);
// Pointers take 4 bytes on wasm32, which puts the next field at 24; with 8-byte pointers these
// offsets would not hold.
AT(RuvFileOptions, allocator, 20);
AT(RuvFileOptions, memory, 24);
AT(RuvFileOptions, memoryBytes, 28);
// The size check notices a field appended at the end, which moves none of the offsets above.
static_assert(sizeof(RuvFileOptions) == 32);

AT(RuvFileBlock, byteOffset, 0);
AT(RuvFileBlock, startMs, 8);
AT(RuvFileBlock, startFrame, 16);
AT(RuvFileBlock, bytes, 24);
AT(RuvFileBlock, type, 28);
AT(RuvFileBlock, frames, 32);
AT(RuvFileBlock, durationMs, 36);
AT(RuvFileBlock, samples, 40);
AT(RuvFileBlock, flags, 52);
static_assert(sizeof(RuvFileBlock) == 56);

AT(RuvFileModeTrial, clean, 0);
AT(RuvFileModeTrial, problem, 24);
// This size is also the step between elements of RuvFileDetection's trials: mode 2 starts at 24 +
// 2 * 56 = 136.
static_assert(sizeof(RuvFileModeTrial) == 56);
AT(RuvFileDetection, mode, 0);
AT(RuvFileDetection, source, 4);
AT(RuvFileDetection, candidates, 8);
AT(RuvFileDetection, trials, 24);

AT(RuvFileInfo, sampleRate, 0);
AT(RuvFileInfo, version, 4);
AT(RuvFileInfo, extra, 8);
// Seven 4-byte values of `extra` starting at 8 end exactly here: 8 + 28 = 36.
AT(RuvFileInfo, codingMode, 36);
AT(RuvFileInfo, detection, 40);
// The detection record spans 24 + 3 * 56 = 192 bytes, and 40 + 192 = 232. Another coding mode or a
// larger trial would therefore shift every field from here on.
AT(RuvFileInfo, outputRate, 232);
AT(RuvFileInfo, tableComplete, 240);
AT(RuvFileInfo, endOfStream, 244);
AT(RuvFileInfo, blocks, 248);
AT(RuvFileInfo, frames, 256);
AT(RuvFileInfo, durationMs, 264);
AT(RuvFileInfo, samples, 272);
AT(RuvFileInfo, soundBytes, 280);
AT(RuvFileInfo, problem, 288);
AT(RuvFileInfo, problemOffset, 296);
AT(RuvFileInfo, problemBytes, 304);
// Whatever lies after problemBytes has no offset check here, so the total size alone covers it.
static_assert(sizeof(RuvFileInfo) == 384);

AT(RuvFileProbeResult, kind, 0);
AT(RuvFileProbeResult, headerStatus, 4);
AT(RuvFileProbeResult, taggedMode, 8);
static_assert(sizeof(RuvFileProbeResult) == 72);

AT(RuvFileBlockExtent, type, 0);
AT(RuvFileBlockExtent, frames, 4);
AT(RuvFileBlockExtent, whole, 12);
AT(RuvFileBlockExtent, bytes, 16);
static_assert(sizeof(RuvFileBlockExtent) == 24);

AT(RuvFileError, status, 0);
AT(RuvFileError, decoderStatus, 4);
AT(RuvFileError, byteOffset, 8);
AT(RuvFileError, name, 16);
AT(RuvFileError, message, 20);
static_assert(sizeof(RuvFileError) == 224);

AT(RuvFileSeekResult, block, 0);
AT(RuvFileSeekResult, landedMs, 8);
AT(RuvFileSeekResult, decodedFrames, 16);
AT(RuvFileSeekResult, exact, 24);
static_assert(sizeof(RuvFileSeekResult) == 32);
