/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* The public header compiles as C99 and is enough to decode: a minimal host. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ruv.h"

/* Every step that fails returns its own number, 1 to 7, so the exit status tells which call broke. */
int main(void) {
  /* C fills the bytes not listed with zeros. Bytes 1 and 2 hold the rate, 0x1F40 = 8000. */
  static const unsigned char header[19] = {0xF8, 0x1F, 0x40, 0x00, 0x01};
  static const unsigned char eightZeroFrames[200] = {0}; /* code 0: eight frames, all codes 0 */
  RuvSpeechHeader info;
  RuvDecoderConfig config = {RUV_RATE_22050, RUV_FLAG_8BIT, 0, 1, 1, 0, 0};
  RuvDecoderHandle decoder = NULL;
  uint32_t size = 0, bytes = 0, status = 0, blockStatus = 0;
  unsigned char *output = malloc(8 * RUV_MAX_FRAME_BYTES_22050);
  void *workspace;

  if (RuvDecodeHook() != RuvSuccess) return 1;
  if (RuvSpeechHeaderUnpack(header, sizeof header, &info) != RuvSuccess || info.sampleRate != 8000) return 2;
  if (RuvDecodeWorkSpaceNeeded(&size, &config) != RuvSuccess || size != RUV_WORKSPACE_BYTES_CONVERTED) return 3;
  workspace = malloc(size);
  if (RuvDecodeCreate(&decoder, &config, workspace) != RuvSuccess) return 4;
  status = RuvDecodeBlock(decoder, eightZeroFrames, sizeof eightZeroFrames, output, &bytes, &blockStatus, 1);
  /* A frame of 240 samples at 8000 Hz is 661.5 at 22050 Hz, so frames alternate between 661 and
     662; with 8-bit samples that is 5292 bytes. */
  if (status != RuvSuccess || blockStatus != RUV_BLOCK_DECODED || bytes != 4 * 661 + 4 * 662) return 5;
  /* The second destroy must refuse the stale handle. The workspace is freed only after both calls. */
  if (RuvDecodeDestroy(decoder) != RuvSuccess || RuvDecodeDestroy(decoder) != RuvErrBadHandle) return 6;
  if (RuvDecodeUnhook() != RuvSuccess) return 7;
  free(workspace);
  free(output);
  puts("decoded 8 frames from C");
  return 0;
}
