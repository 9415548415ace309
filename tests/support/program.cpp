// SPDX-License-Identifier: MIT
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace proto {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input, int timeout_ms) {
    std::signal(SIGPIPE, SIG_IGN);  // a write to a program that has ended must not end the tests
    RunResult run;
    if (argv.empty()) return run;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return run;
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(args[0], args.data());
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
        pollfd p[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}, {to, POLLOUT, 0}};
        if (poll(p, 3, 50) <= 0) continue;
        char chunk[4096];
        if (p[0].revents) {
            ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n <= 0)
                out_open = false;
            else
                run.out.append(chunk, size_t(n));
        }
        if (p[1].revents) {
            ssize_t n = read(err[0], chunk, sizeof chunk);
            if (n <= 0)
                err_open = false;
            else
                run.err.append(chunk, size_t(n));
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
    return run;
}

RunResult run_engine(const std::string& input, int timeout_ms) {
    return run_program({ORZA_ENGINE_PATH}, input, timeout_ms);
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
