// SPDX-License-Identifier: MIT
// Shared pieces of the libFuzzer targets.
#include "harness.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/movegen.h"
#include "search/search.h"

namespace fuzz {

using namespace orza;

namespace {

std::string dir;
bool reseed_pending = false;

// Milliseconds since an arbitrary start; one millisecond passes per reading, so every run is
// the same and a timed search ends after a bounded number of clock checks. The start lies just
// below the point where seconds x 1000 wraps modulo 2^32. Once a search has counted NODE_CAP
// nodes the clock reads its deadline, so that it stops at the next check: the capture search
// alone can take millions of nodes in a crowded position, even at depth 1.
constexpr int32_t NODE_CAP = 100000;
uint64_t fake_now;
void fake_clock(uint32_t* seconds, int32_t* millis) {
    fake_now++;
    if (searcher.node_count >= NODE_CAP) {
        uint32_t deadline = uint32_t(searcher.stop_ms);
        fake_now = fake_now - uint32_t(fake_now) + deadline;  // the deadline, as the low 32 bits
        *seconds = deadline / 1000;
        *millis = int32_t(deadline % 1000);
        return;
    }
    *seconds = uint32_t(fake_now / 1000);
    *millis = int32_t(fake_now % 1000);
}
constexpr uint64_t CLOCK_START = 4294967ull * 1000 - 200;

[[noreturn]] void fail(const char* what, int32_t a = 0, int32_t b = 0) {
    std::fprintf(stderr, "invariant broken: %s (%d, %d)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}

bool piece_at(int32_t s, int32_t colour, int32_t piece) {
    return pos.board_color[s] == colour && pos.board_piece[s] == piece;
}

}  // namespace

const char* const SMALL_BOOK =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n"
    "e2e4 c7c5 g1f3 d7d6\n"
    "d2d4 d7d5 c2c4\n"
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1\n";

const std::string& work_dir() { return dir; }

namespace {

// The book seeds the generator from the calendar time; the first command of a run reseeds it so
// that every run draws the same book moves. No search (and so no book draw) precedes it.
void after_command() {
    if (reseed_pending) {
        session.book.random.seed(12345);
        reseed_pending = false;
    }
    check_invariants();
}

}  // namespace

void check_invariants() {
    if (pos.side_to_move != WHITE && pos.side_to_move != BLACK) fail("side_to_move", pos.side_to_move);
    if (pos.search_ply != 0) fail("search_ply between commands", pos.search_ply);
    if (pos.game_ply < 0 || pos.game_ply >= GAME_RECORD_CAPACITY) fail("game_ply out of range", pos.game_ply);
    if (pos.halfmove_clock < 0) fail("halfmove_clock negative", pos.halfmove_clock);

    int32_t kings[2] = {0, 0}, count[2] = {0, 0};
    for (int32_t s = 0; s < 64; s++) {
        int32_t c = pos.board_color[s], p = pos.board_piece[s];
        if ((c == VACANT) != (p == VACANT)) fail("board_color and board_piece disagree", s, c * 10 + p);
        if (c == VACANT) continue;
        if (c != WHITE && c != BLACK) fail("bad colour code", s, c);
        if (p < P_PAWN || p > P_KING) fail("bad piece code", s, p);
        count[c]++;
        if (p == P_KING) kings[c]++;
        if (p == P_PAWN && (s < 8 || s >= 56)) fail("pawn on the first or last rank", s);
    }
    if (kings[WHITE] != 1 || kings[BLACK] != 1) fail("kings per side", kings[WHITE], kings[BLACK]);
    if (count[WHITE] > 16 || count[BLACK] > 16) fail("more than 16 pieces", count[WHITE], count[BLACK]);
    if (pos.position_key != key_from_scratch(pos)) fail("position_key != key_from_scratch()");

    // Castling rights only while king and rook stand at home: castling would otherwise move a
    // rook that is not there.
    if ((pos.castle_rights & 1) && !(piece_at(60, WHITE, P_KING) && piece_at(63, WHITE, P_ROOK))) fail("right K");
    if ((pos.castle_rights & 2) && !(piece_at(60, WHITE, P_KING) && piece_at(56, WHITE, P_ROOK))) fail("right Q");
    if ((pos.castle_rights & 4) && !(piece_at(4, BLACK, P_KING) && piece_at(7, BLACK, P_ROOK))) fail("right k");
    if ((pos.castle_rights & 8) && !(piece_at(4, BLACK, P_KING) && piece_at(0, BLACK, P_ROOK))) fail("right q");
    // An en-passant square lies behind a pawn of the side that just moved.
    if (pos.ep_target != -1) {
        bool ok = pos.side_to_move == WHITE
                      ? pos.ep_target >= 16 && pos.ep_target < 24 && piece_at(pos.ep_target + 8, BLACK, P_PAWN) &&
                            pos.board_color[pos.ep_target] == VACANT
                      : pos.ep_target >= 40 && pos.ep_target < 48 && piece_at(pos.ep_target - 8, WHITE, P_PAWN) &&
                            pos.board_color[pos.ep_target] == VACANT;
        if (!ok) fail("ep_target not behind a pawn that just moved", pos.ep_target, pos.side_to_move);
    }

    // The root list, which typed, received and book moves are looked up in, holds exactly the
    // moves of the position (in whatever order a search left them).
    if (pos.ply_move_start[0] != 0) fail("ply_move_start[0]", pos.ply_move_start[0]);
    int32_t n = pos.ply_move_start[1];
    if (n < 0 || n > MAX_MOVES_PER_PLY) fail("root list size", n);
    std::vector<ScoredMove> saved(pos.move_stack, pos.move_stack + n);
    generate_moves(pos);
    std::vector<Move> fresh, held;
    for (int32_t i = 0; i < pos.ply_move_start[1]; i++) fresh.push_back(pos.move_stack[i].move);
    for (const ScoredMove& m : saved) held.push_back(m.move);
    std::sort(fresh.begin(), fresh.end());
    std::sort(held.begin(), held.end());
    if (fresh != held) fail("root list is not the position's moves", int32_t(held.size()), int32_t(fresh.size()));
    std::copy(saved.begin(), saved.end(), pos.move_stack);
    pos.ply_move_start[1] = n;
}

void init(const char* book_text, int32_t depth_ceiling) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    char templ[] = "/tmp/orza-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    dir = templ;
    std::atexit([] {
        std::remove((dir + "/book.txt").c_str());
        rmdir(dir.c_str());
    });
    if (book_text) {
        std::FILE* f = std::fopen((dir + "/book.txt").c_str(), "w");
        if (!f) std::abort();
        std::fputs(book_text, f);
        std::fclose(f);
    }
    session.clock_source = fake_clock;
    searcher.clock = get_ms;
    searcher.depth_ceiling = depth_ceiling;
    // The fuzzer's memory limit (2 GB) holds no 4 GB table and no 256 threads' positions.
    session.table.mb_ceiling = 16;
    session.threads_ceiling = 2;
    session.after_command_hook = after_command;
}

void run_console(const std::string& text) {
    // The engine opens book.txt in its working directory; libFuzzer's own paths may be relative
    // to the directory it was started in, so the change lasts only for the run.
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) std::abort();
    fake_now = CLOCK_START;
    reseed_pending = true;
    input_from_memory(text.data(), text.size());
    console_loop();
    book_unload(session.book);  // the end of input leaves it open, as the program's exit would
    check_invariants();
    if (chdir(here) != 0) std::abort();
}

}  // namespace fuzz
