// SPDX-License-Identifier: MIT
// The built programs run as processes: once with a given standard input to the end, or the
// engine held on pipes for tests that talk to it while it runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace proto {

// Milliseconds of a steady clock, for measuring answers of the engine program.
int64_t now_ms();

struct RunResult {
    int status = -1;  // exit status; -1 when killed (time limit, endless output) or by a signal
    std::string out, err;
};

// Runs argv[0] (a path, no shell) with the rest as its arguments in the current working
// directory, writing input to its standard input, which is closed once all of it is written.
// A program still running after timeout_ms, or that has printed 8 MB, is killed.
RunResult run_program(const std::vector<std::string>& argv, const std::string& input, int timeout_ms = 20000);
// The engine program, as above.
RunResult run_engine(const std::string& input, int timeout_ms = 20000);

// The engine program with its standard input and output on pipes, run in workdir (no book
// there unless the test writes one); its standard error is dropped.
class EngineProcess {
  public:
    explicit EngineProcess(const std::string& workdir = ".");
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& text);
    void close_input();
    // The next output line without its line end; false at the end of output or after
    // timeout_ms without a whole line.
    bool read_line(std::string& line, int timeout_ms);
    // Reads lines until one begins with prefix; false when none came within timeout_ms. Every
    // line read, the matching one included, is appended to seen when given.
    bool wait_for(const std::string& prefix, int timeout_ms, std::vector<std::string>* seen = nullptr);
    // Waits for the program to end; its exit status, or -1 when it was still running after
    // timeout_ms (it is then killed) or ended by a signal.
    int wait_exit(int timeout_ms);

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string pending_;
    bool output_ended_ = false;
};

}  // namespace proto
