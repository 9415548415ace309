// orza-bookcheck: copies to standard output the lines of standard input that the engine
// accepts as book lines: every move legal from the initial position and written exactly as the
// engine writes it.
#include <iostream>
#include <sstream>
#include <string>

#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"

namespace {

bool engine_accepts(const std::string& line) {
    using namespace orza;
    reset_board();
    generate_moves();
    std::istringstream words(line);
    int32_t moves = 0;
    for (std::string w; words >> w; moves++) {
        if (game_ply >= GAME_RECORD_CAPACITY - 1) return false;
        int32_t index = text_to_move(w.c_str());
        if (index == -1 || w != move_to_text(move_stack[index].move)) return false;
        if (!make_move(move_stack[index].move)) return false;
        search_ply = 0;
        generate_moves();
    }
    return moves > 0;
}

}  // namespace

int main() {
    orza::init_keys();
    std::string line;
    long kept = 0, dropped = 0;
    while (std::getline(std::cin, line)) {
        if (engine_accepts(line)) {
            std::cout << line << '\n';
            kept++;
        } else {
            dropped++;
        }
    }
    std::cerr << "orza-bookcheck: kept " << kept << ", dropped " << dropped << '\n';
    return 0;
}
