// SPDX-License-Identifier: MIT
#include "support/rules_helpers.h"
#include "support/test_position.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"

namespace rules {

using namespace orza;

Snapshot snapshot() {
    Snapshot s;
    std::memcpy(s.color, pos.board_color, sizeof s.color);
    std::memcpy(s.piece, pos.board_piece, sizeof s.piece);
    s.side_to_move = pos.side_to_move;
    s.castle_rights = pos.castle_rights;
    s.ep_target = pos.ep_target;
    s.halfmove_clock = pos.halfmove_clock;
    s.position_key = pos.position_key;
    s.game_ply = pos.game_ply;
    s.search_ply = pos.search_ply;
    s.record.assign(pos.game_record, pos.game_record + pos.game_ply);
    return s;
}

void restore(const Snapshot& s) {
    std::memcpy(pos.board_color, s.color, sizeof s.color);
    std::memcpy(pos.board_piece, s.piece, sizeof s.piece);
    pos.side_to_move = s.side_to_move;
    pos.castle_rights = s.castle_rights;
    pos.ep_target = s.ep_target;
    pos.halfmove_clock = s.halfmove_clock;
    pos.position_key = s.position_key;
    pos.game_ply = s.game_ply;
    pos.search_ply = s.search_ply;
    std::copy(s.record.begin(), s.record.end(), pos.game_record);
}

std::string differences(const UndoRecord& a, const UndoRecord& b, const std::string& what) {
    std::string d;
    if (a.move != b.move) d += " " + what + ".move";
    if (a.captured_piece != b.captured_piece) d += " " + what + ".captured_piece";
    if (a.saved_castle_rights != b.saved_castle_rights) d += " " + what + ".saved_castle_rights";
    if (a.saved_ep_target != b.saved_ep_target) d += " " + what + ".saved_ep_target";
    if (a.saved_halfmove_clock != b.saved_halfmove_clock) d += " " + what + ".saved_halfmove_clock";
    if (a.saved_position_key != b.saved_position_key) d += " " + what + ".saved_position_key";
    return d;
}

std::string differences(const Snapshot& a, const Snapshot& b) {
    std::string d;
    for (int32_t s = 0; s < 64; s++)
        if (a.color[s] != b.color[s] || a.piece[s] != b.piece[s]) d += " square" + std::to_string(s);
    if (a.side_to_move != b.side_to_move) d += " side_to_move";
    if (a.castle_rights != b.castle_rights) d += " castle_rights";
    if (a.ep_target != b.ep_target) d += " ep_target";
    if (a.halfmove_clock != b.halfmove_clock) d += " halfmove_clock";
    if (a.position_key != b.position_key) d += " position_key";
    if (a.game_ply != b.game_ply) d += " game_ply";
    if (a.search_ply != b.search_ply) d += " search_ply";
    for (size_t k = 0; k < a.record.size() && k < b.record.size(); k++)
        d += differences(a.record[k], b.record[k], "game_record[" + std::to_string(k) + "]");
    if (a.record.size() != b.record.size()) d += " game_record_length";
    return d;
}

bool setup(const char* fen) { return set_position_from_fen(pos, fen) == 1; }

bool play(const char* text) {
    int32_t index = text_to_move(pos, text);
    if (index < 0 || !make_move(pos, pos.move_stack[index].move)) return false;
    pos.search_ply = 0;
    generate_moves(pos);
    return true;
}

bool play_line(const char* moves) {
    std::istringstream in(moves);
    std::string word;
    while (in >> word)
        if (!play(word.c_str())) return false;
    return true;
}

Move root_move(const char* text) {
    int32_t index = text_to_move(pos, text);
    return index < 0 ? NO_MOVE : pos.move_stack[index].move;
}

int32_t legal_move_count() {
    int32_t n = 0;
    for (int32_t i = pos.ply_move_start[pos.search_ply]; i < pos.ply_move_start[pos.search_ply + 1]; i++) {
        if (make_move(pos, pos.move_stack[i].move)) {
            unmake_move(pos);
            n++;
        }
    }
    return n;
}

std::vector<std::string> root_list() {
    std::vector<std::string> list;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        Move m = pos.move_stack[i].move;
        list.push_back(std::string(move_to_text(m)) + " " + std::to_string(move_bits(m)) + " " +
                       std::to_string(pos.move_stack[i].order_score));
    }
    return list;
}

void clear_board() {
    for (int32_t s = 0; s < 64; s++) pos.board_color[s] = pos.board_piece[s] = VACANT;
}

void scatter_pieces(std::mt19937& rng, int32_t density) {
    for (int32_t s = 0; s < 64; s++) {
        pos.board_color[s] = pos.board_piece[s] = VACANT;
        if (int32_t(rng() % 64) >= density) continue;
        const int32_t p = int32_t(rng() % 6);
        if (p == P_PAWN && (s < 8 || s >= 56)) continue;
        if (p == P_KING && rng() % 3 != 0) continue;
        pos.board_color[s] = int32_t(rng() % 2);
        pos.board_piece[s] = p;
    }
    for (int32_t c = 0; c < 2; c++) {  // usually one king each, sometimes none or two
        if (rng() % 8 == 0) continue;
        const int32_t s = int32_t(rng() % 64);
        pos.board_color[s] = c;
        pos.board_piece[s] = P_KING;
    }
}

const char* const perft_fens[7] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/1P6/8/3pP3/8/8/6p1/4K3 w - d6 0 1",
};

}  // namespace rules
