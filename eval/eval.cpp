// SPDX-License-Identifier: MIT
// Static evaluation. The plain evaluation makes two passes over the board (material and each
// file's rearmost pawns, then the piece terms that depend on them); here they are split by what
// they depend on: everything that depends on the pawns alone (pawn material and terms, and per
// file the rook and king shelter terms) is computed by those two passes over the pawns and kept
// in a small table under the exact pawn placement; each knight, bishop, rook and queen adds a
// weight of its own (material, square, seventh rank); the rook file and king terms are added per
// rook and king. The sums are the same integers in another order. A frame holds the parts of one
// position's sums, from which those of a position one move on follow from the pieces the move
// changes.
#include "eval/eval.h"

#include <cstdio>
#include <cstdlib>

#include "eval/tables.h"
#include "position/attacks.h"
#include "position/board.h"

namespace orza {

namespace {

// Scratch of one pawn placement. rear_pawn_row[c][k], file index k = column + 1 (0 and 9 are
// sentinels): the row of colour c's rearmost pawn on the file; 0 (White) or 7 (Black) when there
// is none.
struct EvalScratch {
    int32_t rear_pawn_row[2][10];
};

int32_t white_pawn_term(const EvalScratch& e, int32_t s, int32_t r, int32_t k) {
    const int32_t* own = e.rear_pawn_row[WHITE];
    const int32_t* enemy = e.rear_pawn_row[BLACK];
    int32_t v = pst_pawn[s];
    if (r < own[k]) v += EV_DOUBLED;
    if (own[k - 1] == 0 && own[k + 1] == 0)
        v += EV_ISOLATED;
    else if (own[k - 1] < r && own[k + 1] < r)
        v += EV_BACKWARD;
    if (enemy[k - 1] >= r && enemy[k] >= r && enemy[k + 1] >= r) v += (7 - r) * EV_PASSED_STEP;
    return v;
}

int32_t black_pawn_term(const EvalScratch& e, int32_t s, int32_t r, int32_t k) {
    const int32_t* own = e.rear_pawn_row[BLACK];
    const int32_t* enemy = e.rear_pawn_row[WHITE];
    int32_t v = pst_pawn[mirror_square[s]];
    if (r > own[k]) v += EV_DOUBLED;
    if (own[k - 1] == 7 && own[k + 1] == 7)
        v += EV_ISOLATED;
    else if (own[k - 1] > r && own[k + 1] > r)
        v += EV_BACKWARD;
    if (enemy[k - 1] <= r && enemy[k] <= r && enemy[k + 1] <= r) v += r * EV_PASSED_STEP;
    return v;
}

// Shelter of one file for a king of colour c: own rearmost pawn plus enemy rearmost pawn.
constexpr int32_t king_file_shelter(const EvalScratch& e, int32_t c, int32_t k) {
    int32_t white = e.rear_pawn_row[WHITE][k], black = e.rear_pawn_row[BLACK][k];
    int32_t v = 0;
    if (c == WHITE) {
        v += white == 6 ? 0 : white == 5 ? -10 : white == 0 ? -25 : -20;
        v += black == 7 ? -15 : black == 5 ? -10 : black == 4 ? -5 : 0;
    } else {
        v += black == 1 ? 0 : black == 2 ? -10 : black == 7 ? -25 : -20;
        v += white == 0 ? -15 : white == 2 ? -10 : white == 3 ? -5 : 0;
    }
    return v;
}

}  // namespace

// What the pawns alone contribute, per colour: pawn material and pawn terms, and by column the
// rook file term and the king's file term (shelter or open files, before scaling). Beside them,
// the last rook and king terms worked out under this pawn placement, with what they were worked
// out from (the colour's rooks; its kings and the other side's material): the same inputs give
// the same terms, so a position that has them again takes them from here. The evaluation keeps
// a table of them by placement.
struct PawnEntry {
    uint64_t pawns[2];
    int32_t pawn_score[2];
    int8_t rook_file[2][8];
    int8_t king_file[2][8];
    uint64_t rooks_seen[2];
    int32_t rook_value[2];
    uint64_t kings_seen[2];
    int32_t material_seen[2];
    int32_t king_value[2];
};

namespace {

constexpr int32_t PAWN_TABLE_BITS = 16;

// passed_spans[c][s]: the squares in front of a pawn of colour c on s, on its file and the files
// beside (lower rows for White, higher for Black): the pawn is passed when no enemy pawn stands
// there.
struct PassedSpans {
    uint64_t span[2][64];
    constexpr const uint64_t* operator[](int32_t c) const { return span[c]; }
};

constexpr PassedSpans make_passed_spans() {
    PassedSpans p{};
    for (int32_t s = 0; s < 64; s++)
        for (int32_t t = 0; t < 64; t++) {
            const int32_t df = (t & 7) - (s & 7);
            if (df < -1 || df > 1) continue;
            if ((t >> 3) < (s >> 3)) p.span[WHITE][s] |= uint64_t(1) << t;
            if ((t >> 3) > (s >> 3)) p.span[BLACK][s] |= uint64_t(1) << t;
        }
    return p;
}

constexpr PassedSpans passed_spans = make_passed_spans();

// king_file_shelter and the rook file term of one file, by colour and the file's rearmost white
// and black rows (0 and 7: no pawn).
struct FileTables {
    int8_t shelter[2][8][8];
    int8_t rook[2][8][8];
};

constexpr FileTables make_file_tables() {
    FileTables t{};
    for (int32_t w = 0; w < 8; w++)
        for (int32_t b = 0; b < 8; b++) {
            EvalScratch e{};
            e.rear_pawn_row[WHITE][1] = w;
            e.rear_pawn_row[BLACK][1] = b;
            for (int32_t c = 0; c < 2; c++) {
                t.shelter[c][w][b] = int8_t(king_file_shelter(e, c, 1));
                const bool white_pawn = w != 0, black_pawn = b != 7;
                t.rook[c][w][b] = int8_t(c == WHITE ? rook_file_weight(white_pawn, black_pawn)
                                                    : rook_file_weight(black_pawn, white_pawn));
            }
        }
    return t;
}

constexpr FileTables file_tables = make_file_tables();

void fill_pawn_info(PawnEntry& info, uint64_t white_pawns, uint64_t black_pawns) {
    // First pass: each file's rearmost pawns (White's on the highest row, Black's on the lowest).
    EvalScratch e;
    e.rear_pawn_row[WHITE][0] = e.rear_pawn_row[WHITE][9] = 0;
    e.rear_pawn_row[BLACK][0] = e.rear_pawn_row[BLACK][9] = 7;
    for (int32_t column = 0; column < 8; column++) {
        uint64_t w = white_pawns & (FILE_A << column), b = black_pawns & (FILE_A << column);
        e.rear_pawn_row[WHITE][column + 1] = w ? highest_square(w) >> 3 : 0;
        e.rear_pawn_row[BLACK][column + 1] = b ? lowest_square(b) >> 3 : 7;
    }
    // Second pass: pawn material and the pawn terms.
    int32_t score[2] = {0, 0};
    for (uint64_t b = white_pawns; b; b &= b - 1) {
        int32_t s = lowest_square(b);
        score[WHITE] += material_value[P_PAWN] + white_pawn_term(e, s, s >> 3, (s & 7) + 1);
    }
    for (uint64_t b = black_pawns; b; b &= b - 1) {
        int32_t s = lowest_square(b);
        score[BLACK] += material_value[P_PAWN] + black_pawn_term(e, s, s >> 3, (s & 7) + 1);
    }
    info.pawn_score[WHITE] = score[WHITE];
    info.pawn_score[BLACK] = score[BLACK];
    // The per-file terms of rooks and kings, from each file's two rearmost rows.
    int32_t open_files[10];
    int32_t shelter[2][9];
    for (int32_t k = 0; k < 10; k++) {
        const int32_t w = e.rear_pawn_row[WHITE][k], b = e.rear_pawn_row[BLACK][k];
        open_files[k] = w == 0 && b == 7;
        if (k >= 1 && k <= 8) {
            for (int32_t c = 0; c < 2; c++) {
                shelter[c][k] = file_tables.shelter[c][w][b];
                info.rook_file[c][k - 1] = file_tables.rook[c][w][b];
            }
        }
    }
    for (int32_t c = 0; c < 2; c++) {
        const int32_t queen_side = shelter[c][1] + shelter[c][2] + shelter[c][3] / 2;
        const int32_t king_side = shelter[c][8] + shelter[c][7] + shelter[c][6] / 2;
        const int32_t open_d = EV_KING_OPEN_FILE * (open_files[3] + open_files[4] + open_files[5]);
        const int32_t open_e = EV_KING_OPEN_FILE * (open_files[4] + open_files[5] + open_files[6]);
        for (int32_t column = 0; column < 8; column++)
            info.king_file[c][column] = int8_t(column <= 2   ? queen_side
                                               : column >= 5 ? king_side
                                               : column == 3 ? open_d
                                                             : open_e);
        info.rooks_seen[c] = 0;  // no rooks score 0, and no kings
        info.rook_value[c] = 0;
        info.kings_seen[c] = 0;
        info.material_seen[c] = 0;
        info.king_value[c] = 0;
    }
    info.pawns[WHITE] = white_pawns;
    info.pawns[BLACK] = black_pawns;
}

// The placement of an entry not filled yet, which no board has: a square with a pawn of each
// colour. Only the first entry needs it: an entry of the table as it starts is all zero, the
// placement without pawns, which is looked up in the first entry alone (its hash is 0). So the
// rest of the table takes memory only as its entries are used.
constexpr uint64_t NO_PLACEMENT = 1;

inline PawnEntry& pawn_info(PawnTable& pawns, uint64_t white_pawns, uint64_t black_pawns) {
    PawnEntry* info = pawns.last;
    if (info->pawns[WHITE] == white_pawns && info->pawns[BLACK] == black_pawns) return *info;
    uint64_t h = (white_pawns * 0x9E3779B97F4A7C15ull) ^ (black_pawns * 0xC2B2AE3D27D4EB4Full);
    info = &pawns.entries[h >> pawns.shift];
    if (info->pawns[WHITE] != white_pawns || info->pawns[BLACK] != black_pawns)
        fill_pawn_info(*info, white_pawns, black_pawns);
    pawns.last = info;
    return *info;
}

// The rook terms of colour c's rooks.
inline int32_t rook_terms(PawnEntry& info, int32_t c, uint64_t rooks) {
    if (rooks == info.rooks_seen[c]) return info.rook_value[c];
    int32_t v = 0;
    for (uint64_t x = rooks; x; x &= x - 1) v += info.rook_file[c][lowest_square(x) & 7];
    info.rooks_seen[c] = rooks;
    info.rook_value[c] = v;
    return v;
}

// The king terms of colour c's kings against the other side's material (mirror_square[s] is
// s ^ 56).
inline int32_t king_terms_uncached(const PawnEntry& info, int32_t c, uint64_t kings, int32_t enemy_pieces) {
    int32_t v = 0;
    for (uint64_t x = kings; x; x &= x - 1) {
        const int32_t s = lowest_square(x), t = c == WHITE ? s : s ^ 56;
        if (enemy_pieces <= EV_KING_PHASE_MATERIAL)
            v += pst_king_end[t];
        else
            v += (pst_king_middle[t] + info.king_file[c][s & 7]) * enemy_pieces / EV_KING_SCALE;
    }
    return v;
}

// The same, from the entry when it last worked them out for these kings and this material.
inline int32_t king_terms(PawnEntry& info, int32_t c, uint64_t kings, int32_t enemy_pieces) {
    if (kings == info.kings_seen[c] && enemy_pieces == info.material_seen[c]) return info.king_value[c];
    const int32_t v = king_terms_uncached(info, c, kings, enemy_pieces);
    info.kings_seen[c] = kings;
    info.material_seen[c] = enemy_pieces;
    info.king_value[c] = v;
    return v;
}

// The frame's entry when it still holds the frame's pawn placement (another placement may have
// taken the table slot since), else the entry of that placement.
inline PawnEntry& frame_entry(PawnTable& pawns, const EvalFrame& f) {
    PawnEntry* entry = f.pawn_entry;
    if (entry->pawns[WHITE] == f.pawns[WHITE] && entry->pawns[BLACK] == f.pawns[BLACK]) return *entry;
    return pawn_info(pawns, f.pawns[WHITE], f.pawns[BLACK]);
}

// The rook and king terms of both colours after a move that changes the pawns, under the entry
// of the new placement (c.pawns).
template <int32_t US>
void terms_on_new_pawns(const Position& pos, PawnTable& pawns, EvalFrame& c, int32_t from, int32_t to, int32_t moving,
                        int32_t placed) {
    constexpr int32_t THEM = US ^ 1;
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    PawnEntry& entry = pawn_info(pawns, c.pawns[WHITE], c.pawns[BLACK]);
    c.pawn_entry = &entry;
    uint64_t rooks_us = pos.piece_bits[P_ROOK] & pos.color_bits[US];
    if (moving == P_ROOK) rooks_us ^= from_bit;
    if (placed == P_ROOK) rooks_us |= to_bit;
    uint64_t kings_us = pos.piece_bits[P_KING] & pos.color_bits[US];
    if (moving == P_KING) kings_us ^= from_bit | to_bit;
    const int32_t rook_us = rook_terms(entry, US, rooks_us);
    const int32_t rook_them = rook_terms(entry, THEM, pos.piece_bits[P_ROOK] & pos.color_bits[THEM] & ~to_bit);
    const int32_t king_us = king_terms(entry, US, kings_us, c.material[THEM]);
    const int32_t king_them =
        king_terms(entry, THEM, pos.piece_bits[P_KING] & pos.color_bits[THEM] & ~to_bit, c.material[US]);
    c.total[US] += entry.pawn_score[US] - c.pawn_score[US] + rook_us - c.rook_score[US] + king_us - c.king_score[US];
    c.total[THEM] +=
        entry.pawn_score[THEM] - c.pawn_score[THEM] + rook_them - c.rook_score[THEM] + king_them - c.king_score[THEM];
    c.pawn_score[US] = entry.pawn_score[US];
    c.pawn_score[THEM] = entry.pawn_score[THEM];
    c.rook_score[US] = rook_us;
    c.rook_score[THEM] = rook_them;
    c.king_score[US] = king_us;
    c.king_score[THEM] = king_them;
}

// evaluate_child for side US to move. The mover leaves from; whatever stood on to (nothing or a
// piece of THEM) is taken off; the piece placed on to is the promotion piece or the mover. Each
// colour's total changes by its piece weights and by the terms worked out again: all that depend
// on the pawns when a pawn moves or is taken, else the rook term of a rook that moves or is
// taken and the king term of a king that moves or whose opponent's material changes.
template <int32_t US>
int32_t child_frame(const Position& pos, PawnTable& pawns, const EvalFrame& f, Move m, EvalFrame& c) {
    constexpr int32_t THEM = US ^ 1;
    c = f;
    const int32_t from = move_from(m), to = move_to(m);
    const int32_t moving = pos.board_piece[from], captured = pos.board_piece[to];
    const int32_t placed = (move_bits(m) & MB_PROMOTE) ? move_promotion(m) : moving;
    c.total[US] += piece_weights.score[US][placed][to] - piece_weights.score[US][moving][from];
    c.total[THEM] -= piece_weights.score[THEM][captured][to];
    if (moving == P_PAWN || captured == P_PAWN) {
        const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
        c.material[US] += piece_weights.material[placed] - piece_weights.material[moving];
        c.material[THEM] -= piece_weights.material[captured];
        if (moving == P_PAWN) c.pawns[US] ^= from_bit;
        if (placed == P_PAWN) c.pawns[US] |= to_bit;
        c.pawns[THEM] &= ~to_bit;
        terms_on_new_pawns<US>(pos, pawns, c, from, to, moving, placed);
        return bounded_evaluation(c.total[THEM] - c.total[US]);
    }
    // The same pawns, and no promotion: only the pieces that move or are taken change terms.
    const int32_t lost = piece_weights.material[captured];
    if (moving == P_ROOK || moving == P_KING || lost != 0 || captured == P_KING) {
        PawnEntry& entry = frame_entry(pawns, f);
        c.pawn_entry = &entry;
        c.material[THEM] -= lost;
        if (moving == P_ROOK) {
            const int32_t d = entry.rook_file[US][to & 7] - entry.rook_file[US][from & 7];
            c.rook_score[US] += d;
            c.total[US] += d;
        }
        if (captured == P_ROOK) {
            const int32_t d = entry.rook_file[THEM][to & 7];
            c.rook_score[THEM] -= d;
            c.total[THEM] -= d;
        }
        if (moving == P_KING || lost != 0) {
            uint64_t kings_us = pos.piece_bits[P_KING] & pos.color_bits[US];
            if (moving == P_KING) kings_us ^= (uint64_t(1) << from) | (uint64_t(1) << to);
            const int32_t k = king_terms(entry, US, kings_us, c.material[THEM]);
            c.total[US] += k - c.king_score[US];
            c.king_score[US] = k;
        }
        if (captured == P_KING) {
            const uint64_t kings_them = pos.piece_bits[P_KING] & pos.color_bits[THEM] & ~(uint64_t(1) << to);
            const int32_t k = king_terms(entry, THEM, kings_them, c.material[US]);
            c.total[THEM] += k - c.king_score[THEM];
            c.king_score[THEM] = k;
        }
    }
    return bounded_evaluation(c.total[THEM] - c.total[US]);
}

}  // namespace

PawnTable::PawnTable() : PawnTable(PAWN_TABLE_BITS) {}

PawnTable::PawnTable(int32_t bits) {
    // Zeroed memory from calloc: the pages of the entries not used yet take no memory.
    entries = static_cast<PawnEntry*>(std::calloc(size_t(1) << bits, sizeof(PawnEntry)));
    if (!entries) {
        std::fputs("Out of memory.\n", stderr);
        std::abort();
    }
    entries[0].pawns[WHITE] = entries[0].pawns[BLACK] = NO_PLACEMENT;
    last = &entries[0];
    shift = 64 - bits;
}

PawnTable::~PawnTable() { std::free(entries); }

int32_t evaluate_frame(const Position& pos, PawnTable& pawns, EvalFrame& f) {
    PawnEntry& entry = pawn_info(pawns, pos.piece_bits[P_PAWN] & pos.color_bits[WHITE],
                                 pos.piece_bits[P_PAWN] & pos.color_bits[BLACK]);
    f.pawn_entry = &entry;
    int32_t pieces[2] = {0, 0};
    for (int32_t c = 0; c < 2; c++) {
        f.pawns[c] = entry.pawns[c];
        f.material[c] = 0;
        for (uint64_t x = pos.color_bits[c] & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING]); x; x &= x - 1) {
            const int32_t s = lowest_square(x), p = pos.board_piece[s];
            pieces[c] += piece_weights.score[c][p][s];
            f.material[c] += piece_weights.material[p];
        }
        f.pawn_score[c] = entry.pawn_score[c];
        f.rook_score[c] = rook_terms(entry, c, pos.piece_bits[P_ROOK] & pos.color_bits[c]);
    }
    for (int32_t c = 0; c < 2; c++) {
        f.king_score[c] = king_terms(entry, c, pos.piece_bits[P_KING] & pos.color_bits[c], f.material[c ^ 1]);
        f.total[c] = pieces[c] + f.pawn_score[c] + f.rook_score[c] + f.king_score[c];
    }
    return bounded_evaluation(f.total[pos.side_to_move] - f.total[pos.side_to_move ^ 1]);
}

