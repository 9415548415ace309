// SPDX-License-Identifier: MIT
// Playing levels: the nearest level to a rating, a level's search and its choice among its lines,
// and what every level does however weak: it mates in one, does not stalemate or repeat when far
// ahead, and mates a bare king.
#include "search/strength.h"

#include "eval/eval.h"
#include "position/attacks.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"

namespace orza {

const StrengthLevel& strength_for_elo(int32_t elo) {
    size_t best = 0;
    for (size_t i = 1; i < STRENGTH_LEVEL_COUNT; i++) {
        int64_t d_best = int64_t(elo) - strength_levels[best].elo;
        int64_t d = int64_t(elo) - strength_levels[i].elo;
        if ((d < 0 ? -d : d) < (d_best < 0 ? -d_best : d_best)) best = i;
    }
    return strength_levels[best];
}

void apply_strength_level(const StrengthLevel& level, SearchLimits& limits) {
    if (level.depth < limits.depth) limits.depth = level.depth;
    if (level.nodes >= 0 && (limits.nodes < 0 || level.nodes < limits.nodes)) limits.nodes = level.nodes;
}

int32_t pick_erring_line(const int32_t* scores, int32_t count, int32_t error_cp, uint32_t seed,
                         const int32_t* penalty_cp) {
    int32_t best = 0;
    int64_t best_value = INT64_MIN;
    uint32_t state = seed;
    for (int32_t i = 0; i < count; i++) {
        state = mix_seed(state + 0x9e3779b9u);
        int64_t error = error_cp > 0 ? int64_t(state % uint32_t(error_cp + 1)) : 0;
        int64_t value = int64_t(scores[i]) + error - (penalty_cp ? penalty_cp[i] : 0);
        if (value > best_value) best = i, best_value = value;
    }
    return best;
}

bool is_straight_back(const Position& pos, Move m) {
    if (pos.game_ply < 2 || m == NO_MOVE) return false;
    const Move last = pos.game_record[pos.game_ply - 2].move;
    constexpr int32_t not_quiet = MB_CAPTURE | MB_CASTLE | MB_EN_PASSANT | MB_PROMOTE;
    if (last == NO_MOVE || (move_bits(m) & not_quiet) || (move_bits(last) & (MB_CASTLE | MB_PROMOTE))) return false;
    return pos.board_piece[move_from(m)] != P_KING && move_from(m) == move_to(last) && move_to(m) == move_from(last);
}

uint32_t strength_seed(uint32_t position_key, int32_t game_ply, int32_t elo, uint32_t game_seed) {
    return mix_seed(position_key ^ mix_seed(uint32_t(game_ply) * 0x9e3779b9u ^ uint32_t(elo) ^ mix_seed(game_seed)));
}

namespace {

constexpr int32_t MATE = MATE_SCORE;

// The legal moves of the side to move, in generation order.
int32_t legal_moves(Position& pos, Move* out) {
    generate_moves(pos);
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    int32_t count = 0;
    for (int32_t i = first; i < end; i++) {
        const Move m = pos.move_stack[i].move;
        if (is_legal_move(pos, m)) out[count++] = m;
    }
    return count;
}

bool has_legal_move(Position& pos) {
    generate_moves(pos);
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    for (int32_t i = first; i < end; i++)
        if (is_legal_move(pos, pos.move_stack[i].move)) return true;
    return false;
}

// The moves the root may play: the GUI's list when it has a legal move, else every legal move.
int32_t allowed_moves(Position& pos, const RootMoves& listed, Move* out) {
    Move legal[MAX_MOVES_PER_PLY];
    const int32_t n = legal_moves(pos, legal);
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t f = 0; f < listed.count; f++)
            if (listed.moves[f] == legal[i]) out[count++] = legal[i];
    if (count > 0) return count;
    for (int32_t i = 0; i < n; i++) out[i] = legal[i];
    return n;
}

// What a root move leads to: mate, stalemate, or a position the game has had since its last
// irreversible move.
struct RootOutcome {
    bool mate, stalemate, repeats;
};

RootOutcome outcome_of(Position& pos, Move m) {
    RootOutcome o{false, false, false};
    if (!make_move(pos, m)) return o;
    const bool replies = has_legal_move(pos);
    const bool check = king_in_check(pos, pos.side_to_move);
    o.mate = !replies && check;
    o.stalemate = !replies && !check;
    o.repeats = count_repetitions(pos) > 0;
    unmake_move(pos);
    return o;
}

// Mating a bare king: a short search of its own that drives the lone king to the edge and the
// kings together, counts a stalemate and a repeated position as draws and a mate as a mate.
struct BareKing {
    int32_t us;
    int32_t nodes;
};

constexpr int32_t BOX_WEIGHT = 8;
constexpr int32_t mop_piece_value[6] = {100, 320, 330, 500, 900, 0};

int32_t centre_distance(int32_t square) {
    const int32_t f = square & 7, r = square >> 3;
    return (f < 4 ? 3 - f : f - 4) + (r < 4 ? 3 - r : r - 4);
}

// From the winning side's point of view.
int32_t bare_king_score(Position& pos, const BareKing& b) {
    sync_board_state(pos);
    int32_t material = 0;
    for (int32_t s = 0; s < 64; s++)
        if (pos.board_color[s] == b.us) material += mop_piece_value[pos.board_piece[s]];
    const uint64_t kings = pos.piece_bits[P_KING];
    const int32_t ours = lowest_square(kings & pos.color_bits[b.us]);
    const int32_t theirs = lowest_square(kings & pos.color_bits[b.us ^ 1]);
    const int32_t fd = (ours & 7) - (theirs & 7), rd = (ours >> 3) - (theirs >> 3);
    const int32_t distance = (fd < 0 ? -fd : fd) + (rd < 0 ? -rd : rd);
    // The squares the lone king could step to, its own square taken away for the attacks.
    const uint64_t occupied = (pos.color_bits[WHITE] | pos.color_bits[BLACK]) & ~(uint64_t(1) << theirs);
    int32_t room = 0;
    for (int32_t df = -1; df <= 1; df++)
        for (int32_t dr = -1; dr <= 1; dr++) {
            const int32_t f = (theirs & 7) + df, r = (theirs >> 3) + dr;
            if ((df == 0 && dr == 0) || f < 0 || f > 7 || r < 0 || r > 7) continue;
            const int32_t to = r * 8 + f;
            if (!attacked_on(pos, to, b.us, occupied, pos.color_bits[b.us])) room++;
        }
    // The box a rook or a queen shuts the lone king in: the squares on its side of the piece's
    // file and rank, the smallest such box.
    int32_t box = 64;
    for (uint64_t pieces = (pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN]) & pos.color_bits[b.us]; pieces;
         pieces &= pieces - 1) {
        const int32_t s = lowest_square(pieces);
        const int32_t pf = s & 7, pr = s >> 3, kf = theirs & 7, kr = theirs >> 3;
        const int32_t width = kf < pf ? pf : kf > pf ? 7 - pf : 8;
        const int32_t height = kr < pr ? pr : kr > pr ? 7 - pr : 8;
        if (width * height < box) box = width * height;
    }
    if (material > 8000) material = 8000;
    return material + 47 * centre_distance(theirs) - 16 * distance - 12 * room - BOX_WEIGHT * box;
}

