// SPDX-License-Identifier: MIT
// UCI protocol mode. The search is the same as in the other modes; while it runs, waiting input
// is looked at on every clock check so that "stop", "isready" and "quit" are answered at once.
#include "frontend/uci.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/version.h"
#include "frontend/words.h"
#include "position/board.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/modern.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/time.h"
#include "search/tt.h"

namespace orza {

namespace {

constexpr int32_t MOVE_OVERHEAD_MAX = 5000;

// Long enough for a "position" line of the longest game the record holds.
constexpr size_t UCI_LINE_MAX = 1 << 20;

// The mode's state, which the session keeps.
Uci& uci = session.uci;

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void answer(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void set_hash(int32_t mb) {
    if (!session.table.resize(mb)) answer("info string Hash: not enough memory, the table is off\n");
}

// One UCI option: its name as the "uci" reply shows it, its type, its default and range (a check's
// value is 0 or 1, a button has neither), and what setting it does. "setoption" clamps a spin's
// value to the range; uci_begin sets every option but the buttons to its default.
enum class OptionType { CHECK, SPIN, BUTTON };
struct UciOption {
    const char* name;
    OptionType type;
    int32_t default_value, min, max;
    void (*set)(int32_t value);
};

constexpr UciOption uci_options[] = {
    {"OwnBook", OptionType::CHECK, 1, 0, 1, [](int32_t v) { uci.own_book = v != 0; }},
    {"UCI_AnalyseMode", OptionType::CHECK, 0, 0, 1, [](int32_t v) { uci.analyse_mode = v != 0; }},
    // Ponder changes nothing here: the GUI decides when to send "go ponder".
    {"Ponder", OptionType::CHECK, 0, 0, 1, [](int32_t) {}},
    {"MultiPV", OptionType::SPIN, 1, 1, MAX_LINES, [](int32_t v) { uci.lines = v; }},
    {"UCI_LimitStrength", OptionType::CHECK, 0, 0, 1, [](int32_t v) { uci.limit_strength = v != 0; }},
    {"UCI_Elo", OptionType::SPIN, STRENGTH_ELO_DEFAULT, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX,
     [](int32_t v) { uci.elo = v; }},
    {"Hash", OptionType::SPIN, 0, 0, TABLE_MB_MAX, set_hash},
    {"Threads", OptionType::SPIN, 1, 1, Session::THREADS_MAX, [](int32_t v) { session.threads = v; }},
    {"Clear Hash", OptionType::BUTTON, 0, 0, 0,
     [](int32_t) {
         session.table.clear();
         clear_modern_history(session.searcher);
     }},
    {"Move Overhead", OptionType::SPIN, 0, 0, MOVE_OVERHEAD_MAX, [](int32_t v) { uci.move_overhead = v; }},
};

void u_uci() {
    std::printf("id name %s %s\nid author Brinsett\n", ENGINE_NAME, ENGINE_VERSION);
    for (const UciOption& o : uci_options) {
        std::printf("option name %s type %s", o.name,
                    o.type == OptionType::CHECK  ? "check"
                    : o.type == OptionType::SPIN ? "spin"
                                                 : "button");
        if (o.type == OptionType::CHECK) std::printf(" default %s", o.default_value ? "true" : "false");
        if (o.type == OptionType::SPIN) std::printf(" default %d min %d max %d", o.default_value, o.min, o.max);
        std::fputs("\n", stdout);
    }
    answer("uciok\n");
}

void u_isready() { answer("readyok\n"); }

void u_ucinewgame() {
    new_game();
    session.table.clear();
    uci.position_refused = false;
    uci.games++;
}

// "setoption", its name (after "name") and value (after "value") compared without regard to case; a
// value that does not fit the option's type changes nothing, and an unknown name is ignored.
void u_setoption() {
    const std::vector<std::string>& w = uci.words;
    std::string name, value;
    std::string* into = nullptr;
    for (size_t i = 1; i < w.size(); i++) {
        std::string l = lower(w[i]);
        if (l == "name")
            into = &name;
        else if (l == "value")
            into = &value;
        else if (into)
            *into += (into->empty() ? "" : " ") + l;
    }
    for (const UciOption& o : uci_options) {
        if (lower(o.name) != name) continue;
        int32_t n;
        if (o.type == OptionType::BUTTON) o.set(0);
        if (o.type == OptionType::CHECK && (value == "true" || value == "false")) o.set(value == "true");
        if (o.type == OptionType::SPIN && read_whole_int32(value.c_str(), &n))
            o.set(n < o.min ? o.min : n > o.max ? o.max : n);
        return;
    }
}

// The root move that text names in the protocol's form only: four characters, and a lower-case
// promotion letter exactly when a pawn reaches the last rank; -1 for any other text.
int32_t uci_move_index(const std::string& text) {
    if (!has_move_shape(text.c_str())) return -1;
    if (text.size() == 5 && !std::islower(static_cast<unsigned char>(text[4]))) return -1;
    int32_t index = text_to_move(session.pos, text.c_str());
    if (index == -1) return -1;
    bool promotes = (move_bits(session.pos.move_stack[index].move) & MB_PROMOTE) != 0;
    return promotes == (text.size() == 5) ? index : -1;
}

// Refuses the position: "go" answers no move until one is accepted.
void refuse_position(const char* what, const std::string& text) {
    std::printf("info string %s%s\n", what, text.c_str());
    std::fflush(stdout);
    uci.position_refused = true;
}

void u_position() {
    const std::vector<std::string>& w = uci.words;
    size_t moves_at = 2;
    if (w.size() >= 2 && w[1] == "fen")
        while (moves_at < w.size() && w[moves_at] != "moves") moves_at++;
    // "position startpos [moves ...]" or "position fen FEN [moves ...]", nothing else.
    const bool known = w.size() >= 2 && (w[1] == "startpos" || (w[1] == "fen" && moves_at > 2));
    if (!known || (moves_at < w.size() && w[moves_at] != "moves")) return refuse_position("Illegal position", "");
    if (w[1] == "startpos") {
        new_game();
    } else {
        std::string fen;
        for (size_t i = 2; i < moves_at; i++) fen += w[i] + " ";
        if (!set_up_position(fen.c_str())) return refuse_position("Illegal position", "");
    }
    uci.position_refused = false;
    for (size_t i = moves_at + 1; i < w.size(); i++) {
        int32_t played = uci_move_index(w[i]) == -1 ? MOVE_ILLEGAL : play_text_move(w[i].c_str(), false);
        if (played == MOVE_PLAYED) continue;
        return refuse_position(played == MOVE_RECORD_FULL ? "Game record full: " : "Illegal move: ", w[i]);
    }
}

// "ponderhit": the pondering search becomes the search its "go" asked for, with the budget
// counted from now. True when that search is already deeper than its depth limit.
bool ponder_hit() {
    uci.pondering = false;
    SearchLimits limits;
    uci.infinite = apply_go_limits(uci.ponder_go, uci.root_side, uci.move_overhead, limits);
    if (uci.limit_strength) apply_strength_level(strength_for_elo(uci.elo), limits);
    return limit_running_search(session.searcher, limits);
}

// A line that came during a search (or while a finished search waits for "stop").
int32_t line_during_search(const std::string& line) {
    std::vector<std::string> w = split_words(line);
    if (w.empty()) return LINE_ANSWERED;
    if (w[0] == "isready") {
        answer("readyok\n");
        return LINE_ANSWERED;
    }
    if (w[0] == "stop") {
        uci.stop_seen = true;
        return LINE_STOP;
    }
    if (w[0] == "quit") {
        uci.quit = true;
        return LINE_STOP;
    }
    if (w[0] == "ponderhit") return uci.pondering && ponder_hit() ? LINE_STOP : LINE_ANSWERED;
    return LINE_DEFER;
}

// Reads the lines already waiting, in order, up to a "stop" or "quit"; true to stop the search.
bool poll_during_search() {
    bool ended = false;
    if (poll_lines(UCI_LINE_MAX, line_during_search, &ended)) return true;
    // The end of input is no line: a bounded search finishes and answers, the lines still
    // waiting run, and the loop then ends. Only a search that would wait for a "stop" forever
    // (infinite, or pondering) takes it as "quit" here.
    if (ended && uci.infinite) {
        uci.quit = true;
        return true;
    }
    return false;
}

bool waiting_ended() { return !uci.infinite || uci.stop_seen || uci.quit; }

// After a search that ended while it still had to wait (infinite, or pondering), waits for
// "stop", "quit" or a "ponderhit" that ends the waiting, as the protocol requires.
void wait_for_stop() {
    if (!wait_for_command(UCI_LINE_MAX, line_during_search, waiting_ended)) uci.quit = true;
}

// "searchmoves": the legal moves of the list, each once.
void set_root_moves(const std::vector<std::string>& moves, RootMoves& root) {
    root.count = 0;
    for (const std::string& text : moves) {
        int32_t index = uci_move_index(text);
        if (index == -1 || !is_legal_move(session.pos, session.pos.move_stack[index].move)) continue;
        Move m = session.pos.move_stack[index].move;
        bool seen = false;
        for (int32_t f = 0; f < root.count; f++) seen = seen || root.moves[f] == m;
        if (!seen) root.moves[root.count++] = m;
    }
}

}  // namespace

GoCommand read_go(const std::string& line) {
    const std::vector<std::string> w = split_words(line);
    GoCommand go;
    GoLimits& g = go.limits;
    for (size_t i = 1; i < w.size(); i++) {
        const std::string& k = w[i];
        std::optional<int64_t>* field = k == "wtime"       ? &g.wtime
                                        : k == "btime"     ? &g.btime
                                        : k == "winc"      ? &g.winc
                                        : k == "binc"      ? &g.binc
                                        : k == "movestogo" ? &g.movestogo
                                        : k == "movetime"  ? &g.movetime
                                        : k == "depth"     ? &g.depth
                                        : k == "mate"      ? &g.mate
                                        : k == "nodes"     ? &g.nodes
                                                           : nullptr;
        if (k == "infinite") g.infinite = true;
        if (k == "ponder") go.ponder = true;
        if (k == "searchmoves")
            while (i + 1 < w.size() && has_move_shape(w[i + 1].c_str())) go.search_moves.push_back(w[++i]);
        int32_t value;
        if (field && i + 1 < w.size() && read_whole_int32(w[i + 1].c_str(), &value)) {
            *field = value;
            i++;
        }
    }
    return go;
}

namespace {

void u_go() {
    // The board is not the position the GUI sent: a move for it would be a move for another.
    if (uci.position_refused) {
        answer("info string No position: the last position command was refused\nbestmove 0000\n");
        return;
    }
    const GoCommand go = read_go(uci.line);
    uci.root_side = session.pos.side_to_move;
    uci.pondering = go.ponder;
    uci.ponder_go = go.limits;
    GoLimits waiting;
    waiting.infinite = true;
    SearchLimits limits;
    uci.infinite =
        apply_go_limits(go.ponder ? waiting : go.limits, session.pos.side_to_move, uci.move_overhead, limits);
    set_root_moves(go.search_moves, limits.root_moves);
    // An analysis (infinite, pondering, or in the GUI's analysis mode) wants lines, not the book.
    const bool analysis = go.limits.infinite || go.ponder || uci.analyse_mode;
    limits.book = uci.own_book && limits.root_moves.count == 0 && !analysis;
    limits.book_by_position = !session.from_initial_position;
    limits.lines = uci.lines;
    limits.poll = poll_during_search;
    uci.stop_seen = false;
    // A level keeps its own (classic) search, whatever the table.
    const SearchResult result = uci.limit_strength
                                    ? run_level_search(session.searcher, session.pos, &session.book,
                                                       strength_for_elo(uci.elo), limits, uci.games, &uci_report)
                                    : session_search(limits, &uci_report);
    if (uci.quit) return;
    if (result.from_book) answer("info string book move\n");
    wait_for_stop();
    uci.pondering = false;
    if (uci.quit) return;
    // The move answered comes last in the lines shown, then with the reply expected to it.
    if (result.lower_bound) uci_report.lower_bound(result.bound);
    const Move ponder = result.ponder;
    const Move m = result.move;
    if (m == NO_MOVE) {
        answer("bestmove 0000\n");
        return;
    }
    std::printf("bestmove %s", move_to_text(m).c_str());
    if (ponder != NO_MOVE) std::printf(" ponder %s", move_to_text(ponder).c_str());
    answer("\n");
}

void u_quit() { uci.quit = true; }

// "stop" and "ponderhit" with no search, and anything unknown, are ignored.
constexpr Command uci_commands[] = {
    {"uci", u_uci},
    {"isready", u_isready},
    {"ucinewgame", u_ucinewgame},
    {"setoption", u_setoption},
    {"position", u_position},
    {"go", u_go},
    {"quit", u_quit},
};

}  // namespace

void uci_begin() {
    uci = Uci{};
    for (const UciOption& o : uci_options)
        if (o.type != OptionType::BUTTON) o.set(o.default_value);
    clear_deferred_lines();
}

bool uci_handle_line(const std::string& line) {
    if (uci.quit) return false;
    uci.line = line;
    uci.words = split_words(line);
    if (!uci.words.empty()) run_command(uci_commands, std::size(uci_commands), uci.words[0].c_str());
    return !uci.quit;
}

void uci_loop() {
    std::signal(SIGINT, SIG_IGN);
    answer("\n");
    u_uci();
    uci_begin();
    std::string line;
    while (!uci.quit && next_line(line, UCI_LINE_MAX)) {
        uci_handle_line(line);
        if (session.after_command_hook) session.after_command_hook();
    }
    std::fflush(stdout);
}

}  // namespace orza