int32_t evaluate_child(const Position& pos, PawnTable& pawns, const EvalFrame& frame, Move m, EvalFrame& child) {
    return pos.side_to_move == WHITE ? child_frame<WHITE>(pos, pawns, frame, m, child)
                                     : child_frame<BLACK>(pos, pawns, frame, m, child);
}

int32_t evaluate_child_value(const Position& pos, PawnTable& pawns, const EvalFrame& frame, Move m) {
    const int32_t from = move_from(m), to = move_to(m), us = pos.side_to_move;
    const int32_t moving = pos.board_piece[from];
    if (pos.board_piece[to] == VACANT && moving == P_KING) {
        // A king to an empty square changes its weight (none) and its king term.
        PawnEntry& entry = frame_entry(pawns, frame);
        const uint64_t kings =
            (pos.piece_bits[P_KING] & pos.color_bits[us]) ^ (uint64_t(1) << from | uint64_t(1) << to);
        const int32_t king = king_terms(entry, us, kings, frame.material[us ^ 1]);
        return bounded_evaluation(frame.total[us ^ 1] - (frame.total[us] + king - frame.king_score[us]));
    }
    if (pos.board_piece[to] == VACANT && moving != P_PAWN) return quiet_piece_child_value(pos, frame, moving, from, to);
    EvalFrame child;
    return us == WHITE ? child_frame<WHITE>(pos, pawns, frame, m, child)
                       : child_frame<BLACK>(pos, pawns, frame, m, child);
}

