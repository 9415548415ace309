// Hostile input: book files of every bad kind, search settings that cannot be read, input that
// ends anywhere (the engine program driven through pipes), and the faults fuzzing found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/display.h"
#include "position/movetext.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "search/search.h"
#include "support/proto_helpers.h"

namespace {

using namespace orza;

// A fresh directory that is the working directory while the object lives.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/orza-robust-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(path_ + "/book.txt", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

using proto::fresh_engine;

// Runs the console loop on text in memory and returns what it printed; the book it opened is
// closed again.
std::string console_session(const std::string& text) {
    input_from_memory(text.data(), text.size());
    testing::internal::CaptureStdout();
    console_loop();
    std::string out = testing::internal::GetCapturedStdout();
    book_unload();
    input_from_memory("", 0);
    return out;
}

std::string xboard_session(const std::string& text) {
    input_from_memory(text.data(), text.size());
    testing::internal::CaptureStdout();
    xboard_loop();
    std::string out = testing::internal::GetCapturedStdout();
    input_from_memory("", 0);
    return out;
}

// What the console printed after its start-up lines.
std::string after_banner(const std::string& out) {
    const std::string end = "\"help\" displays a list of commands.\n\n";
    size_t at = out.find(end);
    return at == std::string::npos ? out : out.substr(at + end.size());
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// The engine program through pipes.

struct ProgramRun {
    int status = -1;       // exit status; -1 when killed (time limit, endless output) or by a signal
    std::string out;       // everything written to standard output
    std::string err;
};

// The clock-dependent fields of UCI info lines (the numbers after " time " and " nps ") masked.
std::string mask_times(std::string out) {
    for (const char* field : {" time ", " nps "}) {
        size_t length = std::strlen(field);
        for (size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + length)) {
            size_t digits = at + length, end = digits;
            while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) end++;
            if (end > digits) out.replace(digits, end - digits, "<n>");
        }
    }
    return out;
}

// Runs the engine in dir with input on a pipe that is closed once all of it is written; UCI
// thinking times are masked.
ProgramRun run_program(const std::string& input, const std::string& dir, int timeout_ms = 20000) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    ProgramRun run;
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return run;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(ORZA_ENGINE_PATH, ORZA_ENGINE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    size_t written = 0;
    int to = in[1];
    if (input.empty()) close(to), to = -1;
    int64_t deadline = now_ms() + timeout_ms;
    bool out_open = true, err_open = true;
    const size_t output_cap = 8u << 20;  // a program that prints without end is stopped here
    while ((out_open || err_open) && now_ms() < deadline && run.out.size() < output_cap) {
        pollfd p[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0},
                       {to, POLLOUT, 0}};
        if (poll(p, 3, 50) <= 0) continue;
        char chunk[4096];
        if (p[0].revents) {
            ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n <= 0) out_open = false; else run.out.append(chunk, size_t(n));
        }
        if (p[1].revents) {
            ssize_t n = read(err[0], chunk, sizeof chunk);
            if (n <= 0) err_open = false; else run.err.append(chunk, size_t(n));
        }
        if (to >= 0 && p[2].revents) {
            ssize_t n = write(to, input.data() + written, input.size() - written);
            if (n > 0) written += size_t(n);
            if (n <= 0 || written == input.size()) close(to), to = -1;
        }
    }
    if (to >= 0) close(to);
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (now_ms() >= deadline || run.out.size() >= output_cap) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            return run;
        }
        usleep(2000);
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = mask_times(run.out);
    return run;
}

// Cut points of a session: every line end, and inside every line its first character, the
// middle and the last character before the line end.
std::vector<size_t> cut_points(const std::string& text) {
    std::vector<size_t> cuts = {0};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        for (size_t k : {start + 1, (start + end) / 2, end > start ? end - 1 : start, end + 1})
            if (k > cuts.back() && k <= text.size()) cuts.push_back(k);
        start = end + 1;
    }
    return cuts;
}