int32_t bare_king_search(Position& pos, BareKing& b, int32_t depth, int32_t alpha, int32_t beta, int32_t ply) {
    b.nodes++;
    const int32_t sign = pos.side_to_move == b.us ? 1 : -1;
    if (depth <= 0) {
        if (pos.side_to_move == b.us || has_legal_move(pos)) return sign * bare_king_score(pos, b);
        return king_in_check(pos, pos.side_to_move) ? -(MATE - ply) : 0;
    }
    Move moves[MAX_MOVES_PER_PLY];
    const int32_t n = legal_moves(pos, moves);
    if (n == 0) return king_in_check(pos, pos.side_to_move) ? -(MATE - ply) : 0;
    int32_t best = -MATE;
    for (int32_t i = 0; i < n; i++) {
        make_move(pos, moves[i]);
        const int32_t score = -bare_king_search(pos, b, depth - 1, -beta, -alpha, ply + 1);
        unmake_move(pos);
        if (score > best) best = score;
        if (best > alpha) alpha = best;
        if (alpha >= beta) break;
    }
    return best;
}

// The side to move has a queen or a rook and the other side its king alone.
bool against_bare_king(Position& pos) {
    sync_board_state(pos);
    const int32_t us = pos.side_to_move;
    const uint64_t theirs = pos.color_bits[us ^ 1];
    return (theirs & (theirs - 1)) == 0 &&
           ((pos.piece_bits[P_QUEEN] | pos.piece_bits[P_ROOK]) & pos.color_bits[us]) != 0;
}

// Plies the search looks ahead: five with few moves to look at (a queen or a rook alone), else
// three, which find a mate in three and in two.
constexpr int32_t BARE_KING_DEPTH = 3;
constexpr int32_t BARE_KING_DEEP = 5;
constexpr int32_t BARE_KING_FEW_MOVES = 30;

