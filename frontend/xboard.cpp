// XBoard protocol mode: one line a command, answers in the protocol's words.
#include "frontend/xboard.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/version.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/search.h"

namespace orza {

namespace {

constexpr size_t LINE_MAX = 255;

// The mode's own state, and the line in hand with its first word.
struct XBoard {
    int32_t engine_side = VACANT;
    bool post = false;
    int32_t last_ping = 0;
    // After a refused set-up the engine neither moves nor takes moves until a new position.
    bool position_refused = false;
    bool done = false;
    std::string line;
    char word[256];
};

XBoard x;

// The integer after the first word of the line ("%*s %d"); false when there is none.
bool number_after_word(int32_t* value) {
    const char* p = x.line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) p++;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    return read_int32(p, value) != nullptr;
}

// "st %d" and the like: the command word at the very start of the line, then a number.
bool number_after_command(int32_t* value) {
    if (x.line.empty() || std::isspace(static_cast<unsigned char>(x.line[0]))) return false;
    if (x.line.find_first_of(" \t\r\n\v\f") == std::string::npos) return false;
    return number_after_word(value);
}

void x_none() {}
void x_new() {
    new_game();
    x.position_refused = false;
    x.engine_side = BLACK;
}
void x_quit() { x.done = true; }
void x_force() { x.engine_side = VACANT; }

void set_side(int32_t side) {
    if (side != side_to_move) {
        // The side that would no longer be to move must not stand in check, or its king could be
        // taken: refused as setboard refuses such a position.
        if (king_in_check(side ^ 1)) {
            std::puts("tellusererror Illegal position");
            x.position_refused = true;
            return;
        }
        // Handing the move to the other side makes a new set-up position: its en-passant square
        // belonged to the side that was to move (the other side would take a pawn that is not
        // there), and the record no longer alternates, so taking back a move played before the
        // change would put it back in the wrong colour. The book's lines no longer fit either.
        ep_target = -1;
        game_ply = 0;
        book_allowed = false;
    }
    side_to_move = side;
    opponent = side ^ 1;
    compute_position_key();  // the key includes the side to move
    generate_moves();
    x.engine_side = side ^ 1;
}
void x_white() { set_side(WHITE); }
void x_black() { set_side(BLACK); }

void x_st() {
    int32_t n;
    if (number_after_command(&n)) limit_seconds(n);
}
void x_sd() {
    int32_t n;
    if (number_after_command(&n)) limit_depth(n);
}
void x_time() {
    int32_t n;
    if (!number_after_command(&n)) return;
    depth_limit = TIMED_DEPTH_LIMIT;
    time_budget_ms = int32_t(int64_t(n) * 10 / 30);
}

void x_protover() {
    std::printf("feature colors=1 myname=\"%s %s (bugfix) by Brinsett\"", ENGINE_NAME, ENGINE_VERSION);
    std::fputs(" time=1 pause=0 variants=\"normal\" ping=1", stdout);
    std::fputs(" name=1 reuse=1 setboard=1 ics=1 done=1\n", stdout);
}

void x_variant() {
    char name[256] = "";
    std::sscanf(x.line.c_str(), "%*s %255s", name);
    if (std::strcmp(name, "normal") != 0) std::puts("Error: unsupported variant.");
}

void x_ping() {
    number_after_word(&x.last_ping);
    std::printf("pong %d\n", x.last_ping);
}

void x_told() {
    const char* text = x.line.size() > 5 ? x.line.c_str() + 5 : "";
    std::printf("tellics kibitz %s\n", text);
    std::puts("tellics draw");
}

void x_hard() { std::puts("not implemented"); }
void x_easy() { std::puts("not pondering"); }

void x_go() {
    if (!x.position_refused) x.engine_side = side_to_move;
}

void x_hint() {
    run_search(nullptr);
    if (pv_moves[0][0] != NO_MOVE) std::printf("Hint: %s\n", move_to_text(pv_moves[0][0]));
}

void x_undo() { take_back(1); }
void x_remove() { take_back(2); }

void x_post() { x.post = true; }
void x_nopost() { x.post = false; }

// The game's result ends the engine's play; nothing is answered.
void x_result() { x.engine_side = VACANT; }

void x_setboard() {
    const char* fen = x.line.c_str() + x.line.find("setboard") + 8;
    x.position_refused = !set_up_position(fen);
    if (x.position_refused) std::puts("tellusererror Illegal position");
}

constexpr Command xboard_commands[] = {
    {"xboard", x_none},       {"new", x_new},          {"quit", x_quit},
    {"force", x_force},       {"white", x_white},      {"black", x_black},
    {"st", x_st},             {"sd", x_sd},            {"time", x_time},
    {"protover", x_protover}, {"variant", x_variant},  {"ping", x_ping},
    {"told", x_told},         {"whispered", x_none},   {"heardkibitz", x_none},
    {"heardshout", x_none},   {"heardsshout", x_none}, {"ics", x_none},
    {"otim", x_none},         {"accepted", x_none},    {"rejected", x_none},
    {"computer", x_none},     {"hard", x_hard},        {"easy", x_easy},
    {"name", x_none},         {"random", x_none},      {"level", x_none},
    {"go", x_go},             {"hint", x_hint},        {"undo", x_undo},
    {"remove", x_remove},     {"post", x_post},        {"nopost", x_nopost},
    {"result", x_result},     {"setboard", x_setboard},
};

// A line that is no command: played as a move when it starts with one.
void received_move() {
    bool shaped = has_move_shape(x.word);
    int32_t result = x.position_refused && game_ply < GAME_RECORD_CAPACITY - 1
                         ? MOVE_ILLEGAL
                         : play_text_move(x.line.c_str(), true);
    if (result == MOVE_PLAYED) return;
    if (result == MOVE_RECORD_FULL && shaped)
        std::printf("Illegal move (game record full): %s\n", x.word);
    else if (result == MOVE_ILLEGAL && (shaped || x.position_refused))
        std::printf("Illegal move: %s\n", x.word);
    else
        std::printf("Error (unknown command): %s\n", x.word);
}

void engine_turn() {
    run_search(x.post ? &xboard_report : nullptr);
    Move m = pv_moves[0][0];
    if (m == NO_MOVE) {
        x.engine_side = VACANT;
        return;
    }
    std::printf("move %s\n", move_to_text(m));
    play_engine_move(m);
}

}  // namespace

void xboard_loop() {
    std::signal(SIGINT, SIG_IGN);
    std::fputs("\n", stdout);
    new_game();

    x = XBoard{};
    while (!x.done) {
        std::fflush(stdout);
        if (side_to_move == x.engine_side && !x.position_refused) {
            engine_turn();
            if (after_command_hook) after_command_hook();
            continue;
        }
        if (!next_line(x.line, LINE_MAX)) break;
        if (std::sscanf(x.line.c_str(), "%255s", x.word) != 1) continue;
        if (!run_command(xboard_commands, std::size(xboard_commands), x.word)) received_move();
        if (after_command_hook) after_command_hook();
    }
    std::fflush(stdout);
}

}  // namespace orza
