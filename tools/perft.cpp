// orza-perft: counts the leaves of the legal move tree with the engine's own generator.
//   orza-perft "FEN" DEPTH [divide]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/perft.h"

int main(int argc, char** argv) {
    using namespace orza;
    init_keys();
    reset_board();
    bool fen_ok = argc >= 2 && set_position_from_fen(argv[1]);
    char* end = nullptr;
    long depth = argc >= 3 ? std::strtol(argv[2], &end, 10) : -1;
    bool depth_ok = argc >= 3 && end != argv[2] && *end == 0 && depth >= 0 && depth <= PERFT_MAX_DEPTH;
    bool divide = argc >= 4 && std::strcmp(argv[3], "divide") == 0;
    if (argc >= 2 && !fen_ok) {
        std::fputs("Illegal position\n", stderr);
        return 1;
    }
    if (!depth_ok || argc > 4 || (argc == 4 && !divide)) {
        std::fputs("usage: orza-perft \"FEN\" DEPTH [divide]\n", stderr);
        return 2;
    }
    uint64_t total = 0;
    if (divide && depth > 0) {
        int32_t end_index = ply_move_start[1];
        for (int32_t i = 0; i < end_index; i++) {
            Move m = move_stack[i].move;
            if (!make_move(m)) continue;
            uint64_t n = perft(int32_t(depth) - 1);
            unmake_move();
            total += n;
            std::printf("%s: %llu\n", move_to_text(m), (unsigned long long)n);
        }
    } else {
        total = perft(int32_t(depth));
    }
    std::printf("Nodes: %llu\n", (unsigned long long)total);
    return 0;
}
