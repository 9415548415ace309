// SPDX-License-Identifier: MIT
// The engine's loops and searches run inside the test with their output captured, and the
// output taken apart: lines, what follows the console's start-up lines, clock fields masked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/search.h"

namespace proto {

// The console lines of the benchmark's search (its position to depth 5), which "bench" prints
// three times: the search's fingerprint, which changes whenever the search, the move ordering or
// the evaluation changes.
inline constexpr const char* BENCH_TRANSCRIPT =
    "ply      nodes  score  pv\n"
    "  1        130     20  c1e3\n"
    "  2       3441      5  g5e4 d6c7\n"
    "  3       8911     30  g5e4 d6c7 c1e3\n"
    "  4     141367     10  g5e4 d6c7 c1e3 c8d7\n"
    "  5     550778     26  c2a4 d6c7 g2d5 e6d5 c1e3\n";

// Runs fn with standard output (the C stream and descriptor 1) going to a string.
std::string capture_stdout(const std::function<void()>& fn);

// Feeds input to loop through the engine's input buffer and returns what the loop printed; the
// input is empty afterwards.
std::string run_loop(const std::function<void()>& loop, const std::string& input);
// The console loop (start-up included) on input, in the current working directory.
std::string console_session(const std::string& input);
// Runs run_search with the console's reporter to the given depth without a book or time budget
// and returns what it printed; result, when given, receives the search's result.
std::string console_search(int32_t depth, orza::SearchResult* result = nullptr);

// What the console printed after its start-up lines (banner and "help" hint), or the whole text
// when they are not there.
std::string after_banner(const std::string& out);

std::vector<std::string> split_lines(const std::string& text);

// The progress lines of a search in one front end's form, each as "depth score nodes" and the
// line's moves (one blank before each), for comparing searches across the forms; other lines
// are left out (UCI lines with a mate score too).
std::vector<std::string> console_progress(const std::string& out);
std::vector<std::string> xboard_progress(const std::string& out);
std::vector<std::string> uci_progress(const std::string& out);

// XBoard thinking line "depth score time nodes pv..." with the time field replaced by "<t>";
// other lines unchanged.
std::string mask_xboard_time(const std::string& line);
// The clock-dependent fields of UCI info lines (the numbers after " time " and " nps ")
// replaced by "<n>".
std::string mask_uci_times(std::string out);

}  // namespace proto
