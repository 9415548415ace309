// Progress lines of a search, one per finished iteration, flushed at once.
#include "frontend/report.h"

#include <cstdio>

#include "frontend/main.h"
#include "position/movetext.h"

namespace orza {

namespace {

int32_t elapsed_ms() { return int32_t(uint32_t(get_ms()) - uint32_t(search_start_ms)); }

// The root line's moves, each after a blank, then the line end.
void finish_line() {
    for (int32_t c = 0; c < pv_lengths[0]; c++) std::printf(" %s", move_to_text(pv_moves[0][c]));
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void console_header() { std::fputs("ply      nodes  score  pv\n", stdout); }

void console_line(int32_t depth, int32_t score) {
    std::printf("%3d  %9d  %5d ", depth, node_count, score);
    finish_line();
}

void xboard_line(int32_t depth, int32_t score) {
    std::printf("%d %d %d %d", depth, score, elapsed_ms() / 10, node_count);
    finish_line();
}

void uci_line(int32_t depth, int32_t score) {
    int32_t elapsed = elapsed_ms();
    long long nps = (long long)node_count * 1000 / (elapsed > 1 ? elapsed : 1);
    if (score == -10000)
        std::printf("info depth %d score mate 0", depth);
    else if (score > 9000)
        std::printf("info depth %d score mate %d", depth, (10000 - score + 1) / 2);
    else if (score < -9000)
        std::printf("info depth %d score mate -%d", depth, (10000 + score) / 2);
    else
        std::printf("info depth %d score cp %d", depth, score);
    std::printf(" time %d nodes %d nps %lld", elapsed, node_count, nps);
    if (pv_lengths[0] > 0) std::fputs(" pv", stdout);
    finish_line();
}

}  // namespace

const SearchReporter console_report = {console_header, console_line};
const SearchReporter xboard_report = {nullptr, xboard_line};
const SearchReporter uci_report = {nullptr, uci_line};

}  // namespace orza
