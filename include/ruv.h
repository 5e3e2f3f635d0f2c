/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * ruv.h: the ruv speech decoder, a bit-exact fixed-point CELP decoder.
 *
 * Coded speech is 8000 Hz, in frames of 240 samples (30 ms) that travel in
 * blocks. Each RuvDecodeBlock call turns one block into PCM: 16-bit signed
 * little-endian or 8-bit unsigned (128 = silence, dithered), at 8000, 22050
 * or 11025 Hz. The library allocates nothing, starts no threads, performs no
 * I/O and uses no floating point: a decoder lives in memory that the host owns.
 *
 * Calling order
 *   1. RuvDecodeHook()                      register as a user of the library
 *   2. RuvSpeechHeaderUnpack(...)           check the stream's 19-byte header
 *   3. RuvDecodeWorkSpaceNeeded(&n, &cfg)   bytes of workspace for cfg
 *   4. RuvDecodeCreate(&h, &cfg, ws)        build a decoder in those n bytes
 *   5. RuvDecodeBlock(h, ...)               once per block, in stream order
 *   6. RuvDecodeDestroy(h)                  then free or reuse the workspace
 *   7. RuvDecodeUnhook()                    end of use
 *
 * Workspace
 *   25404 bytes for 8000 Hz output, 51980 bytes for 22050 or 11025 Hz output
 *   (RUV_WORKSPACE_BYTES_8000 / RUV_WORKSPACE_BYTES_CONVERTED). The workspace
 *   must be aligned to RUV_WORKSPACE_ALIGNMENT bytes (8; memory from malloc
 *   always is). The handle is the workspace's address; the decoder keeps that
 *   address inside the workspace, so a workspace must not be moved or copied
 *   while it holds a decoder.
 *
 * Output bound per block
 *   The library takes no size for the output area. A block of N frames (N =
 *   the duration from RuvDBlockQuery divided by 30) needs at most
 *   N * RUV_MAX_FRAME_BYTES_8000 (480), N * RUV_MAX_FRAME_BYTES_22050 (1324) or
 *   N * RUV_MAX_FRAME_BYTES_11025 (662) bytes, in either sample width: 8-bit
 *   output is written as 16-bit samples first and narrowed in place. Silence
 *   for a silent block needs exactly its byte count (at most 10584 bytes).
 *   A counted block may announce up to 255 frames.
 *
 * Threads
 *   The user count of Hook/Unhook is one unguarded global: do not let those
 *   calls overlap with each other or with other calls. Different decoders are
 *   independent and may run on different threads at once; calls on one
 *   decoder must not overlap.
 *
 * Errors
 *   Every function but RuvDBlockQuery returns a status, 0 on success. A call
 *   that fails writes none of its outputs (RuvSpeechHeaderUnpack fills the
 *   record before it checks the rate and version, so that a host can see what
 *   it received). The library checks no address and no buffer size.
 */
#ifndef RUV_H
#define RUV_H

#include <stdint.h>

#include "ruv_format.h"

/* The library's version, equal to the version of the package that installed
 * this header. A host built against one major version runs with any library
 * of that major version (the shared library's SONAME carries it:
 * libruv.so.0); minor versions add, patch versions mend. Check at compile
 * time, e.g. #if RUV_VERSION_MAJOR != 0 || RUV_VERSION_MINOR < 1. */
#define RUV_VERSION_MAJOR 0
#define RUV_VERSION_MINOR 1
#define RUV_VERSION_PATCH 0

#if defined(_WIN32) && defined(RUV_BUILDING_LIBRARY)
#define RUV_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define RUV_EXPORT __attribute__((visibility("default")))
#else
#define RUV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. The high byte is a class, the low byte a code. */
#define RuvSuccess 0x0000u
#define RuvErrNotHooked 0x84B2u         /* the user count is 0 */
#define RuvErrBadHandle 0x44B4u         /* not a valid decoder (destroyed or never created) */
#define RuvErrBadHeader 0x44B5u         /* under 19 bytes, lead byte not 0xF8, or rate not 8000 */
#define RuvErrBadVersion 0x44B6u        /* header or configuration version is not 1 */
#define RuvErrBadOutputRate 0x44B7u     /* rateOption is not 0, 4 or 5 */
#define RuvErrWorkSpaceTooLarge 0x24B3u /* the workspace would exceed 65520 bytes */
#define RuvErrBadCodingMode 0x44B9u     /* the decoder's coding mode is above 2 */
#define RuvErrBadBlock 0x44BBu          /* the block header matches no block type */

/* RuvDecodeBlock blockStatus */
#define RUV_BLOCK_DECODED 0u     /* the block's frames (possibly none) were decoded */
#define RUV_BLOCK_SILENCE 1u     /* silence was written in place of a silent block */
#define RUV_BLOCK_END 0x8000u    /* end-of-stream block; nothing written */

