// SPDX-License-Identifier: MIT
// A move generator of its own for counting the legal move tree (orza-perft): legal moves only,
// from check and pin masks, the last ply counted by population count without playing the moves,
// and copy-make on a compact position instead of make/unmake on the Position. Its
// counts equal perft(depth).
#pragma once

#include <cstdint>
#include <vector>

#include "position/board.h"

namespace orza {

// A position as the counter keeps it: one bitboard per piece code (both colours) and one per
// colour, the side to move, the castling rights (bits as in castle_rights) and the en-passant
// target (64 for none).
struct CountPosition {
    uint64_t pieces[6];
    uint64_t colors[2];
    int32_t side;
    int32_t castle;
    int32_t ep;
};

// Copies pos into p. False (p undefined) when the counter does not take it as it stands: a side
// without exactly one king, a pawn on the first or last rank, the side not to move in check, a
// castling right whose king or rook is not at home, an en-passant target that no double push can
// have left, or a processor that lacks an instruction the counter was built with. Positions set up
// from a FEN or reached from one by legal moves qualify, except an en-passant target square that a
// FEN has left occupied.
bool take_count_position(Position& pos, CountPosition& p);

// Leaves of the legal move tree of depth plies below p (1 when depth <= 0); p must come from
// take_count_position or from list_count_moves.
uint64_t count_leaves(const CountPosition& p, int32_t depth);

// perft(depth) of pos, counted by the counter; the plies on which
// take_count_position refuses the board are played with the engine's own generator and
// make/unmake, as perft does. Leaves the game state as it found it.
uint64_t perft_count(Position& pos, int32_t depth);

// The counter's legal moves of p as the engine's move words (the bits generate_moves gives
// them), with the position each one leads to; for the equivalence tests.
struct CountMove {
    Move move;
    CountPosition after;
};
std::vector<CountMove> list_count_moves(const CountPosition& p);

// Number of the legal moves of p as the last ply counts them (count_leaves(p, 1)).
uint64_t count_legal_moves(const CountPosition& p);

}  // namespace orza
