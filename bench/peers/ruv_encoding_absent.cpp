// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Built in place of ruv_encoding.cpp when the build has no encoder (tools off).
#include "ruv_encoding.h"

namespace ruv::peers {

bool EncodeWithRuvEncoder(std::span<const int16_t>, uint32_t, bench::CodedStream&, std::string& error) {
  error = "built without ruv's encoder (configure with -DRUV_BUILD_TOOLS=ON)";
  return false;
}

}  // namespace ruv::peers
