/*
 * decode_to_raw: a minimal host of the ruv decoder.
 *   decode_to_raw MODE IN.ruv OUT.raw     (MODE: the stream's coding mode, 0, 1 or 2)
 * Writes 16-bit little-endian mono PCM at 8000 Hz. The library does not say
 * how long a block is, so the host walks the block header and the frame
 * lengths of the coding mode itself, as shown in BlockLength below.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ruv.h"

/* Bit `pos` (0 = the most significant bit of byte 0) of the stream, 0 past its end. */
static unsigned BitAt(const unsigned char *data, size_t size, size_t pos) {
  return pos / 8 < size ? (data[pos / 8] >> (7 - pos % 8)) & 1u : 0u;
}

/* Bits of the frame that starts `pos` bits into the stream. */
static size_t FrameBits(const unsigned char *data, size_t size, size_t pos, uint32_t mode) {
  unsigned s, flagged = 0;
  if (mode == RUV_MODE_BOTH_CODEBOOKS) return RUV_FRAME_BITS_MODE0;
  if (mode == RUV_MODE_CODEBOOK_B) return RUV_FRAME_BITS_MODE1;
  for (s = 0; s < RUV_SUBFRAMES; ++s) flagged += BitAt(data, size, pos + RUV_MODE2_FLAGS_BIT_OFFSET + s);
  return RUV_FRAME_BITS_MODE2_BASE + RUV_FRAME_BITS_MODE2_FIXED * flagged;
}

/* Bytes taken by the block at `data`: its header, its frames, padding to a byte.
 * A frameless block is a single byte. */
static size_t BlockLength(const unsigned char *data, size_t size, uint32_t mode) {
  uint32_t type = 0, durationMs = 0, frames, f;
  size_t bits;
  RuvDBlockQuery(data, &type, &durationMs);
  frames = durationMs / RUV_FRAME_MS;
  bits = type == RUV_BLOCK_TYPE_FRAMES8   ? RUV_BLOCK_HEADER_BITS_FRAMES8
       : type == RUV_BLOCK_TYPE_SILENT    ? RUV_BLOCK_HEADER_BITS_SILENT
       : type == RUV_BLOCK_TYPE_COUNTED   ? RUV_BLOCK_HEADER_BITS_COUNTED
                                          : 8;
  for (f = 0; f < frames; ++f) bits += FrameBits(data, size, bits, mode);
  return (bits + 7) / 8;
}

int main(int argc, char **argv) {
  RuvDecoderConfig config = {RUV_RATE_8000, 0, 0, 1, 0, 0, 0};
  RuvSpeechHeader header;
  RuvDecoderHandle decoder;
  unsigned char *stream, *pcm;
  void *workspace;
  uint32_t size = 0;
  size_t length, offset;
  FILE *in, *out;

  if (argc != 4) {
    fprintf(stderr, "usage: decode_to_raw MODE IN.ruv OUT.raw\n");
    return 2;
  }
  config.codingMode = (uint32_t)atoi(argv[1]);
  in = fopen(argv[2], "rb");
  if (!in) { perror(argv[2]); return 3; }
  stream = malloc(1 << 24);
  length = fread(stream, 1, 1 << 24, in);
  fclose(in);

  RuvDecodeHook();
  if (RuvSpeechHeaderUnpack(stream, (uint32_t)length, &header) != RuvSuccess) {
    fprintf(stderr, "%s: not a ruv stream\n", argv[2]);
    return 3;
  }
  RuvDecodeWorkSpaceNeeded(&size, &config);
  workspace = malloc(size);
  pcm = malloc(255 * RUV_MAX_FRAME_BYTES_8000); /* a counted block may hold 255 frames */
  if (RuvDecodeCreate(&decoder, &config, workspace) != RuvSuccess) return 3;
  out = fopen(argv[3], "wb");
  if (!out) { perror(argv[3]); return 4; }

  for (offset = RUV_STREAM_HEADER_BYTES; offset < length;) {
    uint32_t bytes = 0, blockStatus = 0, status;
    size_t blockLength = BlockLength(stream + offset, length - offset, config.codingMode);
    uint32_t available = (uint32_t)(length - offset < RUV_MAX_BLOCK_INPUT_BYTES ? length - offset : RUV_MAX_BLOCK_INPUT_BYTES);
    status = RuvDecodeBlock(decoder, stream + offset, available, pcm, &bytes, &blockStatus, 1);
    if (status != RuvSuccess) {
      fprintf(stderr, "%s: block at byte %zu: status 0x%X\n", argv[2], offset, status);
      return 3;
    }
    fwrite(pcm, 1, bytes, out);
    if (blockStatus == RUV_BLOCK_END) break;
    offset += blockLength;
  }
  RuvDecodeDestroy(decoder);
  RuvDecodeUnhook();
  fclose(out);
  free(pcm);
  free(workspace);
  free(stream);
  return 0;
}
