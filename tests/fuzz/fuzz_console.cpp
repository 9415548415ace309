// SPDX-License-Identifier: MIT
// The console word stream: the fuzzed bytes are standard input of the console loop (which
// reaches XBoard and UCI mode too when the bytes say "xboard" or "uci").
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init(fuzz::SMALL_BOOK);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_console(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
