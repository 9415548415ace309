// XBoard protocol mode: one line a command, answers in the protocol's words.
#include "frontend/xboard.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/announce.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/notation.h"
#include "frontend/version.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "search/search.h"

namespace orza {

namespace {

constexpr size_t XBOARD_LINE_MAX = 255;

struct XBoard {
    int32_t engine_side = VACANT;
    int32_t post_mode = OUTPUT_NONE;
    int32_t last_ping = 0;
    // After a refused set-up the engine neither moves nor takes moves until a new position.
    bool position_refused = false;
    bool done = false;
    std::string line;
    char word[256];
};

int32_t clamp32(long long v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// The integer after the first word of the line ("%*s %d"); false when there is none.
bool number_after_word(const std::string& line, int32_t* value) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) p++;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    const char* digits = p + (*p == '+' || *p == '-');
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    bool negative = *p == '-';
    long long v = 0;
    for (p = digits; std::isdigit(static_cast<unsigned char>(*p)); p++)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    *value = clamp32(negative ? -v : v);
    return true;
}

// "st %d" and the like: the command word at the very start of the line, then a number.
bool number_after_command(const std::string& line, int32_t* value) {
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0]))) return false;
    size_t end = line.find_first_of(" \t\r\n\v\f");
    if (end == std::string::npos) return false;
    return number_after_word(line, value);
}

// The shape of a move in coordinate notation, with an optional promotion letter.
bool has_move_shape(const char* w) {
    if (!(w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[2] >= 'a' && w[2] <= 'h' &&
          w[3] >= '1' && w[3] <= '8'))
        return false;
    return w[4] == 0 || (std::strchr("nbrqNBRQ", w[4]) && w[5] == 0);
}

void x_none(XBoard&) {}
void x_new(XBoard& x) {
    reset_board();
    generate_moves();
    book_allowed = true;
    x.position_refused = false;
    x.engine_side = BLACK;
}
void x_quit(XBoard& x) { x.done = true; }
void x_force(XBoard& x) { x.engine_side = VACANT; }

