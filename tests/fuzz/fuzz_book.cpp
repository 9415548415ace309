// SPDX-License-Identifier: MIT
// The content of book.txt: the fuzzed bytes become the book, then a fixed session asks the book
// for every move of both sides, up to and past its 25-ply limit when its lines reach that far,
// in the console and in UCI mode. "sd 0" keeps the search out of the way: where the book has
// no move, the engine finds none and stops until the next "on".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

std::string session() {
    std::string s = "sd 0\n";
    for (int i = 0; i < 28; i++) s += "on\noff\n";
    s += "new\n";
    for (int i = 0; i < 3; i++) s += "on\noff\n";
    s += "uci\nposition startpos moves e2e4\ngo depth 1\nposition startpos\ngo depth 1\nquit\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::work_dir() + "/book.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    static const std::string text = session();
    fuzz::run_console(text);
    return 0;
}
