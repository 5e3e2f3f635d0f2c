/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * ruv_format.h: the coded stream's format and the PCM output options, as
 * numbers a host needs to frame a stream and size its buffers. Included by
 * ruv.h; hosts include ruv.h.
 *
 * A stream is a 19-byte header followed by blocks. Every block starts on a
 * byte boundary with a prefix-coded block header; an eight-frame or silent
 * block then carries eight frames, a counted block as many as its 8-bit count
 * says, and the frames follow each other without alignment; the block is then
 * padded with zero bits to a whole byte. Frames carry no length: it follows
 * from the coding mode (and in coding mode 2 from four flags in the frame).
 */
#ifndef RUV_FORMAT_H
#define RUV_FORMAT_H

/* The stream header. */
#define RUV_STREAM_HEADER_BYTES 19u
#define RUV_STREAM_LEAD_BYTE 0xF8u
#define RUV_CODED_SAMPLE_RATE 8000u

/* Frames: 240 samples of 8000 Hz speech, four subframes of 60. */
#define RUV_FRAME_MS 30u
#define RUV_FRAME_SAMPLES 240u
#define RUV_SUBFRAMES 4u

/* Coding modes (RuvDecoderConfig.codingMode): which fixed codebooks the
 * frames carry. */
#define RUV_MODE_BOTH_CODEBOOKS 0u  /* codebooks A and B in every subframe */
#define RUV_MODE_CODEBOOK_B 1u      /* codebook B only, in every subframe */
#define RUV_MODE_PER_SUBFRAME 2u    /* both or neither, by a flag per subframe */
#define RUV_CODING_MODES 3u

/* Frame lengths in bits. A mode-2 frame is RUV_FRAME_BITS_MODE2_BASE bits
 * plus RUV_FRAME_BITS_MODE2_FIXED for every subframe whose flag is set; the
 * four flags, subframe 0 first, are the bits RUV_MODE2_FLAGS_BIT_OFFSET to
 * RUV_MODE2_FLAGS_BIT_OFFSET + 3 of the frame. */
#define RUV_FRAME_BITS_MODE0 194u
#define RUV_FRAME_BITS_MODE1 138u
#define RUV_FRAME_BITS_MODE2_BASE 86u
#define RUV_FRAME_BITS_MODE2_FIXED 28u
#define RUV_MODE2_FLAGS_BIT_OFFSET 82u
#define RUV_FRAME_BITS_MAX 198u /* a mode-2 frame with all four flags set */

/* Block types, as RuvDBlockQuery reports them. Any other type (2, 4, 0x100,
 * 0x200, 0x300, 0x400, 0x500) is a frameless block of one byte. */
#define RUV_BLOCK_TYPE_FRAMES8 1u      /* eight frames */
#define RUV_BLOCK_TYPE_SILENT 8u       /* eight frames the host may replace by silence */
#define RUV_BLOCK_TYPE_COUNTED 3u      /* 0 to 255 frames, counted in the header */
#define RUV_BLOCK_TYPE_END 0x8000u     /* end of the stream */
#define RUV_BLOCK_TYPE_INVALID 0xFFFFu /* no block type has this header */

/* Block headers: the bits before a block's first frame. */
#define RUV_BLOCK_HEADER_BITS_FRAMES8 1u  /* code word 0 */
#define RUV_BLOCK_HEADER_BITS_SILENT 6u   /* code word 110, then three bits that carry nothing */
#define RUV_BLOCK_HEADER_BITS_COUNTED 16u /* byte 0xFA, then the frame count */
#define RUV_BLOCK_COUNTED_LEAD_BYTE 0xFAu
#define RUV_BLOCK_END_BYTE 0xF9u
#define RUV_FRAMES_PER_BLOCK 8u           /* of an eight-frame or silent block */
#define RUV_MAX_COUNTED_FRAMES 255u

/* RuvDecodeBlock reads at most this many bytes of a block; bits past them
 * read as zeros. */
#define RUV_MAX_BLOCK_INPUT_BYTES 252u

/* RuvDecoderConfig.rateOption: the output rate. */
#define RUV_RATE_8000 0u /* no conversion */
#define RUV_RATE_22050 4u
#define RUV_RATE_11025 5u

/* RuvDecoderConfig.flags: set for 8-bit unsigned output, clear for 16-bit. */
#define RUV_FLAG_8BIT 0x2000u

#endif /* RUV_FORMAT_H */