void set_side(XBoard& x, int32_t side) {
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
void x_white(XBoard& x) { set_side(x, WHITE); }
void x_black(XBoard& x) { set_side(x, BLACK); }

void x_st(XBoard& x) {
    int32_t n;
    if (!number_after_command(x.line, &n)) return;
    depth_limit = TIMED_DEPTH_LIMIT;
    time_budget_ms = clamp32((long long)n * 1000);
}
void x_sd(XBoard& x) {
    int32_t n;
    if (!number_after_command(x.line, &n)) return;
    depth_limit = n;
    time_budget_ms = UNLIMITED_TIME_MS;
}
void x_time(XBoard& x) {
    int32_t n;
    if (!number_after_command(x.line, &n)) return;
    depth_limit = TIMED_DEPTH_LIMIT;
    time_budget_ms = int32_t((long long)n * 10 / 30);
}

void x_protover(XBoard&) {
    std::printf("feature colors=1 myname=\"%s %s (bugfix) by Brinsett\"", ENGINE_NAME, ENGINE_VERSION);
    std::fputs(" time=1 pause=0 variants=\"normal\" ping=1", stdout);
    std::fputs(" name=1 reuse=1 setboard=1 ics=1 done=1\n", stdout);
}

void x_variant(XBoard& x) {
    char name[256] = "";
    std::sscanf(x.line.c_str(), "%*s %255s", name);
    if (std::strcmp(name, "normal") != 0) std::puts("Error: unsupported variant.");
}

void x_ping(XBoard& x) {
    number_after_word(x.line, &x.last_ping);
    std::printf("pong %d\n", x.last_ping);
}

void x_told(XBoard& x) {
    const char* text = x.line.size() > 5 ? x.line.c_str() + 5 : "";
    std::printf("tellics kibitz %s\n", text);
    std::puts("tellics draw");
}

void x_hard(XBoard&) { std::puts("not implemented"); }
void x_easy(XBoard&) { std::puts("not pondering"); }

void x_go(XBoard& x) {
    if (!x.position_refused) x.engine_side = side_to_move;
}

void x_hint(XBoard&) {
    run_search(OUTPUT_NONE);
    if (pv_moves[0][0] != NO_MOVE) std::printf("Hint: %s\n", move_to_text(pv_moves[0][0]));
}

void x_undo(XBoard&) {
    if (game_ply == 0) return;
    unmake_move();
    search_ply = 0;
    generate_moves();
}

void x_remove(XBoard&) {
    if (game_ply < 2) return;
    unmake_move();
    unmake_move();
    search_ply = 0;
    generate_moves();
}

void x_post(XBoard& x) { x.post_mode = OUTPUT_XBOARD; }
void x_nopost(XBoard& x) { x.post_mode = OUTPUT_NONE; }

// The game's result ends the engine's play; nothing is answered.
void x_result(XBoard& x) { x.engine_side = VACANT; }

void x_setboard(XBoard& x) {
    const char* fen = x.line.c_str() + x.line.find("setboard") + 8;
    if (!set_position_from_fen(fen)) {
        std::puts("tellusererror Illegal position");
        x.position_refused = true;
        return;
    }
    book_allowed = false;  // the book's lines start from the initial position
    x.position_refused = false;
}

struct XBoardCommand {
    const char* word;
    void (*run)(XBoard&);
};

constexpr XBoardCommand xboard_commands[] = {
    {"xboard", x_none},      {"new", x_new},          {"quit", x_quit},
    {"force", x_force},      {"white", x_white},      {"black", x_black},
    {"st", x_st},            {"sd", x_sd},            {"time", x_time},
    {"protover", x_protover}, {"variant", x_variant}, {"ping", x_ping},
    {"told", x_told},        {"whispered", x_none},   {"heardkibitz", x_none},
    {"heardshout", x_none},  {"heardsshout", x_none}, {"ics", x_none},
    {"otim", x_none},        {"accepted", x_none},    {"rejected", x_none},
    {"computer", x_none},    {"hard", x_hard},        {"easy", x_easy},
    {"name", x_none},        {"random", x_none},      {"level", x_none},
    {"go", x_go},            {"hint", x_hint},        {"undo", x_undo},
    {"remove", x_remove},    {"post", x_post},        {"nopost", x_nopost},
    {"result", x_result},    {"setboard", x_setboard},
};

// A line that is no command: played as a move when it starts with one.
void received_move(XBoard& x) {
    bool shaped = has_move_shape(x.word);
    if (game_ply >= GAME_RECORD_CAPACITY - 1) {
        if (shaped)
            std::printf("Illegal move (game record full): %s\n", x.word);
        else
            std::printf("Error (unknown command): %s\n", x.word);
        return;
    }
    int32_t index = x.position_refused ? -1 : text_to_move(x.line.c_str());
    if (index == -1 || !make_move(move_stack[index].move)) {
        if (shaped || x.position_refused)
            std::printf("Illegal move: %s\n", x.word);
        else
            std::printf("Error (unknown command): %s\n", x.word);
        return;
    }
    search_ply = 0;
    generate_moves();
    announce_result();
}

void engine_turn(XBoard& x) {
    run_search(x.post_mode);
    Move m = pv_moves[0][0];
    if (m == NO_MOVE) {
        x.engine_side = VACANT;
        return;
    }
    std::printf("move %s\n", move_to_text(m));
    make_move(m);
    search_ply = 0;
    generate_moves();
    announce_result();
}

}  // namespace

void xboard_loop() {
    std::signal(SIGINT, SIG_IGN);
    std::fputs("\n", stdout);
    reset_board();
    generate_moves();
    book_allowed = true;

    XBoard x;
    while (!x.done) {
        std::fflush(stdout);
        if (side_to_move == x.engine_side && !x.position_refused) {
            engine_turn(x);
            if (after_command_hook) after_command_hook();
            continue;
        }
        if (!input_line(x.line, XBOARD_LINE_MAX)) break;
        if (std::sscanf(x.line.c_str(), "%255s", x.word) != 1) continue;
        bool handled = false;
        for (const XBoardCommand& cmd : xboard_commands) {
            if (std::strcmp(x.word, cmd.word) == 0) {
                cmd.run(x);
                handled = true;
                break;
            }
        }
        if (!handled) received_move(x);
        if (after_command_hook) after_command_hook();
    }
    std::fflush(stdout);
}

}  // namespace orza
