// Shared helpers for the protocol tests: running a front-end loop on text held in memory with its
// output captured, a scratch working directory, and the engine program driven through pipes.
#pragma once

#include "support/search_helpers.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace proto {

// Runs fn with standard output (the C stream and descriptor 1) going to a string.
std::string capture_stdout(void (*fn)());

// Feeds input to loop through the engine's input buffer and returns what the loop printed.
std::string run_loop(void (*loop)(), const std::string& input);

// The state every protocol test starts from: key tables filled, book closed, initial position
// with its moves generated, console search settings, book allowed, real clock.
void fresh_engine();

std::vector<std::string> split_lines(const std::string& text);

// XBoard thinking line "depth score time nodes pv..." with the time field replaced by "<t>";
// other lines unchanged.
std::string mask_xboard_time(const std::string& line);

// A new empty directory that is the working directory while the object lives.
using ScratchDir = searchtest::ScratchDir;

// Milliseconds of a steady clock, for measuring answers of the engine program.
int64_t now_ms();

// The engine program with its standard input and output on pipes, run in a directory of its own
// (no book there unless the test writes one).
class EngineProcess {
public:
    explicit EngineProcess(const std::string& workdir);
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
