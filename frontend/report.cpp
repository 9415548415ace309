// SPDX-License-Identifier: MIT
// Progress lines of a search, one per finished iteration, flushed at once.
#include "frontend/report.h"

#include <cstdio>

#include "position/movetext.h"

namespace orza {

namespace {

// The line's moves, each after a blank, then the line end.
void finish_line(const SearchLine& line) {
    for (int32_t c = 0; c < line.length; c++) std::printf(" %s", move_to_text(line.moves[c]).c_str());
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void console_header() { std::fputs("ply      nodes  score  pv\n", stdout); }

void console_line(const SearchRecord& r) {
    std::printf("%3d  %9lld  %5d ", r.depth, (long long)r.nodes, r.score);
    finish_line(r.line);
}

void xboard_line(const SearchRecord& r) {
    std::printf("%d %d %d %lld", r.depth, r.score, r.time_ms / 10, (long long)r.nodes);
    finish_line(r.line);
}

// "info depth D [multipv J] score S [lowerbound] time T nodes N nps X pv ...".
void uci_info(const SearchRecord& r, const char* bound) {
    long long nps = (long long)r.nodes * 1000 / (r.time_ms > 1 ? r.time_ms : 1);
    std::printf("info depth %d", r.depth);
    if (r.line_number > 0) std::printf(" multipv %d", r.line_number);
    if (r.score == -MATE_SCORE)
        std::fputs(" score mate 0", stdout);
    else if (r.score > MATE_BOUND)
        std::printf(" score mate %d", (MATE_SCORE - r.score + 1) / 2);
    else if (r.score < -MATE_BOUND)
        std::printf(" score mate -%d", (MATE_SCORE + r.score) / 2);
    else
        std::printf(" score cp %d", r.score);
    std::printf("%s time %d nodes %lld nps %lld", bound, r.time_ms, (long long)r.nodes, nps);
    if (r.line.length > 0) std::fputs(" pv", stdout);
    finish_line(r.line);
}

void uci_line(const SearchRecord& r) { uci_info(r, ""); }
void uci_lower_bound(const SearchRecord& r) { uci_info(r, " lowerbound"); }

}  // namespace

const SearchReporter console_report = {console_header, console_line, false, nullptr};
const SearchReporter xboard_report = {nullptr, xboard_line, true, xboard_line};
const SearchReporter uci_report = {nullptr, uci_line, true, uci_lower_bound};

}  // namespace orza
