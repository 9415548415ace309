// Helpers for the evaluation, search and book tests: positions from FEN or from move text,
// console output of a search, a scripted clock, and a scratch working directory.
#pragma once

#include <cstdint>
#include <string>

#include "position/board.h"

namespace searchtest {

// Key tables and evaluation weights filled, book closed, real clock, no poll or command hook, no depth
// ceiling, initial position with its moves generated, search bounded by depth 4.
void fresh_state();

// Sets up fen; false when the engine refuses it.
bool setup(const char* fen);
// Plays blank-separated moves in coordinate text from the position on the board the way the
// front ends do; false at the first one that is not found or not legal.
bool play_line(const char* moves);
// The move of the root list that text names, or NO_MOVE.
orza::Move root_move(const char* text);
// Number of legal moves of the side to move.
int32_t legal_move_count();

// Runs run_search(&console_report) to the given depth without a book and returns what it printed.
std::string console_search(int32_t depth);

// Runs the console loop in the current directory on input and returns what it printed; the book
// is closed afterwards.
std::string console_session(const std::string& input);

// A clock that advances by step_ms at every reading, starting at start_ms (both wrap modulo
// 2^32). While installed it replaces the engine's clock source; on_read, when set, is called at
// every reading before the clock advances.
class ScriptedClock {
public:
    ScriptedClock(uint32_t start_ms, uint32_t step_ms, void (*on_read)() = nullptr);
    ~ScriptedClock();
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;
    uint32_t readings() const;
};

// A new empty directory that is the working directory while the object lives.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    void write(const std::string& name, const std::string& text) const;
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

}  // namespace searchtest