// The input cut at every point ends the program with status 0, nothing on standard error, and
// nothing lost: what was printed up to the last whole line is all there, and it is what the whole
// session prints up to there.
void expect_every_cut_ends_cleanly(const std::string& session) {
    TempDir dir;  // no book.txt
    ProgramRun whole = run_program(session, dir.path());
    ASSERT_EQ(whole.status, 0) << session;
    std::string at_line_end;  // output of the input cut after the last whole line
    for (size_t k : cut_points(session)) {
        std::string input = session.substr(0, k);
        ProgramRun run = run_program(input, dir.path());
        ASSERT_EQ(run.status, 0) << "input cut after " << k << " bytes:\n" << input;
        EXPECT_EQ(run.err, "") << input;
        bool whole_lines = k == 0 || session[k - 1] == '\n';
        if (whole_lines) {
            at_line_end = run.out;
            EXPECT_EQ(whole.out.compare(0, run.out.size(), run.out), 0)
                << "cut after " << k << " bytes is no beginning of the whole session's output:\n"
                << run.out;
        }
        EXPECT_EQ(run.out.compare(0, at_line_end.size(), at_line_end), 0)
            << "cut after " << k << " bytes lost output:\n" << run.out;
    }
}

TEST(InputEnds, AnywhereInAConsoleSession) {
    expect_every_cut_ends_cleanly(
        "help\nsd 1\ne2e4 e7e5\nst\n  3\nsd\n2\nd\nundo\ng1f3\non\noff\nst x\nsd 1\nnew\nbye\n");
}

TEST(InputEnds, AnywhereInAnXBoardSession) {
    expect_every_cut_ends_cleanly(
        "xboard\nprotover 2\nping 3\nnew\nsd 1\nforce\ne2e4\ngo\nst 1\nsd 1\nhint\ntold x\n"
        "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\ne1g1\nundo\nquit\n");
}

TEST(InputEnds, AnywhereInAUciSession) {
    expect_every_cut_ends_cleanly(
        "uci\nisready\nsetoption name OwnBook value false\nposition startpos moves e2e4 e7e5\n"
        "go depth 2\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1\ngo depth 1\nquit\n");
}

// Right after the word that changes the mode, and with no line end at all.
TEST(InputEnds, RightAfterTheModeWord) {
    TempDir dir;
    struct Case {
        const char* input;
        const char* tail;  // what the output ends with
    };
    const Case cases[] = {
        {"xboard", "orza> \n"},
        {"xboard\n", "orza> \n"},
        {"uci", "orza> \nid name ORZA 1.81b\nid author Brinsett\noption name OwnBook type check default true\nuciok\n"},
        {"uci\n", "orza> \nid name ORZA 1.81b\nid author Brinsett\noption name OwnBook type check default true\nuciok\n"},
        {"st", "orza> orza> "},
        {"st ", "orza> orza> "},
        {"sd\n", "orza> orza> "},
        {"e2e4", "orza> orza> "},
        {"xboard\nping 4", "orza> \npong 4\n"},
        {"xboard\nprotover", "done=1\n"},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_program(c.input, dir.path());
        EXPECT_EQ(run.status, 0) << c.input;
        std::string tail = c.tail;
        ASSERT_GE(run.out.size(), tail.size()) << c.input;
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << c.input;
    }
}

// The end of input while a UCI search runs: a bounded search still answers; one that waits for
// "stop" ends the program without a bestmove line. Either way the program ends at once.
TEST(InputEnds, DuringAUciSearch) {
    TempDir dir;
    ProgramRun bounded = run_program("uci\nposition startpos\ngo depth 3\n", dir.path());
    EXPECT_EQ(bounded.status, 0);
    EXPECT_NE(bounded.out.find("info depth 3 "), std::string::npos);
    EXPECT_NE(bounded.out.find("\nbestmove "), std::string::npos);

    for (const char* go : {"go infinite\n", "go\n", "go infinite depth\n"}) {
        int64_t start = now_ms();
        ProgramRun run = run_program(std::string("uci\nposition startpos\n") + go, dir.path());
        EXPECT_EQ(run.status, 0) << go;
        EXPECT_LT(now_ms() - start, 5000) << go;
        EXPECT_EQ(run.out.find("bestmove"), std::string::npos) << go;
    }
}

