// SPDX-License-Identifier: MIT
// Input that arrives on a Windows pipe while ORZA searches. The engine is started as Windows
// GUIs start it, by CreateProcess with anonymous pipes for its standard input and output, and
// given commands in the middle of its searches:
//   UCI: "isready" during "go infinite" is answered at once and the search goes on; a line that
//   arrives in two pieces is taken only when whole; "stop" ends the search with "bestmove" at
//   once; the end of input (the GUI closing the pipe) during "go infinite" ends the program.
//   XBoard: a "ping" during a search waits until the move; "?" makes the engine move at once,
//   and the "pong" follows the move.
// "At once" is within ANSWER_MS: the engine reads its input at each clock check (every 1024
// nodes, about a millisecond). While it waits for a command the engine must use no processor
// time worth speaking of (no busy waiting), where the system reports that time (tests/windows/
// idle_check.sh measures it under Wine, from Linux).
//   orza-pipe-check ORZA.EXE
#define _WIN32_WINNT 0x0601
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double ANSWER_MS = 250;
constexpr double IDLE_CPU_MS = 100;  // the most processor time of a second spent waiting

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    failures++;
}

double now_ms() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

struct Line {
    std::string text;
    double at_ms;
};

// The engine's process, its pipes, and the lines it printed (collected by a thread).
struct Engine {
    HANDLE process = nullptr;
    HANDLE to_engine = nullptr;
    HANDLE from_engine = nullptr;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
    std::vector<Line> lines;
    std::string partial;
    bool ended = false;
};

DWORD WINAPI collect(void* data) {
    Engine& e = *static_cast<Engine*>(data);
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        bool got = ReadFile(e.from_engine, chunk, sizeof chunk, &n, nullptr) && n > 0;
        double at = now_ms();
        EnterCriticalSection(&e.lock);
        if (got) {
            e.partial.append(chunk, n);
            for (size_t end; (end = e.partial.find('\n')) != std::string::npos;) {
                e.lines.push_back({e.partial.substr(0, end), at});
                e.partial.erase(0, end + 1);
            }
        } else {
            e.ended = true;
        }
        LeaveCriticalSection(&e.lock);
        WakeAllConditionVariable(&e.changed);
        if (!got) return 0;
    }
}

