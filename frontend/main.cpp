// SPDX-License-Identifier: MIT
// Program entry: banner, start-up and the console command loop; and the millisecond clock.
#include "frontend/main.h"

#include <cstdio>
#include <iterator>

#include "book/book.h"
#include "frontend/bench.h"
#include "frontend/display.h"
#include "frontend/input.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/uci.h"
#include "frontend/version.h"
#include "frontend/words.h"
#include "frontend/xboard.h"
#include "platform/platform.h"
#include "position/board.h"
#include "position/movetext.h"
#include "search/search.h"
#include "search/time.h"

namespace orza {

// Reads the clock and runs the text console. console_loop either lets the engine move, when its
// side is to move, or reads one word, which run_command looks up in console_commands and
// typed_move otherwise tries as a move. The handlers take no parameters: they read further input
// themselves and pass their effect on through the session, whose engine_side and done steer the
// next turn of the loop.
int32_t get_ms() {
    uint32_t seconds;
    int32_t millis;
    session.clock_source(&seconds, &millis);
    if (millis != 0) session.clock_has_ms = true;
    // Unsigned arithmetic makes the wrap well defined: 4294968 seconds give 4294968000 - 2^32 =
    // 704.
    return int32_t(seconds * 1000u + uint32_t(millis));
}

namespace {

// The console's state, which the session keeps.
Console& console = session.console;

// The engine does not search here; the loop finds its side to move on the next turn and starts it.
void cmd_on() { console.engine_side = session.pos.side_to_move; }
// VACANT equals neither colour, so the loop's test for the engine's turn fails from now on.
void cmd_off() { console.engine_side = VACANT; }

// A number that cannot be read leaves both search settings as they were.
void cmd_st() {
    int32_t n;
    // After "st abc" the word stays in the input, and the loop reads "abc" next as a command or
    // move.
    if (input_integer(&n)) session.move_limits = seconds_per_move(n);
}

void cmd_sd() {
    int32_t n;
    if (input_integer(&n)) session.move_limits = depth_per_move(n);
}

void cmd_undo() {
    // Without switching the engine off, taking back its own move would make it its turn again, and
    // it would move at once.
    if (take_back(1)) console.engine_side = VACANT;
}

void cmd_new() {
    new_game();
    console.engine_side = VACANT;
}

void cmd_bench() {
    run_benchmark();
    console.engine_side = VACANT;
}

void cmd_bye() {
    std::puts("Share and enjoy!");
    book_unload(session.book);
    console.done = true;
}

void cmd_xboard() {
    // The protocol loop runs inside this command; when it returns, the console ends too instead of
    // prompting again.
    xboard_loop();
    book_unload(session.book);
    console.done = true;
}

void cmd_uci() {
    uci_loop();
    book_unload(session.book);
    console.done = true;
}

// Declared ahead because the table names cmd_help and cmd_help walks the table.
void cmd_help();

// An entry without a description, such as "uci", works but is not listed by cmd_help.
constexpr Command console_commands[] = {
    {"on", cmd_on, "computer plays for the side to move"},
    {"off", cmd_off, "computer stops playing"},
    {"st", cmd_st, "search for n seconds per move", "n"},
    {"sd", cmd_sd, "search n ply per move", "n"},
    {"undo", cmd_undo, "takes back a move"},
    {"new", cmd_new, "starts a new game"},
    {"d", show_board, "display the board"},
    {"bench", cmd_bench, "run the built-in benchmark"},
    {"bye", cmd_bye, "exit the program"},
    {"xboard", cmd_xboard, "switch to XBoard mode"},
    {"uci", cmd_uci},
    {"help", cmd_help},
};

void cmd_help() {
    for (const Command& c : console_commands)
        if (c.help) std::printf("%s%s%s - %s\n", c.word, c.args ? " " : "", c.args ? c.args : "", c.help);
    std::puts("Enter moves in coordinate notation, e.g., e2e4, e7e8Q");
}

// A word that is no command is a typed move.
void typed_move(const char* word) {
    int32_t result = play_text_move(word, true);
    if (result == MOVE_RECORD_FULL) std::puts("Game record full.");
    if (result == MOVE_ILLEGAL) std::puts("Illegal move.");
}

// The engine's turn: search, then play the chosen move.
void engine_turn() {
    Move m = run_search(session.searcher, session.pos, &session.book, play_limits(), &console_report).move;
    if (m == NO_MOVE) {
        std::puts("(no legal moves)");
        // Needed to end the engine's turn: no move was played, so the same side is still to move
        // and the loop would search again forever without reading input.
        console.engine_side = VACANT;
        return;
    }
    std::printf("Computer's move: %s\n", move_to_text(m).c_str());
    play_engine_move(m);
}

}  // namespace

int32_t console_loop() {
    std::printf(
        "\n"
        "Brinsett's Dravonel (%s)\n"
        "version %s (bugfix), 16/12/06\n"
        "C++ edition by the ORZA developers\n"
        "\n"
        "\"help\" displays a list of commands.\n"
        "\n",
        ENGINE_NAME, ENGINE_VERSION);
    engine_start();

    console = Console{};
    char command_word[WORD_MAX + 1];
    while (!console.done) {
        if (session.pos.side_to_move == console.engine_side) {
            engine_turn();
            if (session.after_command_hook) session.after_command_hook();
            continue;
        }
        // The prompt has no line end; it still shows, since the input buffer flushes standard
        // output before it waits.
        std::fputs("orza> ", stdout);
        if (!input_word(command_word, WORD_MAX)) break;
        if (!run_command(console_commands, std::size(console_commands), command_word)) typed_move(command_word);
        if (session.after_command_hook) session.after_command_hook();
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace orza
