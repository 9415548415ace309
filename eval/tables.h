// SPDX-License-Identifier: MIT
// The evaluation's constant tables: piece squares (written from White's side) and term weights.
#pragma once

#include <cstdint>

namespace orza {

// The same file with the row mirrored: Black's pieces read the tables there.
// clang-format off
constexpr int32_t mirror_square[64] = {
    56, 57, 58, 59, 60, 61, 62, 63,
    48, 49, 50, 51, 52, 53, 54, 55,
    40, 41, 42, 43, 44, 45, 46, 47,
    32, 33, 34, 35, 36, 37, 38, 39,
    24, 25, 26, 27, 28, 29, 30, 31,
    16, 17, 18, 19, 20, 21, 22, 23,
     8,  9, 10, 11, 12, 13, 14, 15,
     0,  1,  2,  3,  4,  5,  6,  7,
};
// clang-format on

// clang-format off
constexpr int32_t pst_pawn[64] = {
     0,  0,  0,   0,   0,  0,  0,  0,
     5, 10, 15,  20,  20, 15, 10,  5,
     4,  8, 12,  16,  16, 12,  8,  4,
     3,  6,  9,  12,  12,  9,  6,  3,
     2,  4,  6,   8,   8,  6,  4,  2,
     1,  2,  3, -10, -10,  3,  2,  1,
     0,  0,  0, -40, -40,  0,  0,  0,
     0,  0,  0,   0,   0,  0,  0,  0,
};
// clang-format on

// clang-format off
constexpr int32_t pst_knight[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -30, -10, -10, -10, -10, -30, -10,
};
// clang-format on

// clang-format off
constexpr int32_t pst_bishop[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -10, -20, -10, -10, -20, -10, -10,
};
// clang-format on

// clang-format off
constexpr int32_t pst_king_middle[64] = {
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -20, -20, -20, -20, -20, -20, -20, -20,
      0,  20,  40, -20,   0, -20,  40,  20,
};
// clang-format on

// clang-format off
constexpr int32_t pst_king_end[64] = {
     0, 10, 20, 30, 30, 20, 10,  0,
    10, 20, 30, 40, 40, 30, 20, 10,
    20, 30, 40, 50, 50, 40, 30, 20,
    30, 40, 50, 60, 60, 50, 40, 30,
    30, 40, 50, 60, 60, 50, 40, 30,
    20, 30, 40, 50, 50, 40, 30, 20,
    10, 20, 30, 40, 40, 30, 20, 10,
     0, 10, 20, 30, 30, 20, 10,  0,
};
// clang-format on

constexpr int32_t EV_DOUBLED = -10;
constexpr int32_t EV_ISOLATED = -20;
constexpr int32_t EV_BACKWARD = -8;
constexpr int32_t EV_PASSED_STEP = 20;
constexpr int32_t EV_ROOK_HALF_OPEN = 10;
constexpr int32_t EV_ROOK_OPEN = 15;
constexpr int32_t EV_ROOK_SEVENTH = 20;
constexpr int32_t EV_KING_OPEN_FILE = -10;
constexpr int32_t EV_KING_PHASE_MATERIAL = 1200;
constexpr int32_t EV_KING_SCALE = 3100;

}  // namespace orza