SearchResult mate_bare_king(Searcher& s, Position& pos, const SearchLimits& limits, const SearchReporter* reporter) {
    SearchResult result;
    const int32_t start = s.clock ? s.clock() : 0;
    BareKing b{pos.side_to_move, 0};
    Move moves[MAX_MOVES_PER_PLY];
    const int32_t n = allowed_moves(pos, limits.root_moves, moves);
    const int32_t depth = n <= BARE_KING_FEW_MOVES ? BARE_KING_DEEP : BARE_KING_DEPTH;
    if (reporter && reporter->started) reporter->started();
    Move best = n > 0 ? moves[0] : NO_MOVE;
    int32_t best_score = -MATE;
    for (int32_t i = 0; i < n; i++) {
        make_move(pos, moves[i]);
        const int32_t score =
            count_repetitions(pos) > 0 ? 0 : -bare_king_search(pos, b, depth - 1, -MATE, -best_score, 1);
        unmake_move(pos);
        if (score > best_score) best_score = score, best = moves[i];
    }
    result.move = best;
    result.depth = depth;
    result.score = best_score;
    result.line.length = best != NO_MOVE ? 1 : 0;
    result.line.moves[0] = best;
    result.nodes = b.nodes;
    result.line_count = 1;
    result.lines[0] = {best, best_score};
    result.time_ms = reporter && reporter->timed && s.clock ? s.clock() - start : 0;
    if (reporter && reporter->iteration) {
        SearchRecord record = {result.depth, result.score, result.time_ms, result.nodes, result.line};
        record.line_number = limits.shown_lines > 1 ? 1 : 0;  // numbered as run_search numbers it
        reporter->iteration(record);
    }
    return result;
}

}  // namespace

SearchResult run_level_search(Searcher& s, Position& pos, Book* book, const StrengthLevel& level, SearchLimits limits,
                              uint32_t game_seed, const SearchReporter* reporter) {
    apply_strength_level(level, limits);
    const uint32_t seed = strength_seed(pos.position_key, pos.game_ply, level.elo, game_seed);
    // The GUI is shown the lines it asked for, however many the level searches.
    limits.shown_lines = limits.lines < 1 ? 1 : limits.lines > MAX_LINES ? MAX_LINES : limits.lines;
    if (against_bare_king(pos)) {
        SearchResult mated = mate_bare_king(s, pos, limits, reporter);
        if (mated.move != NO_MOVE) return mated;
    }
    // The root's moves: a mate in one when there is one; far ahead, none that stalemates or
    // repeats while another move does neither.
    Move allowed[MAX_MOVES_PER_PLY];
    const int32_t n = allowed_moves(pos, limits.root_moves, allowed);
    RootMoves mates, sound;
    bool unsound = false;
    const bool far_ahead = evaluate(pos, s.pawns) >= FAR_AHEAD_CP;
    for (int32_t i = 0; i < n; i++) {
        const RootOutcome o = outcome_of(pos, allowed[i]);
        if (o.mate) mates.moves[mates.count++] = allowed[i];
        if (far_ahead && (o.stalemate || o.repeats))
            unsound = true;
        else
            sound.moves[sound.count++] = allowed[i];
    }
    if (mates.count > 0) {
        limits.root_moves = mates;
        limits.book = false;
        // A level that looks one move ahead sees the mate when it looks at the reply too.
        if (limits.depth < 2 && limits.depth == level.depth) limits.depth = 2;
    } else if (unsound && sound.count > 0) {
        limits.root_moves = sound;
    }
    if (level.lines > 1 && limits.lines < level.lines) limits.lines = level.lines;
    SearchResult result = run_search(s, pos, book, limits, reporter);
    if (level.lines < 2 || result.from_book || !result.completed || result.line_count < 2) return result;
    const int32_t count = result.line_count < level.lines ? result.line_count : level.lines;
    int32_t scores[MAX_LINES], penalty[MAX_LINES];
    for (int32_t j = 0; j < count; j++) {
        scores[j] = result.lines[j].score;
        penalty[j] = is_straight_back(pos, result.lines[j].move) ? STRAIGHT_BACK_CP : 0;
    }
    const int32_t k = pick_erring_line(scores, count, level.error_cp, seed, penalty);
    if (k != 0) {
        result.move = result.lines[k].move;
        result.ponder = NO_MOVE;
    }
    return result;
}

}  // namespace orza