bool start(Engine& e, const char* program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_in, child_out;
    if (!CreatePipe(&child_in, &e.to_engine, &inherit, 0) || !CreatePipe(&e.from_engine, &child_out, &inherit, 0))
        return false;
    SetHandleInformation(e.to_engine, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(e.from_engine, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::string command = std::string("\"") + program + "\"";
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(child_in);
    CloseHandle(child_out);
    CloseHandle(info.hThread);
    e.process = info.hProcess;
    InitializeCriticalSection(&e.lock);
    InitializeConditionVariable(&e.changed);
    HANDLE thread = CreateThread(nullptr, 0, collect, &e, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

void send(Engine& e, const char* text) {
    DWORD written;
    WriteFile(e.to_engine, text, DWORD(std::strlen(text)), &written, nullptr);
}

// Waits up to timeout_ms for a line, from the index from on, that begins with prefix; its index,
// or -1.
int wait_for(Engine& e, const char* prefix, size_t from, double timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    EnterCriticalSection(&e.lock);
    int found = -1;
    for (;;) {
        for (size_t i = from; i < e.lines.size() && found < 0; i++)
            if (e.lines[i].text.compare(0, std::strlen(prefix), prefix) == 0) found = int(i);
        double left = deadline - now_ms();
        if (found >= 0 || e.ended || left <= 0) break;
        SleepConditionVariableCS(&e.changed, &e.lock, DWORD(left) + 1);
    }
    LeaveCriticalSection(&e.lock);
    return found;
}

size_t line_count(Engine& e) {
    EnterCriticalSection(&e.lock);
    size_t n = e.lines.size();
    LeaveCriticalSection(&e.lock);
    return n;
}

double line_time(Engine& e, int index) {
    EnterCriticalSection(&e.lock);
    double at = e.lines[size_t(index)].at_ms;
    LeaveCriticalSection(&e.lock);
    return at;
}

// Sends command and expects a line beginning with answer within ANSWER_MS; the answer's index.
int expect_at_once(Engine& e, const char* what, const char* command, const char* answer) {
    size_t from = line_count(e);
    double sent = now_ms();
    send(e, command);
    int i = wait_for(e, answer, from, 5000);
    if (i < 0) {
        fail(std::string(what) + ": no \"" + answer + "\" line");
        return -1;
    }
    double ms = line_time(e, i) - sent;
    std::printf("%s: \"%s\" after %.1f ms\n", what, answer, ms);
    if (ms > ANSWER_MS) fail(std::string(what) + ": the answer took longer than it may");
    return i;
}

// The processor time the engine has used, in milliseconds.
double cpu_ms(Engine& e) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(e.process, &created, &exited, &kernel, &user)) return -1;
    auto ms = [](FILETIME t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

// Whether the system reports another process's processor time (Wine reports none): found out
// during the first search.
bool cpu_reported = false;

void check_idle(Engine& e, const char* what) {
    if (!cpu_reported) return;
    double before = cpu_ms(e);
    Sleep(1000);
    double used = cpu_ms(e) - before;
    std::printf("%s: %.0f ms of processor time in a second\n", what, used);
    if (used > IDLE_CPU_MS) fail(std::string(what) + ": the engine is busy while it waits");
}

void check_exit(Engine& e, const char* what) {
    double began = now_ms();
    if (WaitForSingleObject(e.process, 5000) != WAIT_OBJECT_0) {
        fail(std::string(what) + ": the engine did not end");
        TerminateProcess(e.process, 1);
        return;
    }
    DWORD code = 1;
    GetExitCodeProcess(e.process, &code);
    std::printf("%s: the engine ended after %.1f ms with status %lu\n", what, now_ms() - began, code);
    if (code != 0) fail(std::string(what) + ": exit status " + std::to_string(code));
}

bool seen(Engine& e, const char* prefix, size_t from) { return wait_for(e, prefix, from, 0) >= 0; }

void uci(const char* program) {
    Engine e;
    if (!start(e, program)) return fail("UCI: cannot start " + std::string(program));
    send(e, "uci\n");
    if (wait_for(e, "uciok", 0, 20000) < 0) return fail("UCI: no uciok");

    send(e, "position startpos moves e2e4 e7e5 g1f3\ngo infinite\n");
    int depth = wait_for(e, "info depth 7 ", 0, 30000);
    if (depth < 0) return fail("UCI: the search did not reach depth 7");
    size_t searching = size_t(depth);
    double before = cpu_ms(e);
    Sleep(500);
    double searching_ms = cpu_ms(e) - before;
    cpu_reported = searching_ms > 100;
    if (cpu_reported)
        std::printf("UCI, searching: %.0f ms of processor time in half a second\n", searching_ms);
    else
        std::printf("the system reports no processor time of the engine: its idle use is not checked here\n");

    expect_at_once(e, "UCI, isready during the search", "isready\n", "readyok");
    size_t from = line_count(e);
    send(e, "isre");
    Sleep(300);
    if (seen(e, "readyok", from)) fail("UCI: half a line was taken as \"isready\"");
    expect_at_once(e, "UCI, the rest of the line", "ady\n", "readyok");
    Sleep(200);
    if (seen(e, "bestmove", searching)) fail("UCI: the search ended before \"stop\"");
    expect_at_once(e, "UCI, stop", "stop\n", "bestmove");
    check_idle(e, "UCI, waiting for a command");
    send(e, "quit\n");
    check_exit(e, "UCI, quit");

    // The GUI closes the pipe in the middle of an infinite search: the program ends.
    Engine closing;
    if (!start(closing, program)) return fail("UCI: cannot start the engine again");
    send(closing, "uci\nposition startpos\ngo infinite\n");
    if (wait_for(closing, "info depth 5 ", 0, 30000) < 0) return fail("UCI: the second search did not start");
    CloseHandle(closing.to_engine);
    check_exit(closing, "UCI, the end of input during go infinite");
}

void xboard(const char* program) {
    Engine e;
    if (!start(e, program)) return fail("XBoard: cannot start " + std::string(program));
    send(e, "xboard\nprotover 2\n");
    if (wait_for(e, "feature ", 0, 20000) < 0) return fail("XBoard: no feature line");
    // A middle-game position, so that no book answers.
    send(e,
         "setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
         "post\nst 60\ngo\n");
    int thinking = wait_for(e, "7 ", 0, 30000);
    if (thinking < 0) return fail("XBoard: no thinking line of depth 7");
    size_t from = line_count(e);
    send(e, "ping 7\n");
    Sleep(300);
    if (seen(e, "pong 7", from)) fail("XBoard: \"ping\" was answered during the search");
    if (seen(e, "move ", size_t(thinking))) fail("XBoard: the engine moved before \"?\"");
    int move = expect_at_once(e, "XBoard, ? during the search", "?\n", "move ");
    int pong = wait_for(e, "pong 7", from, 5000);
    if (move >= 0 && pong < move) fail("XBoard: \"pong 7\" did not follow the move");
    check_idle(e, "XBoard, after the move");
    send(e, "quit\n");
    check_exit(e, "XBoard, quit");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orza-pipe-check ORZA.EXE\n");
        return 2;
    }
    uci(argv[1]);
    xboard(argv[1]);
    std::printf(failures ? "windows pipe input: FAIL\n" : "windows pipe input: PASS\n");
    return failures ? 1 : 0;
}
