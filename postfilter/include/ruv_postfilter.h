/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* ruv_postfilter: a listener's postfilter for decoded ruv speech.
 *
 * It sharpens the formants and the pitch harmonics of the decoder's 8000 Hz
 * output and keeps its loudness, which makes low-rate speech sound cleaner.
 * It works on decoded PCM alone (any decoder's 16-bit output at 8000 Hz, a
 * frame of 240 samples at a time), in integer arithmetic: the same input gives
 * the same output bytes on every CPU, compiler and WebAssembly engine. It is
 * opt-in: the decoder library's own output is never altered by it.
 *
 * Calling order: RuvPostfilterWorkSpaceNeeded, allocate that many bytes
 * (aligned to 8), RuvPostfilterCreate, then one RuvPostfilterFrame (in place
 * at 8000 Hz) or RuvPostfilterFrameOutput (converted to the configured output)
 * per decoded frame, in stream order. A postfilter carries state from frame to
 * frame: use one per stream, one thread at a time. Nothing allocates; free the
 * workspace when done. A frame of silence may be passed where a player
 * inserts silence. */
#ifndef RUV_POSTFILTER_H
#define RUV_POSTFILTER_H

#include <stdint.h>

#include "ruv_format.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RUV_POSTFILTER_FRAME_SAMPLES 240
/* The most workspace any configuration needs (a converted output rate). */
#define RUV_POSTFILTER_WORKSPACE_BYTES_MAX 16384u

/* The output of RuvPostfilterFrameOutput: the decoder's rate options
 * (RUV_RATE_8000, RUV_RATE_22050, RUV_RATE_11025), converted by the same
 * polyphase stage as the decoder's, and 16-bit signed little-endian samples
 * or, with eightBit set, unsigned 8-bit ones with the decoder's dither. */
typedef struct RuvPostfilterConfig {
  uint32_t rateOption;
  uint32_t eightBit;
} RuvPostfilterConfig;

typedef struct RuvPostfilter* RuvPostfilterHandle;

/* Workspace bytes for `config`; 0 when the configuration is not valid. */
uint32_t RuvPostfilterWorkSpaceNeeded(const RuvPostfilterConfig* config);

/* Builds a postfilter in `workspace` (RuvPostfilterWorkSpaceNeeded bytes,
 * 8-byte aligned); NULL when the configuration is not valid. */
RuvPostfilterHandle RuvPostfilterCreate(void* workspace, const RuvPostfilterConfig* config);

/* Postfilters one frame of 240 samples at 8000 Hz in place. */
void RuvPostfilterFrame(RuvPostfilterHandle filter, int16_t* frame);

/* Postfilters one frame of 240 samples at 8000 Hz (left as it was) and writes
 * it at the configured rate and width to `output` (room for the decoder's
 * RUV_MAX_FRAME_BYTES_22050, 1324 bytes); returns the bytes written. */
uint32_t RuvPostfilterFrameOutput(RuvPostfilterHandle filter, const int16_t* frame, uint8_t* output);

#ifdef __cplusplus
}
#endif

#endif /* RUV_POSTFILTER_H */
