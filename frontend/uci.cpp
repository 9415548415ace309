// UCI protocol mode. The search is the same as in the other modes; while it runs, waiting input
// is looked at on every clock check so that "stop", "isready" and "quit" are answered at once.
#include "frontend/uci.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/version.h"
#include "position/board.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/search.h"
#include "search/strength.h"

namespace orza {

namespace {

// Long enough for a "position" line of the longest game the record holds.
constexpr size_t UCI_LINE_MAX = 1 << 20;

// The mode's own state, and the line in hand with its words.
struct Uci {
    bool own_book = true;
    bool analyse_mode = false;  // UCI_AnalyseMode: no book for any "go"
    int32_t lines = 1;          // MultiPV
    // The last "position" was refused: "go" answers no move until a position is accepted.
    bool position_refused = false;
    // UCI_LimitStrength and UCI_Elo: the level played when strength is limited.
    bool limit_strength = false;
    int32_t elo = STRENGTH_ELO_DEFAULT;
    uint32_t games = 0;  // "ucinewgame"s so far: a level's choices are seeded per game
    bool quit = false;
    bool stop_seen = false;
    bool infinite = false;  // the running search answers only after "stop" (or "ponderhit")
    // A pondering search runs as "infinite"; "ponderhit" turns it into the search of the same
    // "go" without "ponder", for the side to move at its root.
    bool pondering = false;
    GoLimits ponder_go;
    int32_t root_side = WHITE;
    std::string line;
    std::vector<std::string> words;
};

Uci uci;

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void answer(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void u_uci() {
    std::printf(
        "id name %s %s\nid author Brinsett\n"
        "option name OwnBook type check default true\n"
        "option name UCI_AnalyseMode type check default false\n"
        "option name Ponder type check default false\n"
        "option name MultiPV type spin default 1 min 1 max %d\n"
        "option name UCI_LimitStrength type check default false\n"
        "option name UCI_Elo type spin default %d min %d max %d\n"
        "uciok\n",
        ENGINE_NAME, ENGINE_VERSION, MAX_LINES, STRENGTH_ELO_DEFAULT, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    std::fflush(stdout);
}

void u_isready() { answer("readyok\n"); }

void u_ucinewgame() {
    new_game();
    uci.position_refused = false;
    uci.games++;
}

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
    int32_t n;
    if (name == "multipv") {
        if (read_whole_int32(value.c_str(), &n)) uci.lines = n < 1 ? 1 : n > MAX_LINES ? MAX_LINES : n;
        return;
    }
    if (name == "uci_elo") {
        if (read_whole_int32(value.c_str(), &n))
            uci.elo = n < STRENGTH_ELO_MIN ? STRENGTH_ELO_MIN : n > STRENGTH_ELO_MAX ? STRENGTH_ELO_MAX : n;
        return;
    }
    // Ponder changes nothing here: the GUI decides when to send "go ponder".
    bool* flag = name == "ownbook"             ? &uci.own_book
                 : name == "uci_analysemode"   ? &uci.analyse_mode
                 : name == "uci_limitstrength" ? &uci.limit_strength
                                               : nullptr;
    if (!flag) return;
    if (value == "true") *flag = true;
    if (value == "false") *flag = false;
}

void u_position() {
    const std::vector<std::string>& w = uci.words;
    if (w.size() < 2) return;
    size_t moves_at = 2;
    if (w[1] == "startpos") {
        new_game();
    } else if (w[1] == "fen") {
        std::string fen;
        for (moves_at = 2; moves_at < w.size() && w[moves_at] != "moves"; moves_at++) fen += w[moves_at] + " ";
        if (!set_up_position(fen.c_str())) {
            answer("info string Illegal position\n");
            uci.position_refused = true;
            return;
        }
    } else {
        return;
    }
    uci.position_refused = false;
    if (moves_at >= w.size() || w[moves_at] != "moves") return;
    for (size_t i = moves_at + 1; i < w.size(); i++) {
        if (play_text_move(w[i].c_str(), false) != MOVE_PLAYED) {
            std::printf("info string Illegal move: %s\n", w[i].c_str());
            std::fflush(stdout);
            search_ply = 0;
            uci.position_refused = true;
            return;
        }
    }
}

// "ponderhit": the pondering search becomes the search its "go" asked for, with the budget
// counted from now. True when that search is already deeper than its depth limit.
bool ponder_hit() {
    uci.pondering = false;
    SearchLimits limits;
    uci.infinite = apply_go_limits(uci.ponder_go, uci.root_side, limits);
    if (uci.limit_strength) apply_strength_level(strength_for_elo(uci.elo), limits);
    return limit_running_search(limits);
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
        int32_t index = text_to_move(text.c_str());
        if (index == -1 || !make_move(move_stack[index].move)) continue;
        unmake_move();
        Move m = move_stack[index].move;
        bool seen = false;
        for (int32_t f = 0; f < root.count; f++) seen = seen || root.moves[f] == m;
        if (!seen) root.moves[root.count++] = m;
    }
}

}  // namespace

GoLimits read_go(const std::string& line) {
    const std::vector<std::string> w = split_words(line);
    GoLimits go;
    for (size_t i = 1; i < w.size(); i++) {
        const std::string& k = w[i];
        int64_t* field = k == "wtime"       ? &go.wtime
                         : k == "btime"     ? &go.btime
                         : k == "winc"      ? &go.winc
                         : k == "binc"      ? &go.binc
                         : k == "movestogo" ? &go.movestogo
                         : k == "movetime"  ? &go.movetime
                         : k == "depth"     ? &go.depth
                         : k == "mate"      ? &go.mate
                         : k == "nodes"     ? &go.nodes
                                            : nullptr;
        if (k == "infinite") go.infinite = true;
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
    const GoLimits go = read_go(uci.line);
    uci.root_side = side_to_move;
    uci.pondering = go.ponder;
    uci.ponder_go = go;
    GoLimits waiting;
    waiting.infinite = true;
    SearchLimits limits;
    uci.infinite = apply_go_limits(go.ponder ? waiting : go, side_to_move, limits);
    set_root_moves(go.search_moves, limits.root_moves);
    // An analysis (infinite, pondering, or in the GUI's analysis mode) wants lines, not the book.
    const bool analysis = go.infinite || go.ponder || uci.analyse_mode;
    limits.book = uci.own_book && session.from_initial_position && limits.root_moves.count == 0 && !analysis;
    limits.lines = uci.lines;
    limits.poll = poll_during_search;
    uci.stop_seen = false;
    const SearchResult result = uci.limit_strength
                                    ? run_level_search(strength_for_elo(uci.elo), limits, uci.games, &uci_report)
                                    : run_search(limits, &uci_report);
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
    std::printf("bestmove %s", move_to_text(m));
    if (ponder != NO_MOVE) std::printf(" ponder %s", move_to_text(ponder));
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

bool apply_go_limits(const GoLimits& go, int32_t side, SearchLimits& limits) {
    int64_t clock = side == WHITE ? go.wtime : go.btime;
    int64_t inc = side == WHITE ? go.winc : go.binc;
    limits.nodes = -1;
    limits.budget_ms = UNLIMITED_TIME_MS;
    limits.depth = TIMED_DEPTH_LIMIT;
    auto depth_in_range = [](int64_t d) { return int32_t(d < 1 ? 1 : d > TIMED_DEPTH_LIMIT ? TIMED_DEPTH_LIMIT : d); };
    if (go.depth != GO_ABSENT) {
        limits.depth = depth_in_range(go.depth);
        return false;
    }
    // A mate in N needs 2N plies: the quiescence search below them sees no mate.
    if (go.mate != GO_ABSENT) {
        limits.depth = depth_in_range(2 * go.mate);
        return false;
    }
    if (go.nodes != GO_ABSENT) {
        limits.nodes = go.nodes < 0 ? 0 : go.nodes;
        return false;
    }
    if (go.movetime != GO_ABSENT) {
        limits.budget_ms = clamp32(go.movetime);
        return false;
    }
    if (clock != GO_ABSENT) {
        int64_t divisor = go.movestogo != GO_ABSENT ? go.movestogo + 1 : 30;
        if (divisor < 1) divisor = 1;
        int64_t budget = clock / divisor + inc / 2;
        if (budget > clock / 3) budget = clock / 3;
        limits.budget_ms = clamp32(budget);
        return false;
    }
    return true;
}

void uci_begin() {
    uci = Uci{};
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
        if (after_command_hook) after_command_hook();
    }
    std::fflush(stdout);
}

}  // namespace orza