int32_t evaluate_child_floor(const Position& pos, const EvalFrame& frame, Move m) {
    const int32_t from = move_from(m), to = move_to(m), us = pos.side_to_move, them = us ^ 1;
    const bool white = us == WHITE;
    // What the push can gain the side that makes it: its own pawn term (its square, no longer
    // backward, passed or further passed; doubled and isolated stay as they are), while every
    // other pawn term of either side can only turn against it (a pawn beside it may become
    // backward, an enemy pawn passed); its king's shelter can only get worse, the enemy king's
    // shelter by at most 5 on the pawn's file (its enemy part), scaled by the mover's material;
    // the rook file terms and the material stay.
    int32_t gain = pst_pawn[white ? to : to ^ 56] - pst_pawn[white ? from : from ^ 56] - EV_BACKWARD;
    const uint64_t enemy_pawns = frame.pawns[them];
    if (!(enemy_pawns & passed_spans[us][to])) {
        const int32_t before = enemy_pawns & passed_spans[us][from] ? 0 : white ? 7 - (from >> 3) : from >> 3;
        gain += ((white ? 7 - (to >> 3) : to >> 3) - before) * EV_PASSED_STEP;
    }
    const uint64_t enemy_kings = pos.piece_bits[P_KING] & pos.color_bits[them];
    if (enemy_kings & (enemy_kings - 1)) return INT32_MIN;  // the shelter bound is for one king
    gain += 5 * frame.material[us] / EV_KING_SCALE + 1;
    // A floor of the sum is one of the bounded value once it is no higher than the bound.
    const int32_t floor = frame.total[them] - frame.total[us] - gain;
    return floor < EVAL_BOUND ? floor : EVAL_BOUND;
}

int32_t evaluate_synced(const Position& pos, PawnTable& pawns) {
    EvalFrame f;
    return evaluate_frame(pos, pawns, f);
}

int32_t evaluate(Position& pos, PawnTable& pawns) {
    sync_board_state(pos);
    return evaluate_synced(pos, pawns);
}

}  // namespace orza
