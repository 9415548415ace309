// Static evaluation: material, piece squares, pawn structure, rook files and king shelter.
#pragma once

#include <cstdint>

namespace orza {

constexpr int32_t material_value[6] = {100, 300, 300, 500, 900, 0};

// Score of the position in centipawns from the side to move's point of view.
int32_t evaluate();
// evaluate on a board whose derived state is in step with the arrays (inside the search).
int32_t evaluate_fast();

}  // namespace orza
