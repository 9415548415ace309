// SPDX-License-Identifier: MIT
// The FEN reader: the fuzzed bytes are the text handed to set_position_from_fen. A refused text
// must leave the position untouched; an accepted one must satisfy every invariant, survive two
// plies of make and unmake of every move, name every root move by its own text, and give a
// shallow search that leaves the board as it found it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/announce.h"
#include "harness.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"

using namespace orza;
using fuzz::pos;
using fuzz::searcher;

namespace {

struct Snapshot {
    int32_t color[64], piece[64];
    int32_t side, castle, ep, clock, ply;
    uint32_t key;
    void take() {
        std::memcpy(color, pos.board_color, sizeof color);
        std::memcpy(piece, pos.board_piece, sizeof piece);
        side = pos.side_to_move, castle = pos.castle_rights, ep = pos.ep_target, clock = pos.halfmove_clock;
        ply = pos.game_ply, key = pos.position_key;
    }
    bool same() const {
        return !std::memcmp(color, pos.board_color, sizeof color) &&
               !std::memcmp(piece, pos.board_piece, sizeof piece) && side == pos.side_to_move &&
               castle == pos.castle_rights && ep == pos.ep_target && clock == pos.halfmove_clock &&
               ply == pos.game_ply && key == pos.position_key;
    }
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fen target: %s\n", what);
    std::abort();
}

// Every legal move and every legal reply, each taken back; the board must come back exactly.
void walk_two_plies() {
    Snapshot root;
    root.take();
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        Move m = pos.move_stack[i].move;
        if (!make_move(pos, m)) {
            if (!root.same()) fail("refused move changed the position");
            continue;
        }
        if (king_in_check(pos, pos.side_to_move ^ 1)) fail("move leaves its own king in check");
        if (pos.position_key != key_from_scratch(pos)) fail("key after make_move");
        Snapshot mid;
        mid.take();
        generate_moves(pos);
        for (int32_t j = pos.ply_move_start[1]; j < pos.ply_move_start[2]; j++) {
            if (!make_move(pos, pos.move_stack[j].move)) continue;
            if (pos.position_key != key_from_scratch(pos)) fail("key after the reply");
            unmake_move(pos);
            if (!mid.same()) fail("unmake of the reply");
        }
        unmake_move(pos);
        if (!root.same()) fail("unmake of the move");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init(nullptr, fuzz::FEN_DEPTH_CEILING);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    reset_board(pos);
    generate_moves(pos);
    Snapshot before;
    before.take();
    if (!set_position_from_fen(pos, text.c_str())) {
        if (!before.same()) fail("refused text changed the position");
        fuzz::check_invariants();
        return 0;
    }
    fuzz::check_invariants();
    if (pos.game_ply != 0) fail("game_ply after set-up");

    // Each root move's text names that very move.
    for (int32_t i = 0; i < pos.ply_move_start[1]; i++) {
        char buffer[8];
        std::strcpy(buffer, move_to_text(pos.move_stack[i].move).c_str());
        if (text_to_move(pos, buffer) != i) fail("text_to_move(move_to_text(m)) is not m");
    }
    walk_two_plies();
    fuzz::check_invariants();

    announce_result();
    SearchLimits limits;
    limits.depth = fuzz::FEN_DEPTH_CEILING;
    limits.book = false;
    Snapshot root;
    root.take();
    Move best = run_search(searcher, pos, &session.book, limits, nullptr).move;
    if (!root.same()) fail("search did not restore the position");
    fuzz::check_invariants();
    if (best != NO_MOVE) {
        if (!make_move(pos, best)) fail("search chose an illegal move");
        unmake_move(pos);
    }
    return 0;
}
