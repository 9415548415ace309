// SPDX-License-Identifier: MIT
// Playing levels below full strength: how far each level looks and how much its choice errs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/search.h"

namespace orza {

// One level. The search is bounded by depth and nodes; a level that chooses searches `lines`
// lines of its own (whatever the GUI's MultiPV) and plays the one whose score plus a drawn error
// in [0, error_cp], less STRAIGHT_BACK_CP for a move straight back, is highest, so a move much
// worse than the best (a queen left hanging) is never preferred to it.
struct StrengthLevel {
    int32_t elo;       // its rating as measured in games against rated engines
    int32_t depth;     // the deepest iteration
    int64_t nodes;     // node limit; negative: none
    int32_t lines;     // lines to choose among (1: the best line)
    int32_t error_cp;  // the largest error added to a line's score
};

// Weakest first; each row's elo is the measured rating of its parameters.
// clang-format off
inline constexpr StrengthLevel strength_levels[] = {
    {800,  1,  -1,     4, 300},
    {930,  1,  -1,     4, 100},
    {1200, 2,  -1,     4, 200},
    {1230, 2,  -1,     1, 0},
    {1395, 32, 2048,   1, 0},
    {1490, 3,  -1,     1, 0},
    {1515, 32, 8192,   1, 0},
    {1610, 32, 32768,  1, 0},
    {1700, 32, 131072, 1, 0},
    {1795, 32, 524288, 1, 0},
    {1900, 32, -1,     1, 0},
};
// clang-format on
constexpr size_t STRENGTH_LEVEL_COUNT = sizeof strength_levels / sizeof strength_levels[0];
constexpr int32_t STRENGTH_ELO_MIN = strength_levels[0].elo;
constexpr int32_t STRENGTH_ELO_MAX = strength_levels[STRENGTH_LEVEL_COUNT - 1].elo;
constexpr int32_t STRENGTH_ELO_DEFAULT = 1500;
// What a quiet move that takes a piece straight back to where it came from on the side's last
// move costs in a level's choice: a weak player errs, but does not shuffle.
constexpr int32_t STRAIGHT_BACK_CP = 40;
// A level this far ahead (by the evaluation) never stalemates or repeats when it can help it.
constexpr int32_t FAR_AHEAD_CP = 200;

// The level whose rating is nearest to elo (the weaker one on a tie).
const StrengthLevel& strength_for_elo(int32_t elo);

// Narrows limits to the level's depth and node bounds, keeping the tighter of each.
void apply_strength_level(const StrengthLevel& level, SearchLimits& limits);

// The index of the line a level plays, among count lines with these scores (best first): the
// highest score plus an error drawn for each line from a generator seeded with seed, less
// penalty_cp[i] when given.
int32_t pick_erring_line(const int32_t* scores, int32_t count, int32_t error_cp, uint32_t seed,
                         const int32_t* penalty_cp = nullptr);

// Whether m (a move of the side to move) is a quiet move of a piece other than the king straight
// back to the square it came from on that side's last move.
bool is_straight_back(const Position& pos, Move m);

// The search of a level for the position pos, by the classic search of s (whatever the table), as run_search with the
// level's bounds on limits, and its move in the result (move, ponder and lower_bound as for the move played):
// - a mate in one is played; far ahead, no move that stalemates or repeats a position is;
// - against a bare king, with a queen or a rook, a short mating search of its own plays;
// - a level with lines searches its own lines, whatever limits.lines, and chooses among them
//   (pick_erring_line, seeded by strength_seed with game_seed); the reporter is shown only the
//   first limits.lines of them (with MultiPV 1 no line number, as the search with one line).
SearchResult run_level_search(Searcher& s, Position& pos, Book* book, const StrengthLevel& level, SearchLimits limits,
                              uint32_t game_seed, const SearchReporter* reporter);

// The seed for a level's choice in a position: the same position, level and game seed give the
// same choice, so a level's games can be replayed.
uint32_t strength_seed(uint32_t position_key, int32_t game_ply, int32_t elo, uint32_t game_seed);

}  // namespace orza
