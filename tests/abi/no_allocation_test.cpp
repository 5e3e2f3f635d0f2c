// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Decoding allocates nothing: malloc and its kin are interposed and counted
// around create, decode and destroy of decoders at every rate.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "ruv.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

extern "C" {
// The interposed allocator forwards to the real one found through dlsym.
void* malloc(size_t n) {
  static auto real = reinterpret_cast<void* (*)(size_t)>(dlsym(RTLD_NEXT, "malloc"));
  if (counting) ++allocations;
  return real(n);
}
void* calloc(size_t n, size_t m) {
  static auto real = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(RTLD_NEXT, "calloc"));
  if (counting) ++allocations;
  return real ? real(n, m) : nullptr;  // dlsym itself may calloc before `real` is known
}
void* realloc(void* p, size_t n) {
  static auto real = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(RTLD_NEXT, "realloc"));
  if (counting) ++allocations;
  return real(p, n);
}
}

namespace {

TEST(NoAllocation, CreateDecodeDestroyAllocateNothing) {
  const uint8_t blocks[][4] = {{0x00, 0x12, 0x34, 0x56}, {0xC0, 0xFF, 0x00, 0xAA}, {0xFA, 0x02, 0x77, 0x01}, {0xF9}};
  std::vector<uint8_t> output(8 * RUV_MAX_FRAME_BYTES_22050);
  std::vector<uint64_t> workspace(RUV_WORKSPACE_BYTES_CONVERTED / 8 + 1);
  RuvDecodeHook();
  for (uint32_t rate : {0u, 4u, 5u}) {
    for (uint32_t mode : {0u, 1u, 2u}) {
      const RuvDecoderConfig config{rate, mode == 1 ? RUV_FLAG_8BIT : 0u, 0, 1, mode, 0, 0};
      counting = true;
      uint32_t size = 0, bytes = 0, status = 0;
      RuvDecoderHandle handle = nullptr;
      ASSERT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
      ASSERT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), 0u);
      for (const auto& block : blocks) {
        for (uint32_t silence : {0u, 1u}) RuvDecodeBlock(handle, block, sizeof block, output.data(), &bytes, &status, silence);
      }
      ASSERT_EQ(RuvDecodeDestroy(handle), 0u);
      counting = false;
    }
  }
  RuvDecodeUnhook();
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
