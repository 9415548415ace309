// SPDX-License-Identifier: MIT
// The static exchange evaluation against a plain exchange worked out on the board's arrays:
// each side in turn takes on the square with its least valuable attacker (found by walking the
// pieces' steps) or stops, whichever is better for it.
#include "position/see.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"

namespace {

using namespace orza;

struct Squares {
    int32_t color[64];
    int32_t piece[64];
};

// Whether the piece on s attacks target on the board b.
bool reaches(const Squares& b, int32_t s, int32_t target) {
    const int32_t p = b.piece[s], c = b.color[s];
    if (p == P_PAWN) {
        const int32_t ahead = c == WHITE ? -10 : 10;
        for (int32_t side : {-1, 1})
            if (padded_board[padded_index[s] + ahead + side] == target) return true;
        return false;
    }
    for (int32_t i = 0; i < piece_step_count[p]; i++)
        for (int32_t cell = padded_index[s] + piece_steps[p][i];; cell += piece_steps[p][i]) {
            const int32_t n = padded_board[cell];
            if (n == -1) break;
            if (n == target) return true;
            if (b.color[n] != VACANT || !piece_slides[p]) break;
        }
    return false;
}

// The least valuable piece of side attacking target (by piece, then the lowest square), or -1.
int32_t least_attacker(const Squares& b, int32_t target, int32_t side) {
    int32_t best = -1;
    for (int32_t s = 0; s < 64; s++)
        if (b.color[s] == side && reaches(b, s, target) && (best == -1 || b.piece[s] < b.piece[best])) best = s;
    return best;
}

// What side wins by taking on target, or by stopping (0).
int32_t exchange(Squares b, int32_t target, int32_t side) {
    const int32_t s = least_attacker(b, target, side);
    if (s == -1) return 0;
    const int32_t taken = see_value[b.piece[target]];
    b.piece[target] = b.piece[s], b.color[target] = side;
    b.piece[s] = VACANT, b.color[s] = VACANT;
    if (b.piece[target] == P_KING && least_attacker(b, target, side ^ 1) != -1) return 0;
    const int32_t gain = taken - exchange(b, target, side ^ 1);
    return gain > 0 ? gain : 0;
}

// The exchange move m starts: what it takes less what the other side then wins on the square.
int32_t plain_see(const Position& pos, Move m) {
    Squares b;
    for (int32_t s = 0; s < 64; s++) b.color[s] = pos.board_color[s], b.piece[s] = pos.board_piece[s];
    const int32_t from = move_from(m), to = move_to(m), us = pos.side_to_move;
    if (move_bits(m) & MB_CASTLE) return 0;
    int32_t taken = see_value[b.piece[to]];
    if (move_bits(m) & MB_EN_PASSANT) {
        const int32_t behind = us == WHITE ? to + 8 : to - 8;
        taken = see_value[P_PAWN];
        b.piece[behind] = VACANT, b.color[behind] = VACANT;
    }
    b.piece[to] = b.piece[from], b.color[to] = us;
    b.piece[from] = VACANT, b.color[from] = VACANT;
    return taken - exchange(b, to, us ^ 1);
}

// Every generated move of pos, the exchange's value exactly: at least it, not at least one more.
void check_every_move(Position& pos, const char* where) {
    generate_moves(pos);
    for (int32_t i = pos.ply_move_start[pos.search_ply]; i < pos.ply_move_start[pos.search_ply + 1]; i++) {
        const Move m = pos.move_stack[i].move;
        const int32_t value = plain_see(pos, m);
        EXPECT_TRUE(see_at_least(pos, m, value)) << where << " move " << m << " value " << value;
        EXPECT_FALSE(see_at_least(pos, m, value + 1)) << where << " move " << m << " value " << value;
    }
}

TEST(StaticExchange, MatchesThePlainExchangeOnTacticalPositions) {
    static Position pos;
    const char* fens[] = {
        "1k1r4/1pp4p/p7/4p3/8/P5P1/1PP4P/2K1R3 w - - 0 1",                       // Rxe5 wins a pawn
        "1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1",              // Nxe5 loses
        "4R3/2r3p1/5bk1/1p1r3p/p2PR1P1/P1BK1P2/1P6/8 b - - 0 1",                 // x-rays on the e file
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",   // quiet moves too
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",  // castling, many captures
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",         // en passant
        "3k4/8/8/3q4/8/8/3K4/8 w - - 0 1",                                       // a king that may not take
        "6k1/1b6/8/3p4/4K3/8/8/8 w - - 0 1",                                     // a king that may not take
        "2r3k1/5ppp/8/2n5/8/2R5/2R5/2Q3K1 w - - 0 1",                            // a battery behind the rook
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(set_position_from_fen(pos, fen)) << fen;
        check_every_move(pos, fen);
    }
}

// Positions from random games, which reach a great variety of exchanges.
TEST(StaticExchange, MatchesThePlainExchangeAlongRandomGames) {
    static Position pos;
    std::mt19937 random(2027);
    for (int32_t game = 0; game < 40; game++) {
        reset_board(pos);
        for (int32_t ply = 0; ply < 80; ply++) {
            check_every_move(pos, "random game");
            generate_moves(pos);
            const int32_t first = pos.ply_move_start[0], count = pos.ply_move_start[1] - first;
            bool moved = false;
            for (int32_t tries = 0; tries < 40 && !moved && count > 0; tries++)
                moved = play_game_move(pos, pos.move_stack[first + int32_t(random() % uint32_t(count))].move);
            if (!moved) break;
        }
    }
}

}  // namespace
