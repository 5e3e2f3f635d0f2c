/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* decode_to_raw: decodes a ruv stream to 16-bit little-endian PCM at 8000 Hz.
 *   cc decode_to_raw.c $(pkg-config --cflags --libs ruv) -o decode_to_raw
 *   ./decode_to_raw 1 samples/lv0880.m1.ruv lv0880.raw     (1: the stream's coding mode)
 *   aplay -f S16_LE -r 8000 lv0880.raw
 * The library does not say how long a block is: the host finds each block's
 * end from its header and the frame lengths of the coding mode. Streams of
 * up to 4 MiB (two hours in coding mode 1). */
#include <stdio.h>
#include <stdlib.h>
#include <ruv.h>

/* Bit `pos` of the stream (0 is the top bit of the first byte), 0 past its end. */
static unsigned BitAt(const unsigned char *data, size_t size, size_t pos) {
  return pos / 8 < size ? (data[pos / 8] >> (7 - pos % 8)) & 1u : 0u;
}

/* Bytes of the block at `data`: its header, its frames, padding to a whole byte. */
static size_t BlockBytes(const unsigned char *data, size_t size, uint32_t mode) {
  uint32_t type = 0, durationMs = 0, f, s;
  size_t bits = 8; /* a frameless block is one byte */
  RuvDBlockQuery(data, &type, &durationMs);
  if (type == RUV_BLOCK_TYPE_FRAMES8) bits = RUV_BLOCK_HEADER_BITS_FRAMES8;
  if (type == RUV_BLOCK_TYPE_SILENT) bits = RUV_BLOCK_HEADER_BITS_SILENT;
  if (type == RUV_BLOCK_TYPE_COUNTED) bits = RUV_BLOCK_HEADER_BITS_COUNTED;
  for (f = 0; f < durationMs / RUV_FRAME_MS; ++f) {
    size_t frame = mode == RUV_MODE_BOTH_CODEBOOKS ? RUV_FRAME_BITS_MODE0
                 : mode == RUV_MODE_CODEBOOK_B     ? RUV_FRAME_BITS_MODE1
                                                   : RUV_FRAME_BITS_MODE2_BASE;
    if (mode == RUV_MODE_PER_SUBFRAME) /* a flag per subframe adds its fixed codebooks */
      for (s = 0; s < RUV_SUBFRAMES; ++s)
        frame += RUV_FRAME_BITS_MODE2_FIXED * BitAt(data, size, bits + RUV_MODE2_FLAGS_BIT_OFFSET + s);
    bits += frame;
  }
  return (bits + 7) / 8;
}

int main(int argc, char **argv) {
  static unsigned char stream[1 << 22], pcm[RUV_MAX_COUNTED_FRAMES * RUV_MAX_FRAME_BYTES_8000];
  RuvDecoderConfig config = {RUV_RATE_8000, 0 /* 16-bit */, 0, 1 /* version */, 0 /* mode */, 0, 0};
  RuvSpeechHeader header;
  RuvDecoderHandle decoder;
  uint32_t size = 0, status = RuvSuccess;
  size_t length, offset;
  void *workspace;
  FILE *in, *out;

  if (argc != 4) {
    fprintf(stderr, "usage: decode_to_raw MODE IN.ruv OUT.raw   (MODE: 0, 1 or 2)\n");
    return 2;
  }
  config.codingMode = (uint32_t)atoi(argv[1]);
  if (!(in = fopen(argv[2], "rb"))) { perror(argv[2]); return 3; }
  length = fread(stream, 1, sizeof stream, in);
  fclose(in);

  RuvDecodeHook();
  if (RuvSpeechHeaderUnpack(stream, (uint32_t)length, &header) != RuvSuccess) {
    fprintf(stderr, "%s: not a ruv stream\n", argv[2]);
    return 1;
  }
  if (RuvDecodeWorkSpaceNeeded(&size, &config) != RuvSuccess) return 2;
  workspace = malloc(size); /* malloc aligns to at least RUV_WORKSPACE_ALIGNMENT (8) */
  if (!workspace || RuvDecodeCreate(&decoder, &config, workspace) != RuvSuccess) return 2;
  if (!(out = fopen(argv[3], "wb"))) { perror(argv[3]); return 3; }

  for (offset = RUV_STREAM_HEADER_BYTES; offset < length;
       offset += BlockBytes(stream + offset, length - offset, config.codingMode)) {
    uint32_t bytes = 0, blockStatus = 0;
    uint32_t available = (uint32_t)(length - offset < RUV_MAX_BLOCK_INPUT_BYTES ? length - offset : RUV_MAX_BLOCK_INPUT_BYTES);
    status = RuvDecodeBlock(decoder, stream + offset, available, pcm, &bytes, &blockStatus, 1 /* silence */);
    if (status != RuvSuccess) {
      fprintf(stderr, "%s: block at byte %lu: status 0x%X\n", argv[2], (unsigned long)offset, (unsigned)status);
      break;
    }
    if (blockStatus == RUV_BLOCK_END) break;
    fwrite(pcm, 1, bytes, out);
  }
  RuvDecodeDestroy(decoder);
  free(workspace);
  RuvDecodeUnhook();
  return fclose(out) == 0 && status == RuvSuccess ? 0 : 1;
}
