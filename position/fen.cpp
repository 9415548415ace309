// SPDX-License-Identifier: MIT
// Forsyth-Edwards reader. Refuses malformed text, a side without exactly one king or with more
// than 16 pieces, pawns on the first or last rank, and a side not to move that stands in check.
#include "position/fen.h"

#include <cctype>
#include <cstring>
#include <string>

#include "position/attacks.h"
#include "position/board.h"
#include "position/movegen.h"
#include "position/numbers.h"

namespace orza {

namespace {

// Copies the next blank-separated field, whole, into out; returns the position after it, or
// nullptr when there is none.
const char* next_field(const char* p, std::string& out) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    if (!*p) return nullptr;
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) p++;
    out.assign(start, p);
    return p;
}

int32_t piece_from_letter(char c) {
    const char* letters = "pnbrqk";
    const char* hit = std::strchr(letters, std::tolower(static_cast<unsigned char>(c)));
    return hit && c ? int32_t(hit - letters) : -1;
}

bool parse_placement(const char* text, int32_t* colors, int32_t* pieces) {
    int32_t s = 0, file = 0, rank = 0;
    for (const char* p = text;; p++) {
        char c = *p;
        if (c == '/' || c == 0) {
            if (file != 8) return false;
            rank++;
            file = 0;
            if (c == 0) break;
            if (rank == 8) return false;
            continue;
        }
        if (c >= '1' && c <= '8') {
            int32_t run = c - '0';
            if (file + run > 8) return false;
            for (int32_t i = 0; i < run; i++, s++) colors[s] = pieces[s] = VACANT;
            file += run;
            continue;
        }
        int32_t piece = piece_from_letter(c);
        if (piece < 0 || file == 8) return false;
        colors[s] = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
        pieces[s] = piece;
        s++;
        file++;
    }
    return rank == 8;
}

bool material_is_legal(const int32_t* colors, const int32_t* pieces) {
    int32_t kings[2] = {0, 0}, count[2] = {0, 0};
    for (int32_t s = 0; s < 64; s++) {
        if (colors[s] == VACANT) continue;
        count[colors[s]]++;
        if (pieces[s] == P_KING) kings[colors[s]]++;
        if (pieces[s] == P_PAWN && (s < 8 || s >= 56)) return false;
    }
    return kings[0] == 1 && kings[1] == 1 && count[0] <= 16 && count[1] <= 16;
}

int32_t parse_castling(const char* text) {
    if (std::strcmp(text, "-") == 0) return 0;
    int32_t rights = 0;
    for (const char* p = text; *p; p++) {
        const char* hit = std::strchr("KQkq", *p);
        if (!hit) return -1;
        rights |= 1 << (hit - "KQkq");
    }
    return rights;
}

// Keeps only the rights whose king and rook stand on their initial squares.
int32_t plausible_castling(int32_t rights, const int32_t* colors, const int32_t* pieces) {
    auto has = [&](int32_t s, int32_t colour, int32_t piece) { return colors[s] == colour && pieces[s] == piece; };
    int32_t kept = 0;
    for (const CastleRule& rule : castle_rules)
        if ((rights & rule.right) && has(rule.king_from, rule.color, P_KING) && has(rule.rook_from, rule.color, P_ROOK))
            kept |= rule.right;
    return kept;
}

// The given square, when it is empty and a pawn of the side that just moved stands in front of
// it (that pawn passed over it).
int32_t plausible_ep(const char* text, int32_t side, const int32_t* colors, const int32_t* pieces) {
    if (std::strcmp(text, "-") == 0) return -1;
    int32_t s = (text[0] - 'a') + 8 * (8 - (text[1] - '0'));
    if (colors[s] != VACANT) return -1;
    if (side == WHITE && s >= 16 && s < 24 && colors[s + 8] == BLACK && pieces[s + 8] == P_PAWN) return s;
    if (side == BLACK && s >= 40 && s < 48 && colors[s - 8] == WHITE && pieces[s - 8] == P_PAWN) return s;
    return -1;
}

bool is_square_text(const char* text) {
    return std::strcmp(text, "-") == 0 ||
           (text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' && text[2] == 0);
}

}  // namespace

bool set_position_from_fen(Position& pos, const char* fen) {
    std::string placement, side, castling, ep, halfmove, fullmove;
    const char* p = fen;
    if (!(p = next_field(p, placement)) || !(p = next_field(p, side)) || !(p = next_field(p, castling)) ||
        !(p = next_field(p, ep)))
        return 0;
    int32_t clock = 0, moves = 1;
    const char* after = next_field(p, halfmove);
    if (after) {
        if (!read_whole_int32(halfmove.c_str(), &clock)) return 0;
        if (next_field(after, fullmove) && !read_whole_int32(fullmove.c_str(), &moves)) return 0;
    }

    int32_t colors[64], pieces[64];
    if (!parse_placement(placement.c_str(), colors, pieces)) return 0;
    int32_t to_move;
    if (side == "w")
        to_move = WHITE;
    else if (side == "b")
        to_move = BLACK;
    else
        return 0;
    int32_t rights = parse_castling(castling.c_str());
    if (rights < 0 || !is_square_text(ep.c_str())) return 0;
    if (!material_is_legal(colors, pieces)) return 0;

    // The side not to move must not be in check: test on the new board, restore if refused.
    int32_t old_colors[64], old_pieces[64];
    std::memcpy(old_colors, pos.board_color, sizeof pos.board_color);
    std::memcpy(old_pieces, pos.board_piece, sizeof pos.board_piece);
    std::memcpy(pos.board_color, colors, sizeof pos.board_color);
    std::memcpy(pos.board_piece, pieces, sizeof pos.board_piece);
    if (king_in_check(pos, to_move ^ 1)) {
        std::memcpy(pos.board_color, old_colors, sizeof pos.board_color);
        std::memcpy(pos.board_piece, old_pieces, sizeof pos.board_piece);
        return 0;
    }

    set_up_board(pos, colors, pieces, to_move, plausible_castling(rights, colors, pieces),
                 plausible_ep(ep.c_str(), to_move, colors, pieces),
                 clock < 0      ? 0
                 : clock > 1000 ? 1000
                                : clock);
    generate_moves(pos);
    return 1;
}

}  // namespace orza
