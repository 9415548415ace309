// SPDX-License-Identifier: MIT
// orza-perft: counts the leaves of the legal move tree.
//   orza-perft "FEN" DEPTH [divide] [threads N]      (FEN may be "startpos")
//   orza-perft --help | --version
// The root moves are those of the engine's own generator and make_move, in their order; below
// them the counting generator of position/perft_count.h counts. With threads, the root moves'
// subtrees are counted side by side, each thread on a position of its own; the output is the
// same.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "frontend/version.h"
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
constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char USAGE[] = "usage: orza-perft \"FEN\" DEPTH [divide] [threads N]\n";

void print_help() {
    std::printf(
        "Usage: orza-perft \"FEN\" DEPTH [divide] [threads N]\n"
        "       orza-perft --help | --version\n"
        "\n"
        "Counts the positions reached after DEPTH plies of legal moves from the position FEN\n"
        "(perft), with the move generator of the %s engine, and prints \"Nodes: N\". FEN is a\n"
        "position in Forsyth-Edwards notation, or \"startpos\" for the initial position.\n"
        "\n"
        "  divide      first print each legal move and the count below it, in the order the\n"
        "              engine generates them\n"
        "  threads N   count the root moves' subtrees on N threads (1 to %ld); the output is\n"
        "              the same\n"
        "  --help      print this text and exit\n"
        "  --version   print the name and version and exit\n"
        "\n"
        "Exit status: 0 after the count, 1 for a refused position (\"Illegal position\"),\n"
        "2 for a bad depth or argument. See orza-perft(6).\n",
        ENGINE_NAME, MAX_THREADS);
}

// A whole decimal number in [low, high], or -1.
long read_number(const char* text, long low, long high) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < low || v > high) return -1;
    return v;
}

// A position in zeroed memory from calloc: its pages (the game record's, most of them) are
// touched only as they are used, so that a thread's position costs next to nothing to make.
struct FreePosition {
    void operator()(Position* p) const {
        p->~Position();
        std::free(p);
    }
};
using PositionPtr = std::unique_ptr<Position, FreePosition>;

PositionPtr new_position() {
    void* memory = std::calloc(1, sizeof(Position));
    if (!memory) {
        std::fputs("orza-perft: out of memory\n", stderr);
        std::exit(1);
    }
    return PositionPtr(new (memory) Position);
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
// on a position of its own set up from fen.
void count_side_by_side(const char* fen, std::vector<RootMove>& roots, int32_t depth, long thread_count) {
    std::atomic<size_t> next{0};
    auto work = [&]() {
        PositionPtr own = new_position();
        set_position_from_fen(*own, fen);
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
    // --help and --version come alone; any other first word is a FEN.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orza-perft (%s) %s\n", ENGINE_NAME, ENGINE_VERSION);
        return 0;
    }
    PositionPtr root = new_position();
    reset_board(*root);
    const char* fen = argc >= 2 && std::strcmp(argv[1], "startpos") == 0 ? START_FEN : argv[1];
    bool fen_ok = argc >= 2 && set_position_from_fen(*root, fen);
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
        std::fputs(USAGE, stderr);
        return 2;
    }
    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else if (threads > 1) {
        std::vector<RootMove> roots = root_moves(*root, int32_t(depth), false);
        count_side_by_side(fen, roots, int32_t(depth), threads);
        for (const RootMove& r : roots) {
            total += r.leaves;
            if (divide) std::printf("%s: %llu\n", move_to_text(r.move).c_str(), (unsigned long long)r.leaves);
        }
    } else if (divide) {
        for (const RootMove& r : root_moves(*root, int32_t(depth), true)) {
            total += r.leaves;
            std::printf("%s: %llu\n", move_to_text(r.move).c_str(), (unsigned long long)r.leaves);
        }
    } else {
        total = perft_count(*root, int32_t(depth));
    }
    std::printf("Nodes: %llu\n", (unsigned long long)total);
    return 0;
}
