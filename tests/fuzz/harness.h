// SPDX-License-Identifier: MIT
// Shared pieces of the libFuzzer targets: a quiet, deterministic engine in a private working
// directory, and the session's invariants checked after every command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/session.h"

namespace fuzz {

// The program's session position and searcher, which the targets drive.
inline orza::Position& pos = orza::session.pos;
inline orza::Searcher& searcher = orza::session.searcher;

// Deepest iteration a fuzzed search may reach, whatever "sd" or "go depth" asks: 1 where the
// input streams are the point (more runs a second), 2 for the FEN target's searches.
constexpr int32_t STREAM_DEPTH_CEILING = 1;
constexpr int32_t FEN_DEPTH_CEILING = 2;

// Once per process: standard output to /dev/null, a fresh directory holding book_text as
// book.txt (none when book_text is null) for the runs to work in, the fake clock, the depth
// ceiling and the invariant check after every command.
void init(const char* book_text, int32_t depth_ceiling = STREAM_DEPTH_CEILING);

// A small book for the protocol targets, so that the book's paths in each mode are reached.
extern const char* const SMALL_BOOK;

// Checks the session's state; prints what is wrong to standard error and aborts.
void check_invariants();

// Feeds text to the console loop (which may hand it on to XBoard or UCI mode) with work_dir()
// as the working directory, then closes the book the loop may have left open and checks the
// state once more.
void run_console(const std::string& text);

// The directory made by init.
const std::string& work_dir();

}  // namespace fuzz
