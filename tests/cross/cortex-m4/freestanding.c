/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* The only C library functions the decoder calls on a bare microcontroller,
 * which every freestanding C environment has to offer (the compiler itself
 * emits calls to them): here as plain byte loops, so that the images link
 * with no C library at all. */
#include <stddef.h>

void *memcpy(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  while (n--) *d++ = *s++;
  return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dst;
}

void *memset(void *dst, int c, size_t n) {
  unsigned char *d = dst;
  while (n--) *d++ = (unsigned char)c;
  return dst;
}
