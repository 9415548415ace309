// SPDX-License-Identifier: MIT
// Opening book: moves from "book.txt", chosen at random in proportion to how often they occur.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "position/board.h"
#include "position/keys.h"

namespace orza {

constexpr int32_t BOOK_PLY_LIMIT = 25;

// The opening book as the session keeps it: the open file (null: none) and the generator its
// choices draw from.
struct Book {
    std::FILE* stream = nullptr;
    Random random;
};

// Seeds the generator from the calendar time and opens "book.txt": the one in the working
// directory, else the one in the program's folder, else the one in the data folder beside it
// (a message when none is a regular file).
void book_load(Book& book);
// Where book_load looks after the working directory: the folder of the program file and the
// data folder of an installation, share/games/orza in the folder above the program's (so
// /usr/games/orza reads /usr/share/games/orza). Empty when the system does not say.
struct BookFolders {
    std::string program, data;
};
BookFolders book_folders();
void book_unload(Book& book);
// The book's move for the game so far (a move word), or -1.
int32_t book_pick_move(Book& book, Position& pos);
// The book's move for the position pos, for a game set up from another position: the moves that
// follow, in every line, the first of its first 25 plies whose position is this one (pieces, side
// to move, castling rights, and the en-passant target where a pawn can take), one count a line.
// The lines are replayed on a position of the probe's own: pos, its game and its root moves are
// left as they were. -1 when there is none.
int32_t book_pick_move_by_position(Book& book, Position& pos);
// True when line begins with the whole of prefix.
bool line_begins_with(const char* prefix, const char* line);

}  // namespace orza
