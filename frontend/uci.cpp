// UCI protocol mode. The search is the same as in the other modes; while it runs, waiting input
// is looked at on every clock check so that "stop", "isready" and "quit" are answered at once.
#include "frontend/uci.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/notation.h"
#include "frontend/version.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "search/search.h"

namespace orza {

namespace {

// Long enough for a "position" line of the longest game the record holds.
constexpr size_t UCI_LINE_MAX = 1 << 20;

struct Uci {
    bool own_book = true;
    bool from_startpos = true;
    bool quit = false;
    bool stop_seen = false;
    bool infinite = false;  // the running search answers only after "stop"
    std::deque<std::string> pending;  // lines that came during a search, handled after it
};

Uci uci;

int32_t clamp32(long long v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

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

// A decimal integer clamped to 32 bits; false when the word is no number.
bool parse_int(const std::string& w, int32_t* value) {
    size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    if (i >= w.size()) return false;
    long long v = 0;
    for (size_t j = i; j < w.size(); j++) {
        if (!std::isdigit(static_cast<unsigned char>(w[j]))) return false;
        if (v <= INT32_MAX) v = v * 10 + (w[j] - '0');
    }
    *value = clamp32(w[0] == '-' ? -v : v);
    return true;
}

void answer_uci() {
    std::printf("id name %s %s\nid author Brinsett\n"
                "option name OwnBook type check default true\nuciok\n",
                ENGINE_NAME, ENGINE_VERSION);
    std::fflush(stdout);
}

void answer(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void u_setoption(const std::vector<std::string>& w) {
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

void u_position(const std::vector<std::string>& w) {
    if (w.size() < 2) return;
    size_t moves_at = 2;
    if (w[1] == "startpos") {
        reset_board();
        generate_moves();
        uci.from_startpos = true;
    } else if (w[1] == "fen") {
        std::string fen;
        for (moves_at = 2; moves_at < w.size() && w[moves_at] != "moves"; moves_at++) fen += w[moves_at] + " ";
        if (!set_position_from_fen(fen.c_str())) {
            answer("info string Illegal position\n");
            return;
        }
        uci.from_startpos = false;
    } else {
        return;
    }
    if (moves_at >= w.size() || w[moves_at] != "moves") return;
    for (size_t i = moves_at + 1; i < w.size(); i++) {
        int32_t index = game_ply >= GAME_RECORD_CAPACITY - 1 ? -1 : text_to_move(w[i].c_str());
        if (index == -1 || !make_move(move_stack[index].move)) {
            std::printf("info string Illegal move: %s\n", w[i].c_str());
            std::fflush(stdout);
            search_ply = 0;
            return;
        }
        search_ply = 0;
        generate_moves();
    }
}

// Reads the lines already waiting, in order, up to a "stop" or "quit"; true to stop the search.
bool poll_during_search() {
    std::string line;
    while (input_line_ready()) {
        if (!input_line(line, UCI_LINE_MAX)) {
            // The end of input is no line: a bounded search finishes and answers, the lines
            // still waiting run, and the loop then ends. Only a search that would wait for a
            // "stop" forever takes it as "quit" here.
            if (!uci.infinite) return false;
            uci.quit = true;
            return true;
        }
        std::vector<std::string> w = split_words(line);
        if (w.empty()) continue;
        if (w[0] == "isready") {
            answer("readyok\n");
        } else if (w[0] == "stop") {
            uci.stop_seen = true;
            return true;
        } else if (w[0] == "quit") {
            uci.quit = true;
            return true;
        } else {
            uci.pending.push_back(line);
        }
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
        std::vector<std::string> w = split_words(line);
        if (w.empty()) continue;
        if (w[0] == "isready") answer("readyok\n");
        else if (w[0] == "stop") uci.stop_seen = true;
        else if (w[0] == "quit") uci.quit = true;
        else uci.pending.push_back(line);
    }
}

void u_go(const std::vector<std::string>& w) {
    GoLimits go;
    for (size_t i = 1; i < w.size(); i++) {
        const std::string& k = w[i];
        int64_t* field = k == "wtime" ? &go.wtime : k == "btime" ? &go.btime : k == "winc" ? &go.winc
                       : k == "binc" ? &go.binc : k == "movestogo" ? &go.movestogo
                       : k == "movetime" ? &go.movetime : k == "depth" ? &go.depth : nullptr;
        if (k == "infinite") go.infinite = true;
        int32_t value;
        if (field && i + 1 < w.size() && parse_int(w[i + 1], &value)) {
            *field = value;
            i++;
        }
    }
    bool infinite = apply_go_limits(go, side_to_move);
    uci.infinite = infinite;
    book_allowed = uci.own_book && uci.from_startpos;
    uci.stop_seen = false;
    search_poll = poll_during_search;
    run_search(OUTPUT_UCI);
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

void handle_line(const std::string& line) {
    std::vector<std::string> w = split_words(line);
    if (w.empty()) return;
    const std::string& c = w[0];
    if (c == "uci") answer_uci();
    else if (c == "isready") answer("readyok\n");
    else if (c == "ucinewgame") { reset_board(); generate_moves(); uci.from_startpos = true; }
    else if (c == "setoption") u_setoption(w);
    else if (c == "position") u_position(w);
    else if (c == "go") u_go(w);
    else if (c == "quit") uci.quit = true;
    // "stop" with no search, "ponderhit" and anything unknown are ignored.
}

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

void uci_begin() { uci = Uci{}; }

// The lines that came in during a search are handled right after it, in order.
bool uci_handle_line(const std::string& line) {
    if (uci.quit) return false;
    handle_line(line);
    if (after_command_hook) after_command_hook();
    while (!uci.quit && !uci.pending.empty()) {
        std::string next = uci.pending.front();
        uci.pending.pop_front();
        handle_line(next);
        if (after_command_hook) after_command_hook();
    }
    std::fflush(stdout);
    return !uci.quit;
}

void uci_loop() {
    std::signal(SIGINT, SIG_IGN);
    answer("\n");
    answer_uci();
    uci_begin();
    std::string line;
    while (input_line(line, UCI_LINE_MAX) && uci_handle_line(line)) {
    }
    std::fflush(stdout);
}

}  // namespace orza
