// SPDX-License-Identifier: MIT
// Attack tests of the public interface: they take the board arrays as they stand.
#include "position/attacks.h"

#include "position/board.h"

namespace orza {

SliderTable rook_table[64];
SliderTable bishop_table[64];

namespace {

// clang-format off
constexpr uint64_t rook_multipliers[64] = {
    0x8080102040008000ull, 0x5440041000200048ull, 0x008020008010000aull, 0x0200084200100420ull,
    0x0200081020040200ull, 0x0600019002002824ull, 0x040050811008020cull, 0x0100004881000126ull,
    0x0005800440008020ull, 0x2882002042090880ull, 0x0002802000801004ull, 0x0240808010000800ull,
    0x4480800800040082ull, 0x0408808004000200ull, 0x00ba0004a8020001ull, 0x1106000042040091ull,
    0x0020208010400080ull, 0x0022060045028020ull, 0x0020008020100080ull, 0x0202020008102041ull,
    0x0c50808008000400ull, 0x0068808002000400ull, 0x00510400c8100201ull, 0x400006000100a444ull,
    0x483424818008400aull, 0x8840008080200040ull, 0x0800100080802000ull, 0x0440100080800800ull,
    0x4000080080040080ull, 0x9124040080020080ull, 0x0089000300040e00ull, 0x080001020020488cull,
    0x9040002040800080ull, 0x80d0002001400242ull, 0x0000401901002002ull, 0x0030220901001000ull,
    0x0080580005003100ull, 0x0022006c0a001008ull, 0x0802301144001248ull, 0x0020010042000084ull,
    0x4ac0400084228004ull, 0x0010004020004000ull, 0x3110004020010100ull, 0x0598100009050020ull,
    0x4200080011010004ull, 0x0818020004008080ull, 0x02a0708102040008ull, 0x5201010080420004ull,
    0x100b124063800100ull, 0x7808200240048980ull, 0x8800200010008080ull, 0x1099201001000900ull,
    0x0100050010080100ull, 0x0400800200040080ull, 0x2040280190020400ull, 0x00100c0100608200ull,
    0x0000201241088202ull, 0x1040002042801b01ull, 0x0124090010200041ull, 0x0831002004081001ull,
    0x2003000800021005ull, 0x80010002040008c1ull, 0x0208008122081004ull, 0x4000008844002102ull,
};
// clang-format on

// clang-format off
constexpr uint64_t bishop_multipliers[64] = {
    0x0020011019010028ull, 0x0122100912208000ull, 0x1498082308200080ull, 0x0004106600000000ull,
    0x2082021000405600ull, 0x68508804c0820201ull, 0xa004140422080010ull, 0x0120402084202004ull,
    0x0000f0101014c080ull, 0x014002300a022041ull, 0x000084080a004020ull, 0x2061949202010083ull,
    0x0407820210050008ull, 0x00500101084008a2ull, 0x2000040404420880ull, 0x00090044041c0710ull,
    0x0804004030841140ull, 0x002580a001240100ull, 0x2081000214090200ull, 0x0812022c01220050ull,
    0x0602001012100010ull, 0x0003004080454024ull, 0x0000400088084800ull, 0x8000800040480850ull,
    0x1010040110602230ull, 0x8428204002044d32ull, 0x0340240028880200ull, 0x1804080018220040ull,
    0x0c10101041004001ull, 0x0422208008080100ull, 0x0010810610941000ull, 0x0302122002050140ull,
    0x8304104008054400ull, 0x1000ac5003a45026ull, 0x0202402080100508ull, 0xc801042008040100ull,
    0x00400020210a0080ull, 0x4010404200004104ull, 0x0401180120008c00ull, 0x0811450200110052ull,
    0xb10110825000a020ull, 0x8104008405001050ull, 0x0908094050030803ull, 0x000414c204800804ull,
    0x2000202414004042ull, 0x044001040020a100ull, 0x0008100400440082ull, 0x210101050a040102ull,
    0x8004442420080000ull, 0x0906008421080000ull, 0x0220208048081004ull, 0x0000004084240800ull,
    0x00080020a0864200ull, 0x40010484880e0000ull, 0x9040100440808008ull, 0x0010028089020002ull,
    0x100082004202c000ull, 0x4049051042022000ull, 0x010100010c110400ull, 0x8200000b02208810ull,
    0x0000001008210100ull, 0x0000180410241840ull, 0x0880100401680a01ull, 0x04021a0809040081ull,
};
// clang-format on

// The squares a slider on s can be stopped by along the directions: each ray short of its last
// square.
constexpr uint64_t stopping_squares(int32_t s, const int32_t* directions) {
    const BitGeometry& g = bit_geometry;
    uint64_t mask = 0;
    for (int32_t k = 0; k < 4; k++) {
        const int32_t d = directions[k];
        uint64_t ray = g.ray[d][s];
        for (int32_t n = 0; n < 64; n++)  // the ray's last square: the one whose own ray is empty
            if ((ray >> n & 1) && !(g.ray[d][n])) ray &= ~(uint64_t(1) << n);
        mask |= ray;
    }
    return mask;
}

// Slots a table needs: one per set of stopping squares on each square.
constexpr int32_t table_size(const int32_t* directions) {
    int32_t size = 0;
    for (int32_t s = 0; s < 64; s++) size += int32_t(1) << __builtin_popcountll(stopping_squares(s, directions));
    return size;
}

uint64_t rook_attack_sets[table_size(rook_directions)];
uint64_t bishop_attack_sets[table_size(bishop_directions)];

// The attacks from s along two of the directions with the given squares occupied, by walking.
uint64_t walk(int32_t s, int32_t d0, int32_t d1, uint64_t occupied) {
    const BitGeometry& g = bit_geometry;
    uint64_t attacks = 0;
    const int32_t both[2] = {d0, d1};
    for (int32_t d : both) {
        uint64_t ray = g.ray[d][s], blockers = ray & occupied;
        if (blockers) ray &= ~g.ray[d][d < 4 ? highest_square(blockers) : lowest_square(blockers)];
        attacks |= ray;
    }
    return attacks;
}

// The stopping squares of a slider split into two lines (directions 0 and 3 of the four, and 1
// and 2: a rook's file and rank, a bishop's two diagonals), whose attacks are walked apart and
// joined for every set.
void fill(SliderTable* table, const uint64_t* multipliers, const int32_t* directions, uint64_t* sets) {
    for (int32_t s = 0; s < 64; s++) {
        const uint64_t mask = stopping_squares(s, directions);
        const uint64_t line_a = mask & (bit_geometry.ray[directions[0]][s] | bit_geometry.ray[directions[3]][s]);
        const uint64_t line_b = mask & ~line_a;
        const int32_t bits = __builtin_popcountll(mask);
        table[s] = {mask, multipliers[s], sets, 64 - bits};
        uint64_t subsets_b[64], attacks_b[64];
        int32_t count_b = 0;
        uint64_t b = 0;
        do {
            subsets_b[count_b] = b;
            attacks_b[count_b++] = walk(s, directions[1], directions[2], b);
            b = (b - line_b) & line_b;
        } while (b);
        uint64_t a = 0;
        do {
            const uint64_t attacks_a = walk(s, directions[0], directions[3], a);
            for (int32_t k = 0; k < count_b; k++)
                sets[((a | subsets_b[k]) * multipliers[s]) >> (64 - bits)] = attacks_a | attacks_b[k];
            a = (a - line_a) & line_a;
        } while (a);
        sets += uint64_t(1) << bits;
    }
}

const bool tables_filled = [] {
    fill(rook_table, rook_multipliers, rook_directions, rook_attack_sets);
    fill(bishop_table, bishop_multipliers, bishop_directions, bishop_attack_sets);
    return true;
}();

}  // namespace

bool square_attacked(Position& pos, int32_t square, int32_t by_side) {
    if (square < 0 || square > 63 || (by_side != WHITE && by_side != BLACK)) return 0;
    sync_board_state(pos);
    return square_attacked_synced(pos, square, by_side);
}

bool king_in_check(Position& pos, int32_t king_color) {
    if (king_color != WHITE && king_color != BLACK) return 1;
    sync_board_state(pos);
    return king_in_check_synced(pos, king_color);
}

}  // namespace orza
