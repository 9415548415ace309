// Program entry: banner, start-up and the console command loop; and the millisecond clock.
#include "frontend/main.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "book/book.h"
#include "frontend/announce.h"
#include "frontend/bench.h"
#include "frontend/input.h"
#include "frontend/notation.h"
#include "frontend/uci.h"
#include "frontend/version.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "search/search.h"

namespace orza {

bool clock_has_ms = false;

namespace {

// A steady clock: the search budget must not jump when the system time is set.
void steady_clock(uint32_t* seconds, int32_t* millis) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    *seconds = uint32_t(t.tv_sec);
    *millis = int32_t(t.tv_nsec / 1000000);
}

}  // namespace

void (*clock_source)(uint32_t* seconds, int32_t* millis) = steady_clock;
void (*after_command_hook)() = nullptr;

int32_t get_ms() {
    uint32_t seconds;
    int32_t millis;
    clock_source(&seconds, &millis);
    if (millis != 0) clock_has_ms = true;
    return int32_t(seconds * 1000u + uint32_t(millis));
}

namespace {

struct Console {
    int32_t engine_side = VACANT;
    bool done = false;
};

void cmd_on(Console& c) { c.engine_side = side_to_move; }
void cmd_off(Console& c) { c.engine_side = VACANT; }

// A number that cannot be read leaves both search settings as they were.
void cmd_st(Console&) {
    int32_t n;
    if (!input_integer(&n)) return;
    long long ms = (long long)n * 1000;
    depth_limit = TIMED_DEPTH_LIMIT;
    time_budget_ms = ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : int32_t(ms);
}

void cmd_sd(Console&) {
    int32_t n;
    if (!input_integer(&n)) return;
    depth_limit = n;
    time_budget_ms = UNLIMITED_TIME_MS;
}

void cmd_undo(Console& c) {
    if (game_ply == 0) return;
    unmake_move();
    search_ply = 0;
    generate_moves();
    c.engine_side = VACANT;
}

void cmd_new(Console& c) {
    reset_board();
    generate_moves();
    book_allowed = true;
    c.engine_side = VACANT;
}

void cmd_d(Console&) { show_board(); }

void cmd_bench(Console& c) {
    run_benchmark();
    c.engine_side = VACANT;
}

void cmd_bye(Console& c) {
    std::puts("Share and enjoy!");
    book_unload();
    c.done = true;
}

void cmd_xboard(Console& c) {
    xboard_loop();
    book_unload();
    c.done = true;
}

void cmd_uci(Console& c) {
    uci_loop();
    book_unload();
    c.done = true;
}

void cmd_help(Console&) {
    std::fputs(
        "on - computer plays for the side to move\n"
        "off - computer stops playing\n"
        "st n - search for n seconds per move\n"
        "sd n - search n ply per move\n"
        "undo - takes back a move\n"
        "new - starts a new game\n"
        "d - display the board\n"
        "bench - run the built-in benchmark\n"
        "bye - exit the program\n"
        "xboard - switch to XBoard mode\n"
        "Enter moves in coordinate notation, e.g., e2e4, e7e8Q\n",
        stdout);
}

struct ConsoleCommand {
    const char* word;
    void (*run)(Console&);
};

constexpr ConsoleCommand console_commands[] = {
    {"on", cmd_on},     {"off", cmd_off},       {"st", cmd_st},   {"sd", cmd_sd},
    {"undo", cmd_undo}, {"new", cmd_new},       {"d", cmd_d},     {"bench", cmd_bench},
    {"bye", cmd_bye},   {"xboard", cmd_xboard}, {"uci", cmd_uci}, {"help", cmd_help},
};

// A typed move: found in the root list, then played if legal.
void play_typed_move(const char* word) {
    if (game_ply >= GAME_RECORD_CAPACITY - 1) {
        std::puts("Game record full.");
        return;
    }
    int32_t index = text_to_move(word);
    if (index == -1 || !make_move(move_stack[index].move)) {
        std::puts("Illegal move.");
        return;
    }
    search_ply = 0;
    generate_moves();
    announce_result();
}

// The engine's turn: search, then play the chosen move.
void engine_turn(Console& c) {
    run_search(OUTPUT_CONSOLE);
    Move m = pv_moves[0][0];
    if (m == NO_MOVE) {
        std::puts("(no legal moves)");
        c.engine_side = VACANT;
        return;
    }
    std::printf("Computer's move: %s\n", move_to_text(m));
    make_move(m);
    search_ply = 0;
    generate_moves();
    announce_result();
}

}  // namespace

int32_t console_loop() {
    std::printf("\n"
                "Brinsett's Dravonel (%s)\n"
                "version %s (bugfix), 16/12/06\n"
                "C++ edition by the ORZA developers\n"
                "\n"
                "\"help\" displays a list of commands.\n"
                "\n",
                ENGINE_NAME, ENGINE_VERSION);
    init_keys();
    reset_board();
    book_load();
    generate_moves();
    time_budget_ms = UNLIMITED_TIME_MS;
    depth_limit = DEFAULT_DEPTH_LIMIT;
    book_allowed = true;

    Console c;
    char command_word[256];
    while (!c.done) {
        if (side_to_move == c.engine_side) {
            engine_turn(c);
            if (after_command_hook) after_command_hook();
            continue;
        }
        std::fputs("orza> ", stdout);
        if (!input_word(command_word, 255)) break;
        bool handled = false;
        for (const ConsoleCommand& cmd : console_commands) {
            if (std::strcmp(command_word, cmd.word) == 0) {
                cmd.run(c);
                handled = true;
                break;
            }
        }
        if (!handled) play_typed_move(command_word);
        if (after_command_hook) after_command_hook();
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace orza