/* RuvDBlockQuery blockType: RUV_BLOCK_TYPE_* of ruv_format.h. Output-rate
 * options and flags: RUV_RATE_* and RUV_FLAG_8BIT there. */

#define RUV_WORKSPACE_BYTES_8000 25404u
#define RUV_WORKSPACE_BYTES_CONVERTED 51980u
#define RUV_WORKSPACE_ALIGNMENT 8u
#define RUV_MAX_FRAME_BYTES_8000 480u
#define RUV_MAX_FRAME_BYTES_22050 1324u
#define RUV_MAX_FRAME_BYTES_11025 662u
#define RUV_MAX_SILENCE_BYTES 10584u

/* A decoder's options; read only during RuvDecodeWorkSpaceNeeded and
 * RuvDecodeCreate. Fields without a name are not read by the library. */
typedef struct RuvDecoderConfig {
  uint32_t rateOption; /* RUV_RATE_8000, RUV_RATE_22050 or RUV_RATE_11025 */
  uint32_t flags;      /* RUV_FLAG_8BIT or 0; no other bit has an effect */
  uint32_t reserved3;
  uint32_t version;    /* must be 1 */
  uint32_t codingMode; /* 0, 1 or 2, as the stream was coded; not checked at creation */
  uint32_t reserved6;
  uint32_t reserved7;
} RuvDecoderConfig;

/* The stream header's nine 16-bit big-endian fields, widened with zeros. */
typedef struct RuvSpeechHeader {
  uint32_t sampleRate; /* 8000 */
  uint32_t version;    /* 1 */
  uint32_t extra[7];   /* not interpreted by the library */
} RuvSpeechHeader;

/* A decoder; its address is the workspace's. */
typedef struct RuvDecoder *RuvDecoderHandle;

/* Adds one user. Always returns 0. */
RUV_EXPORT uint32_t RuvDecodeHook(void);

/* Removes one user; RuvErrNotHooked when there is none. */
RUV_EXPORT uint32_t RuvDecodeUnhook(void);

/* Writes the workspace bytes that config needs (25404 or 51980) to *sizeOut.
 * Checks: hooked, config->version == 1, rateOption 0/4/5. */
RUV_EXPORT uint32_t RuvDecodeWorkSpaceNeeded(uint32_t *sizeOut, const RuvDecoderConfig *config);

/* Builds a decoder in workspace (at least the reported size, aligned to
 * RUV_WORKSPACE_ALIGNMENT) and writes its handle to *handleOut. Any earlier
 * content of the workspace, including another decoder, is replaced. */
RUV_EXPORT uint32_t RuvDecodeCreate(RuvDecoderHandle *handleOut, const RuvDecoderConfig *config,
                                    void *workspace);

/* Invalidates the handle; the workspace may then be freed. */
RUV_EXPORT uint32_t RuvDecodeDestroy(RuvDecoderHandle handle);

/* Checks and unpacks the first 19 bytes at input (inputLength available).
 * RuvErrBadHeader: too short or lead byte not 0xF8 (record untouched), or
 * sampleRate not 8000 (record filled); RuvErrBadVersion: version not 1
 * (record filled). */
RUV_EXPORT uint32_t RuvSpeechHeaderUnpack(const void *input, uint32_t inputLength,
                                          RuvSpeechHeader *header);

/* Decodes one block that starts at input (inputLength bytes available; at
 * most 252 are read, bits past them read as zeros). Writes the PCM to output,
 * its byte count to *outputBytes and RUV_BLOCK_DECODED, RUV_BLOCK_SILENCE or
 * RUV_BLOCK_END to *blockStatus. silenceWanted == 1 replaces a silent block by
 * silence of its duration; any other value decodes its frames. The library
 * does not report the block's length: the host finds block boundaries itself.
 * An inputLength of 0 reads as zero bits, that is an eight-frame block: stop
 * calling at the end of the stream (or at its end-of-stream block).
 * On failure (RuvErrNotHooked, RuvErrBadHandle, RuvErrBadCodingMode,
 * RuvErrBadBlock, tested in this order) nothing is written. */
RUV_EXPORT uint32_t RuvDecodeBlock(RuvDecoderHandle handle, const void *input, uint32_t inputLength,
                                   void *output, uint32_t *outputBytes, uint32_t *blockStatus,
                                   uint32_t silenceWanted);

/* Reads the block header at input (one byte, two for a counted block) and
 * reports its type (RUV_BLOCK_TYPE_*, or another frameless type) and playing
 * time, 30 ms per frame. Needs no decoder and no RuvDecodeHook. */
RUV_EXPORT void RuvDBlockQuery(const void *input, uint32_t *blockType, uint32_t *durationMs);

#ifdef __cplusplus
}
#endif

#endif /* RUV_H */
