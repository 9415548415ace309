// orza-perft: counts the leaves of the legal move tree.
//   orza-perft "FEN" DEPTH [divide] [threads N]
// The root moves are those of the engine's own generator and make_move, in their order; below
// them the counting generator of position/perft_count.h counts. With threads, the root moves'
// subtrees are counted side by side, each thread on a position of its own; the output is the
// same.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/perft.h"
#include "position/perft_count.h"

namespace {

using namespace orza;

constexpr long MAX_THREADS = 256;

// A whole decimal number in [low, high], or -1.
long read_number(const char* text, long low, long high) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < low || v > high) return -1;
    return v;
}

struct RootMove {
    Move move;
    bool counted;  // leaves already set
    uint64_t leaves;
};

// The legal root moves of root in generation order, each with its subtree of depth - 1 plies
// counted when count_now is set.
std::vector<RootMove> root_moves(Position& root, int32_t depth, bool count_now) {
    std::vector<RootMove> roots;
    generate_moves(root);
    const int32_t end = root.ply_move_start[1];
    for (int32_t i = 0; i < end; i++) {
        Move m = root.move_stack[i].move;
        if (!make_move(root, m)) continue;
        RootMove r{m, count_now, 0};
        if (count_now) r.leaves = perft_count(root, depth - 1);
        unmake_move(root);
        roots.push_back(r);
    }
    return roots;
}

// Counts the subtrees not yet counted, on up to thread_count threads (this one included), each
// on a position of its own that starts as a copy of root.
void count_side_by_side(const Position& root, std::vector<RootMove>& roots, int32_t depth, long thread_count) {
    std::atomic<size_t> next{0};
    auto work = [&]() {
        std::unique_ptr<Position> own(new Position(root));
        for (size_t i; (i = next.fetch_add(1)) < roots.size();) {
            if (roots[i].counted) continue;
            make_move(*own, roots[i].move);
            roots[i].leaves = perft_count(*own, depth - 1);
            unmake_move(*own);
        }
    };
    std::vector<std::thread> helpers;
    for (long t = 1; t < thread_count && size_t(t) < roots.size(); t++) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: this one counts what is left
        }
    }
    work();
    for (std::thread& h : helpers) h.join();
}

}  // namespace

int main(int argc, char** argv) {
    init_standard_streams();
    std::unique_ptr<Position> root(new Position());
    reset_board(*root);
    bool fen_ok = argc >= 2 && set_position_from_fen(*root, argv[1]);
    long depth = argc >= 3 ? read_number(argv[2], 0, PERFT_MAX_DEPTH) : -1;
    bool divide = false, options_ok = true;
    long threads = 0;  // 0: not given
    for (int i = 3; i < argc && options_ok; i++) {
        if (std::strcmp(argv[i], "divide") == 0 && !divide)
            divide = true;
        else if (std::strcmp(argv[i], "threads") == 0 && threads == 0 && i + 1 < argc)
            options_ok = (threads = read_number(argv[++i], 1, MAX_THREADS)) > 0;
        else
            options_ok = false;
    }
    if (argc >= 2 && !fen_ok) {
        std::fputs("Illegal position\n", stderr);
        return 1;
    }
    if (depth < 0 || !options_ok) {
        std::fputs("usage: orza-perft \"FEN\" DEPTH [divide] [threads N]\n", stderr);
        return 2;
    }
    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else if (threads > 1) {
        std::vector<RootMove> roots = root_moves(*root, int32_t(depth), false);
        count_side_by_side(*root, roots, int32_t(depth), threads);
        for (const RootMove& r : roots) {
            total += r.leaves;
            if (divide) std::printf("%s: %llu\n", move_to_text(r.move), (unsigned long long)r.leaves);
        }
    } else if (divide) {
        for (const RootMove& r : root_moves(*root, int32_t(depth), true)) {
            total += r.leaves;
            std::printf("%s: %llu\n", move_to_text(r.move), (unsigned long long)r.leaves);
        }
    } else {
        total = perft_count(*root, int32_t(depth));
    }
    std::printf("Nodes: %llu\n", (unsigned long long)total);
    return 0;
}