// The pipe stays open while the search runs, then closes: an infinite search ends with the
// program, long before any depth limit would end it.
TEST(InputEnds, WhileAnInfiniteSearchWaitsForInput) {
    TempDir dir;
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(ORZA_ENGINE_PATH, ORZA_ENGINE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string go = "uci\nposition startpos\ngo infinite\n";
    ASSERT_EQ(write(in[1], go.data(), go.size()), ssize_t(go.size()));
    // Wait for the first iteration, so that the search is surely running.
    std::string seen;
    int64_t deadline = now_ms() + 10000;
    while (seen.find("info depth 1 ") == std::string::npos && now_ms() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, size_t(n));
    }
    ASSERT_NE(seen.find("info depth 1 "), std::string::npos);
    close(in[1]);
    int64_t closed = now_ms();
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0 && now_ms() - closed < 10000) usleep(2000);
    if (now_ms() - closed >= 10000) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        FAIL() << "the search went on after the end of input";
    }
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

// ---------------------------------------------------------------------------------------------
// Search settings whose number cannot be read change nothing.

TEST(SearchSettings, UnreadableNumbersChangeNeitherSetting) {
    TempDir dir;
    struct Case {
        const char* input;   // console input
        int32_t depth;       // depth_limit after it
        int32_t budget;      // time_budget_ms after it
        const char* output;  // console output after the banner and the book line
    };
    const Case cases[] = {
        {"st x\n", DEFAULT_DEPTH_LIMIT, UNLIMITED_TIME_MS, "orza> orza> Illegal move.\norza> "},
        {"sd x\n", DEFAULT_DEPTH_LIMIT, UNLIMITED_TIME_MS, "orza> orza> Illegal move.\norza> "},
        {"st 5 sd x\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> Illegal move.\norza> "},
        {"sd 3 st -\n", 3, UNLIMITED_TIME_MS, "orza> orza> orza> Illegal move.\norza> "},
        {"st 5 sd 2\n", 2, UNLIMITED_TIME_MS, "orza> orza> orza> "},
        {"sd 2 st 5\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> "},
        {"st 5 st\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> "},
        {"st 99999999999\n", TIMED_DEPTH_LIMIT, INT32_MAX, "orza> orza> "},
        {"st -99999999999\n", TIMED_DEPTH_LIMIT, INT32_MIN, "orza> orza> "},
        {"st 2 xboard\nsd x\nst\ntime\ntime -\nst +\n", TIMED_DEPTH_LIMIT, 2000, "orza> orza> \n"},
        {"xboard\nsd 3\nst x\ntime -\nsd\n", 3, UNLIMITED_TIME_MS, "orza> \n"},
        {"xboard\ntime 30000\nsd 1x\n", 1, UNLIMITED_TIME_MS, "orza> \n"},
    };
    for (const Case& c : cases) {
        fresh_engine();
        std::string out = after_banner(console_session(c.input));
        EXPECT_EQ(out, std::string("Opening book missing.\n") + c.output) << c.input;
        EXPECT_EQ(depth_limit, c.depth) << c.input;
        EXPECT_EQ(time_budget_ms, c.budget) << c.input;
    }
}

