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

/* Bytes taken by the block at `data`: its header, its frames, padding to a byte. */
static size_t BlockLength(const unsigned char *data, size_t size, uint32_t mode) {
  uint32_t type = 0, durationMs = 0, frames, f;
  size_t bits;
  RuvDBlockQuery(data, &type, &durationMs);
  frames = durationMs / 30;
  bits = type == RUV_BLOCK_TYPE_FRAMES8 ? 1 : type == RUV_BLOCK_TYPE_SILENT ? 6 : type == 2 ? 2
       : (type >= 0x200 && type <= 0x400) ? 5 : type == RUV_BLOCK_TYPE_COUNTED ? 16 : 8;
  for (f = 0; f < frames; ++f) {
    if (mode == 0) {
      bits += 194;
    } else if (mode == 1) {
      bits += 138;
    } else { /* four flags after the 82-bit common part; 28 bits per flag set */
      unsigned s, flagged = 0;
      for (s = 0; s < 4; ++s) flagged += BitAt(data, size, bits + 82 + s);
      bits += 86 + 28 * flagged;
    }
  }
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
