// SPDX-License-Identifier: MIT
// The fixture every engine test derives from: each test starts from a fresh session (the
// initial position with its moves, the session's first settings (depth 4, a game from the
// initial position), a new searcher with its tables and figures cleared and no depth ceiling, the
// book closed, the real clock, no command hook, the protocols' states fresh), empty input with no
// deferred lines and SIGINT at its default, in an empty working directory of its own, which is
// removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace enginetest {

// Makes the session fresh and puts the program's start-up settings back (the working directory
// aside); also what a table-driven test calls between its cases.
void reset_engine();

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file into the test's working directory.
    void write_file(const std::string& name, const std::string& text) const;
    const std::string& work_dir() const { return work_dir_; }

  private:
    std::string work_dir_, previous_dir_;
};

// A clock that advances by step_ms at every reading, starting at start_ms (both wrap modulo
// 2^32). While installed it replaces the engine's clock source (the real one comes back when it
// goes, and at the next reset); on_read, when set, is called at every reading before the clock
// advances.
class ScriptedClock {
  public:
    ScriptedClock(uint32_t start_ms, uint32_t step_ms, void (*on_read)() = nullptr);
    ~ScriptedClock();
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;
    uint32_t readings() const;
};

}  // namespace enginetest
