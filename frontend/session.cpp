// SPDX-License-Identifier: MIT
// The game session shared by the three protocol loops.
#include "frontend/session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/announce.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/modern.h"
#include "search/search.h"

namespace orza {

Session session;

void clear_session() {
    book_unload(session.book);
    session.~Session();
    new (&session) Session();
    session.pos.history = session.searcher.history;
}

void engine_start() {
    session.move_limits = MoveLimits{};
    session.from_initial_position = true;
    session.pos.history = session.searcher.history;
    reset_board(session.pos);
    book_load(session.book);
    generate_moves(session.pos);
    session.searcher.clock = get_ms;
}

namespace {

// After a move played into the game: the root moves of the new side, and its announcement.
void settle(bool announce) {
    generate_moves(session.pos);
    if (announce) announce_result();
}

}  // namespace

SearchResult session_search(const SearchLimits& limits, const SearchReporter* reporter, bool classic) {
    if (!classic && session.table.size_mb() > 0)
        return run_modern_search(session.searcher, session.pos, &session.book, limits, reporter, session.table,
                                 session.threads < session.threads_ceiling ? session.threads : session.threads_ceiling);
    return run_search(session.searcher, session.pos, &session.book, limits, reporter);
}

int32_t play_text_move(const char* text, bool announce) {
    // The last slot stays free for the game-end probe.
    if (session.pos.game_ply >= GAME_RECORD_CAPACITY - 1) return MOVE_RECORD_FULL;
    int32_t index = text_to_move(session.pos, text);
    if (index == -1 || !play_game_move(session.pos, session.pos.move_stack[index].move)) return MOVE_ILLEGAL;
    settle(announce);
    return MOVE_PLAYED;
}

void play_engine_move(Move m) {
    play_game_move(session.pos, m);
    settle(true);
}

bool take_back(int32_t count) {
    if (session.pos.game_ply < count) return false;
    for (int32_t i = 0; i < count; i++) take_back_game_move(session.pos);
    settle(false);
    return true;
}

void new_game() {
    reset_board(session.pos);
    generate_moves(session.pos);
    session.from_initial_position = true;
    clear_modern_history(session.searcher);
}

bool set_up_position(const char* fen) {
    if (!set_position_from_fen(session.pos, fen)) return false;
    // The initial position as a FEN (with any clock and move number) is a game from the start.
    session.from_initial_position =
        session.pos.castle_rights == 15 && session.pos.ep_target == -1 && session.pos.side_to_move == WHITE &&
        std::memcmp(session.pos.board_color, start_color, sizeof session.pos.board_color) == 0 &&
        std::memcmp(session.pos.board_piece, start_piece, sizeof session.pos.board_piece) == 0;
    return true;
}

int32_t legal_root_moves() { return list_legal_moves(session.pos, nullptr); }

SearchLimits play_limits() {
    SearchLimits limits;
    apply_move_limits(session.move_limits, limits);
    limits.book_by_position = !session.from_initial_position;
    return limits;
}

bool wait_for_command(size_t max_length, int32_t (*handle)(const std::string& line), bool (*done)()) {
    std::string line;
    while (!done()) {
        std::fflush(stdout);
        if (!input_line(line, max_length)) return false;
        if (handle(line) == LINE_DEFER) defer_line(line);
    }
    return true;
}

bool run_command(const Command* table, size_t count, const char* word) {
    for (size_t i = 0; i < count; i++) {
        if (std::strcmp(word, table[i].word) == 0) {
            table[i].run();
            return true;
        }
    }
    return false;
}

}  // namespace orza
