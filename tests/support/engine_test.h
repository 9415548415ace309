// The fixture every engine test derives from: each test starts from the program's own start-up
// state (key tables and evaluation weights filled, the initial position with its moves, the
// search bounded by depth 4, the book closed but allowed, the real clock, no poll or command
// hook, no depth ceiling, empty input with no deferred lines) in an empty working directory of
// its own, which is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace enginetest {

// Puts every engine-wide variable back to its start-up value (the working directory aside).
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

}  // namespace enginetest
