// Attack tests of the public interface: they take the board arrays as they stand.
#include "position/attacks.h"

#include "position/board.h"

namespace orza {

int32_t square_attacked(int32_t square, int32_t by_side) {
    if (square < 0 || square > 63 || (by_side != WHITE && by_side != BLACK)) return 0;
    sync_board_state();
    return square_attacked_fast(square, by_side);
}

int32_t king_in_check(int32_t king_color) {
    if (king_color != WHITE && king_color != BLACK) return 1;
    sync_board_state();
    return king_in_check_fast(king_color);
}

}  // namespace orza
