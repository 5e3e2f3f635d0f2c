// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The golden vectors on the Cortex-M4 build, linked without any C library
// and run under qemu-arm (whose Linux system calls stand in for a board's
// serial port): every decoding of golden.txt, with the checksum of
// golden_check.h, and the deepest stack the decoder used meanwhile. Prints
// "N passed, N failed"; exits 0 when all match.
#include <ruv.h>

#include <cstddef>
#include <cstdint>

#include "vector_data.h"

// The runner's stack, 64 KiB, set up by _start below.
extern "C" {
alignas(8) uint32_t ruv_m4_stack[64 * 1024 / 4];
}

namespace {

constexpr uint32_t kStackPaint = 0x5AA5C33Cu;
alignas(8) uint8_t workspace[RUV_WORKSPACE_BYTES_CONVERTED];
uint8_t output[RUV_MAX_COUNTED_FRAMES * RUV_MAX_FRAME_BYTES_22050];

// Linux system calls of 32-bit ARM (EABI): number in r7, arguments in r0-r2.
long SystemCall(long number, long a, long b, long c) {
  register long r7 __asm__("r7") = number;
  register long r0 __asm__("r0") = a;
  register long r1 __asm__("r1") = b;
  register long r2 __asm__("r2") = c;
  __asm__ volatile("svc 0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2) : "memory");
  return r0;
}
constexpr long kWrite = 4, kExitGroup = 248;

void Print(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  SystemCall(kWrite, 1, reinterpret_cast<long>(text), static_cast<long>(n));
}

// `value` in `base`, with at least `digits` digits.
void PrintNumber(uint64_t value, unsigned base = 10, unsigned digits = 1) {
  char text[24];
  char* p = text + sizeof text;
  *--p = 0;
  for (unsigned n = 0; n < digits || value != 0; ++n) {
    *--p = "0123456789abcdef"[value % base];
    value /= base;
  }
  Print(p);
}

// FNV-1a, 64 bits, numbers as little-endian bytes (as golden_check.h).
struct Checksum {
  uint64_t h = 14695981039346656037ull;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Add(b, 4);
  }
};

uint64_t Decode(const M4Golden& g) {
  const M4Vector& v = kVectors[g.vector];
  const RuvDecoderConfig config{g.rateOption, g.flags, 0, 1, v.mode, 0, 0};
  uint32_t size = 0;
  RuvDecoderHandle handle = nullptr;
  if (RuvDecodeWorkSpaceNeeded(&size, &config) != RuvSuccess || size > sizeof workspace ||
      RuvDecodeCreate(&handle, &config, workspace) != RuvSuccess) {
    return 0;
  }
  Checksum sum;
  uint32_t offset = RUV_STREAM_HEADER_BYTES;
  for (uint32_t b = 0; b < v.blocks && offset + v.blockLengths[b] <= v.size; ++b) {
    uint32_t outputBytes = 0, blockStatus = 0;
    const uint32_t status = RuvDecodeBlock(handle, v.bytes + offset, v.blockLengths[b], output, &outputBytes,
                                           &blockStatus, g.silenceWanted);
    sum.Add(status);
    sum.Add(outputBytes);
    sum.Add(blockStatus);
    sum.Add(output, outputBytes);
    offset += v.blockLengths[b];
  }
  RuvDecodeDestroy(handle);
  return sum.h;
}

// The bytes of the stack below `top` that were written since it was painted.
uint32_t StackUsedBelow(const uint32_t* top) {
  const uint32_t* p = ruv_m4_stack;
  while (p < top && *p == kStackPaint) ++p;
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(top) - reinterpret_cast<const uint8_t*>(p));
}

}  // namespace

extern "C" [[noreturn]] void RunVectors() {
  // Paint the stack below this frame, leaving room for the painting loop.
  uintptr_t sp = 0;
  __asm__ volatile("mov %0, sp" : "=r"(sp));
  uint32_t* const frame = reinterpret_cast<uint32_t*>(sp);
  for (uint32_t* p = ruv_m4_stack; p < frame - 64; ++p) *p = kStackPaint;

  uint32_t failed = 0;
  RuvDecodeHook();
  for (uint32_t i = 0; i < kGoldenCount; ++i) {
    const uint64_t sum = Decode(kGolden[i]);
    if (sum != kGolden[i].checksum) {
      ++failed;
      Print("mismatch: ");
      Print(kVectors[kGolden[i].vector].name);
      Print(" rate");
      PrintNumber(kGolden[i].rateOption);
      Print(kGolden[i].flags ? " 8bit silence" : " 16bit silence");
      PrintNumber(kGolden[i].silenceWanted);
      Print(": got ");
      PrintNumber(sum, 16, 16);
      Print("\n");
    }
  }
  RuvDecodeUnhook();
  Print("cortex-m4: stack below the runner's loop: at most ");
  PrintNumber(StackUsedBelow(frame));
  Print(" bytes\n");
  PrintNumber(kGoldenCount - failed);
  Print(" passed, ");
  PrintNumber(failed);
  Print(" failed\n");
  SystemCall(kExitGroup, failed == 0 ? 0 : 1, 0, 0);
  for (;;) {
  }
}

// The entry: the runner's own stack, then the run.
extern "C" [[noreturn]] __attribute__((naked)) void _start() {
  __asm__ volatile(
      "ldr r0, =ruv_m4_stack + 65536\n"
      "mov sp, r0\n"
      "bl RunVectors\n");
}
