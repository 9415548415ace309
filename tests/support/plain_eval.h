// Reference static evaluation (two plain passes over the board), for the equivalence tests.
#pragma once

#include <cstdint>

namespace plain {

int32_t evaluate();

}  // namespace plain