// The most negative budget has run out like any other negative one: the search stops at its
// first clock check (node 1024) instead of a deadline 2^31 ms ahead.
TEST(SearchSettings, MostNegativeBudgetStopsAtTheFirstClockCheck) {
    fresh_engine();
    search_poll = [] { return node_count >= (1 << 20); };  // a failure ends too, if much later
    for (int32_t budget : {INT32_MIN, INT32_MIN + 1, -1, 0}) {
        reset_board();
        generate_moves();
        book_allowed = false;
        depth_limit = TIMED_DEPTH_LIMIT;
        time_budget_ms = budget;
        run_search(nullptr);
        EXPECT_EQ(node_count, 1024) << budget;
        EXPECT_TRUE(search_aborted) << budget;
        EXPECT_NE(pv_moves[0][0], NO_MOVE) << budget;  // depth 3 (800 nodes) had finished
    }
    search_poll = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Hostile book files.

struct BookProbe {
    std::string load_output;  // what book_load printed
    bool open = false;
    std::vector<std::string> picks;  // the book's answers, "-1" for none, seeds 0 to 7
};

// Loads book.txt as it stands in the working directory and asks it in the position after
// moves (coordinate texts played from the initial position).
BookProbe probe_book(const std::vector<const char*>& moves = {}) {
    fresh_engine();
    testing::internal::CaptureStdout();
    book_load();
    BookProbe p;
    p.load_output = testing::internal::GetCapturedStdout();
    p.open = book_stream != nullptr;
    for (const char* m : moves) {
        int32_t i = text_to_move(m);
        EXPECT_NE(i, -1) << m;
        if (i == -1 || !make_move(move_stack[i].move)) break;
        search_ply = 0;
        generate_moves();
    }
    for (uint32_t seed = 0; seed < 8; seed++) {
        seed_random(seed);
        int32_t m = book_pick_move();
        p.picks.push_back(m == -1 ? "-1" : move_to_text(Move(m)));
    }
    book_unload();
    return p;
}

std::vector<std::string> all(const char* text) { return std::vector<std::string>(8, text); }

TEST(HostileBook, MissingEmptyOrADirectory) {
    TempDir dir;
    BookProbe missing = probe_book();
    EXPECT_EQ(missing.load_output, "Opening book missing.\n");
    EXPECT_FALSE(missing.open);
    EXPECT_EQ(missing.picks, all("-1"));

    dir.write("book.txt", "");
    BookProbe empty = probe_book();
    EXPECT_EQ(empty.load_output, "");
    EXPECT_TRUE(empty.open);
    EXPECT_EQ(empty.picks, all("-1"));
    std::filesystem::remove(dir.path() + "/book.txt");

    std::filesystem::create_directory(dir.path() + "/book.txt");
    BookProbe directory = probe_book();
    EXPECT_EQ(directory.load_output, "Opening book missing.\n");
    EXPECT_FALSE(directory.open);
    EXPECT_EQ(directory.picks, all("-1"));
}

// Only a regular file (or a link to one) is a book; anything else is missing at once. The FIFO
// is held open for reading and writing here, so that an engine that did open it would neither
// block nor find a line, and the test fails instead of hanging; nothing is ever read from a
// device.
TEST(HostileBook, NotARegularFile) {
    TempDir dir;
    auto load = [] {
        fresh_engine();
        testing::internal::CaptureStdout();
        book_load();
        std::string out = testing::internal::GetCapturedStdout();
        bool open = book_stream != nullptr;
        book_unload();
        return std::make_pair(out, open);
    };
    const std::string book = dir.path() + "/book.txt";
    const std::pair<std::string, bool> missing("Opening book missing.\n", false);

    ASSERT_EQ(mkfifo(book.c_str(), 0600), 0);
    int holder = open(book.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(load(), missing) << "FIFO";
    close(holder);
    std::filesystem::remove(book);

    for (const char* device : {"/dev/zero", "/dev/null"}) {
        std::filesystem::create_symlink(device, book);
        EXPECT_EQ(load(), missing) << device;
        std::filesystem::remove(book);
    }

    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", book.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(load(), missing) << "socket";
    close(s);
    std::filesystem::remove(book);

    std::filesystem::create_symlink("nowhere.txt", book);
    EXPECT_EQ(load(), missing) << "dangling link";
    dir.write("nowhere.txt", "d2d4\n");
    EXPECT_EQ(probe_book().picks, all("d2d4")) << "link to a regular file";
}

// Mode 000: missing for an ordinary user; root reads it anyway, and then it is a book.
TEST(HostileBook, Unreadable) {
    TempDir dir;
    dir.write("book.txt", "d2d4\n");
    ASSERT_EQ(chmod((dir.path() + "/book.txt").c_str(), 0), 0);
    std::FILE* f = std::fopen("book.txt", "r");
    bool readable = f != nullptr;
    if (f) std::fclose(f);
    BookProbe p = probe_book();
    if (readable) {
        EXPECT_EQ(p.load_output, "");
        EXPECT_EQ(p.picks, all("d2d4"));
    } else {
        EXPECT_EQ(p.load_output, "Opening book missing.\n");
        EXPECT_EQ(p.picks, all("-1"));
    }
}

TEST(HostileBook, BinaryAndNulBytes) {
    TempDir dir;
    std::string junk;
    for (int c = 0; c < 256; c++) junk += char(c);
    // A NUL ends a line's text: "d2d4" then NUL offers d2d4; a line that starts with NUL is empty.
    std::string text = junk + "\n" + std::string("\0e2e4\n", 6) + std::string("d2d4\0e2e4\n", 10) +
                       "\xff\xfe" "e2e4\n\x80\n" + junk + junk + "\r\n";
    dir.write("book.txt", text);
    EXPECT_EQ(probe_book().picks, all("d2d4"));
    EXPECT_EQ(probe_book({"d2d4"}).picks, all("-1"));

    dir.write("book.txt", junk);
    EXPECT_EQ(probe_book().picks, all("-1"));
}

TEST(HostileBook, OneLineOfAMegabyte) {
    TempDir dir;
    std::string line = "e2e4 e7e5 ";
    while (line.size() < (1u << 20)) line += "g1f3 ";
    dir.write("book.txt", "d2d4 d7d5\n" + line + "\nc2c4\n");
    int64_t start = now_ms();
    BookProbe first = probe_book();
    for (const std::string& m : first.picks) EXPECT_TRUE(m == "e2e4" || m == "d2d4" || m == "c2c4") << m;
    EXPECT_EQ(probe_book({"e2e4", "e7e5"}).picks, all("g1f3"));
    EXPECT_EQ(probe_book({"e2e4", "e7e5", "g1f3", "b8c6"}).picks, all("-1"));
    EXPECT_LT(now_ms() - start, 5000);

    dir.write("book.txt", std::string(1u << 20, 'x') + "\nd2d4\n" + std::string(1u << 20, 'e'));
    EXPECT_EQ(probe_book().picks, all("d2d4"));
}

// Lines whose next move the position does not allow add nothing: not a move of the list (e2e5,
// a pawn two squares from the third rank), not a legal one (castling through pieces or out of
// check, a pinned piece), or no move at all.
TEST(HostileBook, MovesThatAreNotLegal) {
    TempDir dir;
    dir.write("book.txt",
              "e1g1\ne1c1\ne2e5\ne3e5\ne9e4\nxxxx\n\n"
              "e2e4 e8g8\ne2e4 e1g1\n"
              "e2e4 e7e5 d1h5 f7f6 h5e8\n"
              "e2e4 d7d6 f1b5 c7c6 b5c6 e8d7\n"
              "e2e4 f7f6 d1h5 e8g8\n"
              "e2e4 f7f6 d1h5 g7g6 h5g6 h7g6\n");
    EXPECT_EQ(probe_book().picks, all("e2e4"));
    EXPECT_EQ(probe_book({"e2e4"}).picks.size(), 8u);
    for (const std::string& m : probe_book({"e2e4"}).picks) EXPECT_TRUE(m == "e7e5" || m == "d7d6" || m == "f7f6") << m;
    // A pawn move that opens the queen's line to its own king; castling out of check.
    EXPECT_EQ(probe_book({"e2e4", "e7e5", "d1h5"}).picks, all("-1"));
    EXPECT_EQ(probe_book({"e2e4", "f7f6", "d1h5"}).picks, all("g7g6"));
    EXPECT_EQ(probe_book({"e2e4", "d7d6", "f1b5", "c7c6"}).picks, all("b5c6"));
    // The king is in check from c6: e8d7 is in the list but illegal, and nothing else is offered.
    EXPECT_EQ(probe_book({"e2e4", "d7d6", "f1b5", "c7c6", "b5c6"}).picks, all("-1"));
}

// The engine plays a book whose only move is illegal by searching instead; it once offered the
// same illegal move again and again and never came back.
TEST(HostileBook, OnlyIllegalMovesLeaveItToTheSearch) {
    TempDir dir;
    dir.write("book.txt", "e1g1\ne1c1\n");
    ProgramRun run = run_program("sd 1\non\nbye\n", dir.path(), 10000);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(after_banner(run.out), "orza> orza> ply      nodes  score  pv\n  1         21     48  d2d4\n"
                                     "Computer's move: d2d4\norza> Share and enjoy!\n");
}

// A book of 100,000 lines: every answer comes within a second, in the console program too.
TEST(HostileBook, HundredThousandLinesAnswerWithinASecond) {
    TempDir dir;
    const char* openings[] = {"e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7",
                              "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
                              "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8",
                              "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8",
                              "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6 g2g3 d7d5 c4d5 f6d5"};
    std::string text;
    for (int i = 0; i < 100000; i++) text += std::string(openings[i % 5]) + "\n";
    dir.write("book.txt", text);
    fresh_engine();
    book_load();
    ASSERT_NE(book_stream, nullptr);
    int64_t slowest = 0;
    for (int ply = 0; ply < 10; ply++) {
        int64_t start = now_ms();
        int32_t m = book_pick_move();
        slowest = std::max(slowest, now_ms() - start);
        ASSERT_NE(m, -1) << "ply " << ply;
        ASSERT_TRUE(make_move(Move(m)));
        search_ply = 0;
        generate_moves();
    }
    EXPECT_EQ(book_pick_move(), -1);  // every line ends after ten moves
    book_unload();
    EXPECT_LT(slowest, 1000);

    // Ten book moves by the engine program, each side in turn, then a searched one.
    std::string session = "sd 1\n";
    for (int i = 0; i < 11; i++) session += "on\noff\n";
    int64_t start = now_ms();
    ProgramRun run = run_program(session + "bye\n", dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(now_ms() - start, 11000);
    size_t moves = 0;
    for (size_t at = 0; (at = run.out.find("Computer's move: ", at)) != std::string::npos; at++) moves++;
    EXPECT_EQ(moves, 11u);
    EXPECT_EQ(run.out.find("ply      nodes"), run.out.rfind("ply      nodes"));  // one search only
}

// ---------------------------------------------------------------------------------------------
// Faults that fuzzing found.

// After a search (here "hint") the root list is reordered; a promotion typed then is still the
// piece it names.
TEST(FuzzFound, PromotionNamedAfterASearch) {
    TempDir dir;
    for (const char* piece : {"n", "b", "r", "q", "N", "B", "R", "Q", "", "x"}) {
        fresh_engine();
        std::string line = std::string("e7e8") + piece;
        std::string out = xboard_session("setboard 1k6/4P3/8/8/8/8/8/K7 w - - 0 1\nsd 2\nhint\n" + line + "\n");
        EXPECT_EQ(out, "\nHint: e7e8q\n") << line;
        char c = piece[0] ? char(std::tolower(piece[0])) : 'q';
        int32_t expected = c == 'n' ? P_KNIGHT : c == 'b' ? P_BISHOP : c == 'r' ? P_ROOK : P_QUEEN;
        EXPECT_EQ(board_color[4], WHITE) << line;
        EXPECT_EQ(board_piece[4], expected) << line;
    }
}

// "white" and "black" that hand the move to the other side: no en-passant capture of a pawn that
// is not there, no undo of a move into the other colour, and no side left in check to be taken.
TEST(FuzzFound, SideChangesInXBoard) {
    TempDir dir;
    struct Case {
        const char* lines;
        const char* output;
        const char* fen;  // the position afterwards, as setboard would give it
    };
    const Case cases[] = {
        // e2e4 leaves e3 as en-passant square; with White to move d2 must not take on e3.
        {"force\ne2e4\nwhite\nd2e3\n", "\nIllegal move: d2e3\n",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        // The record stays at the change: undo gives e2e4 back to White, and White's d2d4 after
        // it is taken back to White too.
        {"force\ne2e4\nwhite\nforce\nundo\nremove\nd2d4\nundo\n", "\n",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        // Black is in check: handing the move to White would let it take the king.
        {"force\ne2e4\nf7f6\nd1h5\nwhite\ngo\nh5e8\n",
         "\ntellusererror Illegal position\nIllegal move: h5e8\n",
         "rnbqkbnr/ppppp1pp/5p2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 1"},
        // The same side again changes nothing: the move stays in the record.
        {"force\ne2e4\nblack\nforce\nundo\n", "\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    };
    for (const Case& c : cases) {
        fresh_engine();
        EXPECT_EQ(xboard_session(c.lines), c.output) << c.lines;
        EXPECT_EQ(position_key, key_from_scratch()) << c.lines;
        int32_t color[64], piece[64], side = side_to_move, ep = ep_target;
        std::memcpy(color, board_color, sizeof color);
        std::memcpy(piece, board_piece, sizeof piece);
        ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
        EXPECT_EQ(std::memcmp(color, board_color, sizeof color), 0) << c.lines;
        EXPECT_EQ(std::memcmp(piece, board_piece, sizeof piece), 0) << c.lines;
        EXPECT_EQ(side, side_to_move) << c.lines;
        EXPECT_EQ(ep, ep_target) << c.lines;
    }
}

}  // namespace
