// SPDX-License-Identifier: MIT
// orza-bookcheck: copies to standard output the lines of standard input that the engine
// accepts as book lines: every move legal from the initial position and written exactly as the
// engine writes it.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"

namespace {

bool engine_accepts(orza::Position& pos, const std::string& line) {
    using namespace orza;
    reset_board(pos);
    generate_moves(pos);
    std::istringstream words(line);
    int32_t moves = 0;
    for (std::string w; words >> w; moves++) {
        if (pos.game_ply >= GAME_RECORD_CAPACITY - 1) return false;
        int32_t index = text_to_move(pos, w.c_str());
        if (index == -1 || w != move_to_text(pos.move_stack[index].move)) return false;
        if (!play_game_move(pos, pos.move_stack[index].move)) return false;
        generate_moves(pos);
    }
    return moves > 0;
}

}  // namespace

int main() {
    std::unique_ptr<orza::Position> pos(new orza::Position());
    std::string line;
    long kept = 0, dropped = 0;
    while (std::getline(std::cin, line)) {
        if (engine_accepts(*pos, line)) {
            std::cout << line << '\n';
            kept++;
        } else {
            dropped++;
        }
    }
    std::cerr << "orza-bookcheck: kept " << kept << ", dropped " << dropped << '\n';
    return 0;
}
