// SPDX-License-Identifier: MIT
// XBoard protocol mode: one line a command, answers in the protocol's words.
#include "frontend/xboard.h"

#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/version.h"
#include "frontend/words.h"
#include "position/board.h"
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/search.h"
#include "search/time.h"

namespace orza {

namespace {

constexpr size_t XBOARD_LINE_MAX = 255;

// The mode's state, which the session keeps.
XBoard& x = session.xboard;

// "st %d" and the like: the command word at the very start of the line, then a number.
bool number_after_command(int32_t* value) {
    if (x.line.empty() || is_blank(static_cast<unsigned char>(x.line[0]))) return false;
    if (x.line.find_first_of(" \t\r\n\v\f") == std::string::npos) return false;
    return number_after_word(x.line.c_str(), value);
}

void x_none() {}
void x_new() {
    new_game();
    x.set_up_off_the_clock = false;
    x.position_refused = false;
    x.engine_side = BLACK;
}
void x_quit() { x.done = true; }
void x_force() { x.engine_side = VACANT; }

void set_side(int32_t side) {
    // Refused as setboard refuses a position whose side not to move stands in check. The game
    // record stays, and the book answers again once the side to move fits the number of moves.
    if (!set_side_to_move(session.pos, side)) {
        std::puts("tellusererror Illegal position");
        x.position_refused = true;
        return;
    }
    x.engine_side = side ^ 1;
}
void x_white() { set_side(WHITE); }
void x_black() { set_side(BLACK); }

void x_st() {
    int32_t n;
    if (!number_after_command(&n)) return;
    session.move_limits = seconds_per_move(n);
    x.fixed_ms = session.move_limits.budget_ms;
}
void x_sd() {
    int32_t n;
    if (!number_after_command(&n)) return;
    session.move_limits = depth_per_move(n);
    x.fixed_ms.reset();
}
// "level MPS BASE INC": the increment INC, in seconds with an optional fraction ("0.1"), for the
// modern search's time a move; none when it is not a number.
void x_level() {
    x.fixed_ms.reset();
    x.increment_ms = 0;
    const std::string inc = word_at(x.line.c_str(), 3);
    int64_t ms = 0, scale = 1000;
    bool fraction = false;
    for (const char c : inc) {
        if (c == '.' && !fraction) {
            fraction = true;
        } else if (c >= '0' && c <= '9') {
            if (!fraction)
                ms = ms * 10 + (c - '0') * 1000;
            else if (scale > 1)
                scale /= 10, ms += (c - '0') * scale;
            if (ms > 3600000) ms = 3600000;
        } else {
            return;
        }
    }
    x.increment_ms = int32_t(ms);
}

// "memory N": the table's megabytes, as UCI's Hash; "cores N": the threads. Both silent.
void x_memory() {
    int32_t n;
    if (number_after_command(&n)) session.table.resize(n);
}
void x_cores() {
    int32_t n;
    if (number_after_command(&n)) session.threads = n < 1 ? 1 : n > Session::THREADS_MAX ? Session::THREADS_MAX : n;
}

// The engine's clock in centiseconds, which bounds its moves from now on.
void x_time() {
    int32_t n;
    if (!number_after_command(&n)) return;
    x.set_up_off_the_clock = false;
    session.move_limits = clock_per_move(n, x.fixed_ms, x.increment_ms);
}

void x_protover() {
    std::printf("feature colors=1 myname=\"%s %s (bugfix) by Brinsett\"", ENGINE_NAME, ENGINE_VERSION);
    std::fputs(" time=1 pause=0 variants=\"normal\" ping=1", stdout);
    std::fputs(" name=1 reuse=1 setboard=1 ics=1 memory=1 smp=1 done=1\n", stdout);
}

void x_variant() {
    if (word_at(x.line.c_str(), 1) != "normal") std::puts("Error: unsupported variant.");
}

void x_ping() {
    number_after_word(x.line.c_str(), &x.last_ping);
    std::printf("pong %d\n", x.last_ping);
}

void x_told() {
    const char* text = x.line.size() > 5 ? x.line.c_str() + 5 : "";
    std::printf("tellics kibitz %s\n", text);
    std::puts("tellics draw");
}

void x_go() {
    if (!x.position_refused) x.engine_side = session.pos.side_to_move;
}

// The first words of the lines by which a GUI takes the move away from the engine (a new game,
// a take-back, a position to look at): they end its search without a move.
constexpr const char* TAKE_MOVE_AWAY[] = {"new",  "force",  "result", "setboard", "edit",
                                          "undo", "remove", "white",  "black",    "analyze"};

// A line that comes while the engine thinks (its move or a hint): "?" makes it move at once;
// "quit" ends the program without a move; a line that takes the move away ends the search without
// one and waits, behind the lines that came before it, to be handled as with no search running;
// every other line waits for the move.
int32_t line_while_thinking(const std::string& line) {
    const std::string word = word_at(line.c_str(), 0);
    if (word.empty()) return LINE_DEFER;
    if (word == "?") return LINE_STOP;
    if (word == "quit") {
        x.done = true;
        return LINE_STOP;
    }
    for (const char* w : TAKE_MOVE_AWAY) {
        if (word == w) {
            defer_line(line);
            x.move_taken = true;
            return LINE_STOP;
        }
    }
    return LINE_DEFER;
}

bool poll_while_thinking() {
    bool ended = false;
    return poll_lines(XBOARD_LINE_MAX, line_while_thinking, &ended);
}

// A search of the engine's own: the thinking lines after "post", the input read while it runs.
// Its move is not to be played when the search was taken away or the program is to end.
SearchResult think(const SearchReporter* reporter) {
    SearchLimits limits = play_limits();
    if (x.set_up_off_the_clock) limits.book = false;
    limits.poll = poll_while_thinking;
    x.move_taken = false;
    return session_search(limits, reporter);
}

bool thinking_interrupted() { return x.move_taken || x.done; }

void x_hint() {
    Move m = think(nullptr).move;
    if (!thinking_interrupted() && m != NO_MOVE) std::printf("Hint: %s\n", move_to_text(m).c_str());
}

void x_undo() { take_back(1); }
void x_remove() { take_back(2); }

void x_post() { x.post = true; }
void x_nopost() { x.post = false; }

// The game's result ends the engine's play; nothing is answered.
void x_result() { x.engine_side = VACANT; }

void x_analyze();

void x_setboard() {
    const char* fen = x.line.c_str() + x.line.find("setboard") + 8;
    x.position_refused = !set_up_position(fen);
    if (!x.position_refused) x.set_up_off_the_clock = true;
    if (x.position_refused) std::puts("tellusererror Illegal position");
}

constexpr Command xboard_commands[] = {
    {"xboard", x_none},
    {"new", x_new},
    {"quit", x_quit},
    {"force", x_force},
    {"white", x_white},
    {"black", x_black},
    {"st", x_st},
    {"sd", x_sd},
    {"time", x_time},
    {"protover", x_protover},
    {"variant", x_variant},
    {"ping", x_ping},
    {"told", x_told},
    {"whispered", x_none},
    {"heardkibitz", x_none},
    {"heardshout", x_none},
    {"heardsshout", x_none},
    {"ics", x_none},
    {"otim", x_none},
    {"accepted", x_none},
    {"rejected", x_none},
    {"computer", x_none},
    // Pondering on and off: the engine never ponders here, and GUIs show any answer to the user.
    {"hard", x_none},
    {"easy", x_none},
    {"name", x_none},
    {"random", x_none},
    {"level", x_level},
    {"go", x_go},
    {"hint", x_hint},
    {"undo", x_undo},
    {"remove", x_remove},
    {"post", x_post},
    {"nopost", x_nopost},
    {"result", x_result},
    {"setboard", x_setboard},
    {"draw", x_none},
    {"analyze", x_analyze},
    // Move Now with no search running: the move it asked for has already crossed it.
    {"?", x_none},
    {"memory", x_memory},
    {"cores", x_cores},
};

// A line that is no command: played as a move when it starts with one (announced as ever, but
// not while the engine analyses).
void received_move() {
    bool shaped = has_move_shape(x.word.c_str());
    int32_t result = x.position_refused && session.pos.game_ply < GAME_RECORD_CAPACITY - 1
                         ? MOVE_ILLEGAL
                         : play_text_move(x.line.c_str(), !x.analyzing);
    if (result == MOVE_PLAYED) return;
    if (result == MOVE_RECORD_FULL && shaped)
        std::printf("Illegal move (game record full): %s\n", x.word.c_str());
    else if (result == MOVE_ILLEGAL && shaped)
        std::printf("Illegal move: %s\n", x.word.c_str());
    else
        std::printf("Error (unknown command): %s\n", x.word.c_str());
}

// The line in hand: a command of the table, or else a move.
void handle_line() {
    x.word = word_at(x.line.c_str(), 0);
    if (x.word.empty()) return;  // no word on it
    if (!run_command(xboard_commands, std::size(xboard_commands), x.word.c_str())) received_move();
}

void engine_turn() {
    const SearchResult result = think(x.post ? &xboard_report : nullptr);
    if (thinking_interrupted()) return;
    // The move played comes last in the thinking shown: the line of a move that a stopped
    // iteration found better than the last line printed.
    if (x.post && result.lower_bound) xboard_report.lower_bound(result.bound);
    const Move m = result.move;
    if (m == NO_MOVE) {
        x.engine_side = VACANT;
        return;
    }
    std::printf("move %s\n", move_to_text(m).c_str());
    play_engine_move(m);
}

// "stat01: centiseconds nodes depth moves-left moves-total move", for the analysis in hand.
void print_analysis_status() {
    int32_t elapsed = int32_t(uint32_t(get_ms()) - uint32_t(x.analysis_start_ms)) / 10;
    SearchProgress now = x.analysis_searched ? search_progress(session.searcher) : SearchProgress{0, 0, 0, NO_MOVE};
    std::printf("stat01: %d %lld %d %d %d %s\n", elapsed, (long long)now.nodes, now.depth,
                x.analysis_root_moves - now.root_moves_begun, x.analysis_root_moves,
                now.root_moves_begun > 0 ? move_to_text(now.root_move).c_str() : "");
    std::fflush(stdout);
}

// A line that comes while the engine analyses: a change of position, "exit" and "quit" end the
// analysis' search (LINE_STOP) and are kept for it; "." and "ping" are answered at once; every
// other line waits until the analysis ends.
int32_t line_while_analysing(const std::string& line) {
    const std::string word = word_at(line.c_str(), 0);
    if (word.empty()) return LINE_ANSWERED;
    if (word == ".") {
        print_analysis_status();
        return LINE_ANSWERED;
    }
    if (word == "ping") {
        std::string held = x.line;
        x.line = line;
        x_ping();
        x.line = held;
        std::fflush(stdout);
        return LINE_ANSWERED;
    }
    // A repeated "analyze" (GUIs send it to move their analysis on) restarts it.
    static const char* const actions[] = {"exit", "quit", "undo", "new", "setboard", "analyze"};
    bool action = has_move_shape(word.c_str()) || (word == "usermove" && !word_at(line.c_str(), 1).empty());
    for (const char* a : actions) action = action || word == a;
    if (!action) return LINE_DEFER;
    x.analysis_action = line;
    return LINE_STOP;
}

bool analysis_stopped() { return !x.analysis_action.empty(); }

bool poll_while_analysing() {
    lift_search_deadline(session.searcher);  // only a command ends an analysis
    bool ended = false;
    if (poll_lines(XBOARD_LINE_MAX, line_while_analysing, &ended)) return true;
    if (!ended) return false;
    x.analysis_action = "quit";
    return true;
}

// Searches the position for the analysis until a command stops it; a finished search (a mate,
// the deepest iteration) or a position without a move waits for the command. The lines that
// waited during a search that ended come first, in order, before new input.
void analyse_position() {
    x.analysis_action.clear();
    x.analysis_start_ms = get_ms();
    x.analysis_root_moves = legal_root_moves();
    x.analysis_searched = !x.position_refused && x.analysis_root_moves > 0;
    if (poll_deferred_lines(line_while_analysing)) return;
    if (x.analysis_searched) {
        SearchLimits limits;
        limits.depth = TIMED_DEPTH_LIMIT;
        limits.book = false;
        limits.poll = poll_while_analysing;
        session_search(limits, &xboard_report);
    }
    if (!wait_for_command(XBOARD_LINE_MAX, line_while_analysing, analysis_stopped)) x.analysis_action = "quit";
}

// Analysis of the position on the board, followed through the moves, take-backs and set-ups
// that XBoard sends, until "exit"; the engine plays no side meanwhile.
void x_analyze() {
    x.engine_side = VACANT;
    x.analyzing = true;
    while (x.analyzing) {
        analyse_position();
        const std::string word = word_at(x.analysis_action.c_str(), 0);
        if (word == "exit" || word == "quit") {
            x.analyzing = false;
            x.done = word == "quit";
        } else if (word != "analyze") {  // a repeated one only restarts it
            x.line = x.analysis_action;
            // "usermove MOVE" is the move itself (the line holds a second word).
            if (word == "usermove") x.line.erase(0, x.line.find_first_not_of(" \t", x.line.find("usermove") + 8));
            handle_line();
        }
        x.engine_side = VACANT;
        if (session.after_command_hook) session.after_command_hook();
    }
}

}  // namespace

void xboard_loop() {
    std::signal(SIGINT, SIG_IGN);
    std::fputs("\n", stdout);
    new_game();

    x = XBoard{};
    while (!x.done) {
        std::fflush(stdout);
        // Lines that came during a search that was taken away are handled before another starts.
        if (session.pos.side_to_move == x.engine_side && !x.position_refused && !deferred_lines_waiting()) {
            engine_turn();
            if (session.after_command_hook) session.after_command_hook();
            continue;
        }
        if (!next_line(x.line, XBOARD_LINE_MAX)) break;
        handle_line();
        if (session.after_command_hook) session.after_command_hook();
    }
    std::fflush(stdout);
}

}  // namespace orza
