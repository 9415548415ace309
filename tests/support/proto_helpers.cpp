#include "support/proto_helpers.h"

#include "support/search_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/movegen.h"
#include "search/search.h"

namespace proto {

namespace {

// The program's own clock, kept so that a test that replaced it can be undone by the next one.
void (*const real_clock)(uint32_t*, int32_t*) = orza::clock_source;

}  // namespace

std::string capture_stdout(void (*fn)()) {
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    if (!sink) throw std::runtime_error("tmpfile failed");
    int saved = dup(1);
    dup2(fileno(sink), 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(sink);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, sink)) > 0;) text.append(chunk, n);
    std::fclose(sink);
    return text;
}

namespace {
void (*loop_to_run)();
void run_loop_to_run() { loop_to_run(); }
}  // namespace

std::string run_loop(void (*loop)(), const std::string& input) {
    orza::input_from_memory(input.data(), input.size());
    loop_to_run = loop;
    std::string out = capture_stdout(run_loop_to_run);
    orza::input_from_memory("", 0);
    return out;
}

void fresh_engine() {
    searchtest::fresh_state();
    orza::book_allowed = true;
    orza::input_from_memory("", 0);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string mask_xboard_time(const std::string& line) {
    static const std::regex thinking("^(-?[0-9]+ -?[0-9]+ )-?[0-9]+( -?[0-9]+)( |$)");
    return std::regex_replace(line, thinking, "$1<t>$2$3", std::regex_constants::format_first_only);
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

EngineProcess::EngineProcess(const std::string& workdir) {
    std::signal(SIGPIPE, SIG_IGN);  // a write to a program that has ended must not end the tests
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        if (chdir(workdir.c_str()) != 0) _exit(126);
        execl(ORZA_ENGINE_PATH, ORZA_ENGINE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
}

EngineProcess::~EngineProcess() {
    close_input();
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void EngineProcess::send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(to_child_, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

void EngineProcess::close_input() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
}

bool EngineProcess::read_line(std::string& line, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (output_ended_) return false;
        int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{from_child_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(from_child_, chunk, sizeof chunk);
        if (n <= 0)
            output_ended_ = true;
        else
            pending_.append(chunk, size_t(n));
    }
}

bool EngineProcess::wait_for(const std::string& prefix, int timeout_ms, std::vector<std::string>* seen) {
    int64_t deadline = now_ms() + timeout_ms;
    std::string line;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left < 0 || !read_line(line, int(left))) return false;
        if (seen) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
}

int EngineProcess::wait_exit(int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (now_ms() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        usleep(2000);
    }
}

}  // namespace proto
