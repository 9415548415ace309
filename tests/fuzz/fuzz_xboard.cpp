// SPDX-License-Identifier: MIT
// The XBoard line stream: the console enters XBoard mode, then the fuzzed bytes follow.
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init(fuzz::SMALL_BOOK);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_console("xboard\n" + std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
