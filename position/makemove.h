// SPDX-License-Identifier: MIT
// Making and unmaking moves: the single legality gate.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Plays a generated move; returns false and leaves everything as it was when the move is illegal.
bool make_move(Position& pos, Move m);
// Whether make_move accepts m, which is then taken back at once: the position is left as it was.
bool is_legal_move(Position& pos, Move m);
// The legal moves of the root list (the moves generated at ply 0) in its order, written to moves
// (room for MAX_MOVES_PER_PLY; null: only counted); returns how many there are.
int32_t list_legal_moves(Position& pos, Move* moves);
// make_move for a move of the game itself: the position it leaves is the root of the plies
// (search_ply 0).
bool play_game_move(Position& pos, Move m);
// unmake_move for a move of the game itself, the position before it the root of the plies.
void take_back_game_move(Position& pos);
// Takes back the move in game_record[game_ply - 1] (game_ply must be above 0).
void unmake_move(Position& pos);
// make_move for a generated move on a board whose derived state is in step with the arrays (as
// inside the search and perft, which bring it in step when they start).
bool make_move_synced(Position& pos, Move m);
// make_move_synced for a move known to be legal (ordinary_move_is_legal in position/attacks.h),
// which it plays without the king test.
void make_legal_move(Position& pos, Move m);
// make_legal_move for a move into or within the capture search, which reads no key, tests no
// repetition and plays no castling: position_key, board_key, castle_rights and halfmove_clock
// are left as they were, the values of the position before the line, and unmake_move restores
// them as ever.
void make_capture_search_move(Position& pos, Move m);
// unmake_move for a move make_capture_search_move made, which left the keys, the castling rights
// and the halfmove clock as they were, so that only the rest is restored.
void unmake_capture_search_move(Position& pos);

}  // namespace orza
