/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* The postfilter's header compiles as C99, and a C host runs a frame through it. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "ruv_postfilter.h"

int main(void) {
  RuvPostfilterConfig config = {RUV_RATE_11025, 0};
  uint32_t bytes = RuvPostfilterWorkSpaceNeeded(&config);
  void* workspace = malloc(bytes);
  RuvPostfilterHandle filter = workspace ? RuvPostfilterCreate(workspace, &config) : NULL;
  int16_t frame[RUV_POSTFILTER_FRAME_SAMPLES];
  uint8_t output[1324];
  uint32_t written;
  int n;
  if (filter == NULL) return 1;
  for (n = 0; n < RUV_POSTFILTER_FRAME_SAMPLES; ++n) frame[n] = (int16_t)((n % 40) * 400 - 8000);
  written = RuvPostfilterFrameOutput(filter, frame, output);
  RuvPostfilterFrame(filter, frame);
  free(workspace);
  /* 240 samples at 8000 Hz become 330 or 331 at 11025 Hz, two bytes each. */
  if (written != 660 && written != 662) {
    fprintf(stderr, "wrote %u bytes\n", (unsigned)written);
    return 1;
  }
  return 0;
}
