// Leaf count of the legal move tree.
#include "position/perft.h"

#include "position/makemove.h"
#include "position/movegen.h"

namespace orza {

uint64_t perft(int32_t depth) {
    if (depth == 0) return 1;
    generate_moves();
    uint64_t total = 0;
    for (int32_t i = ply_move_start[search_ply]; i < ply_move_start[search_ply + 1]; i++) {
        if (!make_move(move_stack[i].move)) continue;
        total += perft(depth - 1);
        unmake_move();
    }
    return total;
}

}  // namespace orza
