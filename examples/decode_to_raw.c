/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* decode_to_raw: decodes a ruv stream to 16-bit little-endian PCM at 8000 Hz.
 *   cc decode_to_raw.c $(pkg-config --cflags --libs ruvfile) -o decode_to_raw
 *   ./decode_to_raw - samples/lv0880.m1.ruv lv0880.raw    (-: find the coding mode)
 *   aplay -f S16_LE -r 8000 lv0880.raw
 * ruvfile frames the stream (where each block ends, which coding mode it
 * uses) and feeds the blocks to the decoder library; the host only reads
 * bytes and writes samples. Blocks of a stream that arrives over a network
 * could be lost: RuvFileLoseNext(file, 1, ...) conceals one. */
#include <stdio.h>
#include <stdlib.h>
#include <ruvfile.h>

/* ruvfile reads the stream through this callback, as far as it needs. */
static int64_t ReadFromFile(void *user, void *buffer, size_t bytes) {
  size_t got = fread(buffer, 1, bytes, (FILE *)user);
  return ferror((FILE *)user) ? -1 : (int64_t)got;
}

int main(int argc, char **argv) {
  static unsigned char pcm[RUVFILE_MAX_BLOCK_BYTES]; /* enough for any one block */
  RuvFileCallbacks callbacks = {ReadFromFile, NULL, NULL};
  RuvFileOptions options;
  RuvFileError error;
  RuvFile *file = NULL;
  int32_t status;
  size_t written;
  FILE *in, *out;

  if (argc != 4) {
    fprintf(stderr, "usage: decode_to_raw MODE IN.ruv OUT.raw   (MODE: 0, 1, 2 or - to find it)\n");
    return 2;
  }
  RuvFileOptionsInit(&options); /* 8000 Hz, 16-bit, silent blocks as silence */
  options.codingMode = argv[1][0] == '-' ? -1 : atoi(argv[1]);
  if (!(in = fopen(argv[2], "rb"))) { perror(argv[2]); return 3; }
  callbacks.user = in;
  if (RuvFileOpenCallbacks(&callbacks, &options, &file, &error) != RUVFILE_OK) {
    fprintf(stderr, "%s: byte %llu: %s (%s)\n", argv[2], (unsigned long long)error.byteOffset, error.message,
            error.name);
    return 1;
  }
  if (!(out = fopen(argv[3], "wb"))) { perror(argv[3]); return 3; }

  /* One block at a time, to the end or to the first damage. */
  while ((status = RuvFileDecodeNext(file, pcm, sizeof pcm, &written, NULL)) == RUVFILE_OK) {
    fwrite(pcm, 1, written, out);
  }
  if (status != RUVFILE_END) {
    const RuvFileError *last = RuvFileLastError(file);
    fprintf(stderr, "%s: byte %llu: %s\n", argv[2], (unsigned long long)last->byteOffset, last->message);
  }
  RuvFileClose(file);
  fclose(in);
  return fclose(out) == 0 && status == RUVFILE_END ? 0 : 1;
}
