// SPDX-License-Identifier: MIT
// The game session that the console, XBoard and UCI loops share: start-up, playing and taking
// back moves, new games and set-up positions, the search limits, and the command tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "book/book.h"
#include "frontend/main.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"
#include "platform/platform.h"
#include "position/board.h"
#include "search/search.h"
#include "search/time.h"
#include "search/tt.h"

namespace orza {

// The program's one session: its position, the book, the searcher whose history the position's
// generator reads; what the console and the XBoard mode play with ("sd", "st", XBoard's "time"),
// and whether the game began at the initial position, where the book's lines start (else the
// book answers by position).
struct Session {
    // Zero before its constructor runs (static storage, or value-initialised): a position all
    // zero, whose pages the program touches only as it uses them.
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Position pos;
    Book book;
    Searcher searcher;
    MoveLimits move_limits;
    bool from_initial_position = true;
    // Hash (megabytes; size 0: the classic search) and Threads, of UCI and XBoard alike.
    TranspositionTable table;
    int32_t threads = 1;
    static constexpr int32_t THREADS_MAX = 256;
    int32_t threads_ceiling = THREADS_MAX;  // lowered by fuzzing and by the browser build, which has no threads
    // What each protocol keeps between commands.
    Console console;
    XBoard xboard;
    Uci uci;
    // The clock (a steady one: the search budget must not jump when the system time is set)
    // and the loops' hook (frontend/main.h).
    bool clock_has_ms = false;
    void (*clock_source)(uint32_t* seconds, int32_t* millis) = steady_clock;
    void (*after_command_hook)() = nullptr;
};
extern Session session;

// Puts the session back to its first state, in place (the book closed): a position all zero, a
// new searcher without a clock, the first settings. For tests and harnesses.
void clear_session();

// Start-up after the banner: the session's first settings (a search bounded by
// DEFAULT_DEPTH_LIMIT), the initial position, the book, the root moves and the clock.
void engine_start();

// What became of a received or typed move.
constexpr int32_t MOVE_PLAYED = 0;
constexpr int32_t MOVE_ILLEGAL = 1;      // not in the root list, or refused by make_move
constexpr int32_t MOVE_RECORD_FULL = 2;  // no room left in the game record; nothing was tried

// Plays the root move that text names (its first five characters), then search_ply 0, the new
// root moves, and the game-end announcement when announce is set.
int32_t play_text_move(const char* text, bool announce);
// Plays the engine's chosen move (the caller has printed it), as above with the announcement.
void play_engine_move(Move m);
// Takes back count moves when the game has that many, and regenerates; false (nothing changes)
// when it has fewer.
bool take_back(int32_t count);
// The initial position with its moves; the book is asked again.
void new_game();
// Sets up the position that fen describes (the initial one counts as a game from the start, any
// other takes the book by position); false (nothing changes) when refused.
bool set_up_position(const char* fen);

// Number of legal moves of the side to move in the root list.
int32_t legal_root_moves();

// The limits of the engine's own move in the game: the session's move limits, and the book
// by moves when the game began at the initial position, else by position.
SearchLimits play_limits();

// Waits, reading whole lines of at most max_length characters, until done() holds: each line
// goes to handle (a line handler of frontend/input.h), and joins the deferred lines when handle
// defers it. Standard output is flushed before every read. False at the end of input.
bool wait_for_command(size_t max_length, int32_t (*handle)(const std::string& line), bool (*done)());

// The session's search of its position with the book: the modern search when the table has a
// size, unless classic asks for the classic one (the strength levels, measured with it).
SearchResult session_search(const SearchLimits& limits, const SearchReporter* reporter, bool classic = false);

// One entry of a loop's command table; the handler reads what it needs from its loop's state.
// A table that has a help command lists the entries with a help text, each as "word args - help"
// (without args when it has none).
struct Command {
    const char* word;
    void (*run)();
    const char* help = nullptr;
    const char* args = nullptr;
};
// Runs the handler of the first entry whose word equals word (whole, byte for byte); false when
// there is none.
bool run_command(const Command* table, size_t count, const char* word);

}  // namespace orza
