// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The golden vectors as data linked into the image (vector_data.cmake).
#pragma once

#include <ruv.h>

struct M4Vector {
  const char* name;
  uint32_t mode;
  const uint8_t* bytes;
  uint32_t size;
  const uint16_t* blockLengths;  // the first block follows the 19-byte header
  uint32_t blocks;
};

// One line of golden.txt: a decoding of kVectors[vector] and its checksum.
struct M4Golden {
  uint32_t vector, rateOption, flags, silenceWanted;
  uint64_t checksum;
};

extern const M4Vector kVectors[];
extern const uint32_t kVectorCount;
extern const M4Golden kGolden[];
extern const uint32_t kGoldenCount;
