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
#include "position/movetext.h"
#include "position/numbers.h"
#include "search/search.h"

namespace orza {

namespace {

// Long enough for a "position" line of the longest game the record holds.
constexpr size_t UCI_LINE_MAX = 1 << 20;

// The mode's own state, and the words of the line in hand.
struct Uci {
    bool own_book = true;
    bool from_startpos = true;
    bool quit = false;
    bool stop_seen = false;
    bool infinite = false;  // the running search answers only after "stop"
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
    std::printf("id name %s %s\nid author Brinsett\n"
                "option name OwnBook type check default true\nuciok\n",
                ENGINE_NAME, ENGINE_VERSION);
    std::fflush(stdout);
}

void u_isready() { answer("readyok\n"); }

void u_ucinewgame() {
    new_game();
    uci.from_startpos = true;
}

void u_setoption() {
    const std::vector<std::string>& w = uci.words;
    std::string name, value;
    std::string* into = nullptr;
    for (size_t i = 1; i < w.size(); i++) {
        std::string l = lower(w[i]);
        if (l == "name") into = &name;
        else if (l == "value") into = &value;
        else if (into) *into += (into->empty() ? "" : " ") + l;
    }
    if (name != "ownbook") return;
    if (value == "true") uci.own_book = true;
    if (value == "false") uci.own_book = false;
}

void u_position() {
    const std::vector<std::string>& w = uci.words;
    if (w.size() < 2) return;
    size_t moves_at = 2;
    if (w[1] == "startpos") {
        new_game();
        uci.from_startpos = true;
    } else if (w[1] == "fen") {
        std::string fen;
        for (moves_at = 2; moves_at < w.size() && w[moves_at] != "moves"; moves_at++) fen += w[moves_at] + " ";
        if (!set_up_position(fen.c_str())) {
            answer("info string Illegal position\n");
            return;
        }
        uci.from_startpos = false;
    } else {
        return;
    }
    if (moves_at >= w.size() || w[moves_at] != "moves") return;
    for (size_t i = moves_at + 1; i < w.size(); i++) {
        if (play_text_move(w[i].c_str(), false) != MOVE_PLAYED) {
            std::printf("info string Illegal move: %s\n", w[i].c_str());
            std::fflush(stdout);
            search_ply = 0;
            return;
        }
    }
}

// A line that came during a search (or while a finished infinite search waits for "stop").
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
    return LINE_DEFER;
}

// Reads the lines already waiting, in order, up to a "stop" or "quit"; true to stop the search.
bool poll_during_search() {
    bool ended = false;
    if (poll_lines(UCI_LINE_MAX, line_during_search, &ended)) return true;
    // The end of input is no line: a bounded search finishes and answers, the lines still
    // waiting run, and the loop then ends. Only a search that would wait for a "stop" forever
    // takes it as "quit" here.
    if (ended && uci.infinite) {
        uci.quit = true;
        return true;
    }
    return false;
}

// After a finished infinite search, waits for "stop" (or "quit") as the protocol requires.
void wait_for_stop() {
    std::string line;
    while (!uci.stop_seen && !uci.quit) {
        if (!input_line(line, UCI_LINE_MAX)) {
            uci.quit = true;
            return;
        }
        if (line_during_search(line) == LINE_DEFER) defer_line(line);
    }
}

void u_go() {
    const std::vector<std::string>& w = uci.words;
    GoLimits go;
    for (size_t i = 1; i < w.size(); i++) {
        const std::string& k = w[i];
        int64_t* field = k == "wtime" ? &go.wtime : k == "btime" ? &go.btime : k == "winc" ? &go.winc
                       : k == "binc" ? &go.binc : k == "movestogo" ? &go.movestogo
                       : k == "movetime" ? &go.movetime : k == "depth" ? &go.depth : nullptr;
        if (k == "infinite") go.infinite = true;
        int32_t value;
        if (field && i + 1 < w.size() && read_whole_int32(w[i + 1].c_str(), &value)) {
            *field = value;
            i++;
        }
    }
    bool infinite = apply_go_limits(go, side_to_move);
    uci.infinite = infinite;
    book_allowed = uci.own_book && uci.from_startpos;
    uci.stop_seen = false;
    search_poll = poll_during_search;
    run_search(&uci_report);
    search_poll = nullptr;
    if (uci.quit) return;
    if (book_answered) answer("info string book move\n");
    if (infinite) wait_for_stop();
    if (uci.quit) return;
    Move m = pv_moves[0][0];
    if (m == NO_MOVE)
        answer("bestmove 0000\n");
    else
        std::printf("bestmove %s\n", move_to_text(m)), std::fflush(stdout);
}

void u_quit() { uci.quit = true; }

// "stop" with no search, "ponderhit" and anything unknown are ignored.
constexpr Command uci_commands[] = {
    {"uci", u_uci},           {"isready", u_isready}, {"ucinewgame", u_ucinewgame},
    {"setoption", u_setoption}, {"position", u_position}, {"go", u_go},
    {"quit", u_quit},
};

}  // namespace

bool apply_go_limits(const GoLimits& go, int32_t side) {
    int64_t clock = side == WHITE ? go.wtime : go.btime;
    int64_t inc = side == WHITE ? go.winc : go.binc;
    if (go.depth != GO_ABSENT) {
        depth_limit = int32_t(go.depth < 1 ? 1 : go.depth > TIMED_DEPTH_LIMIT ? TIMED_DEPTH_LIMIT : go.depth);
        time_budget_ms = UNLIMITED_TIME_MS;
        return false;
    }
    depth_limit = TIMED_DEPTH_LIMIT;
    if (go.movetime != GO_ABSENT) {
        time_budget_ms = clamp32(go.movetime);
        return false;
    }
    if (clock != GO_ABSENT) {
        int64_t divisor = go.movestogo != GO_ABSENT ? go.movestogo + 1 : 30;
        if (divisor < 1) divisor = 1;
        int64_t budget = clock / divisor + inc / 2;
        if (budget > clock / 3) budget = clock / 3;
        time_budget_ms = clamp32(budget);
        return false;
    }
    time_budget_ms = UNLIMITED_TIME_MS;
    return true;
}

void uci_begin() {
    uci = Uci{};
    clear_deferred_lines();
}

bool uci_handle_line(const std::string& line) {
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
