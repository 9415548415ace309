// SPDX-License-Identifier: MIT
#include "support/engine_test.h"
#include "support/test_position.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/session.h"
#include "frontend/uci.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/movegen.h"
#include "search/search.h"

namespace enginetest {

using namespace orza;

namespace {

// The program's own clock, as it was before any test replaced it.
void (*const real_clock)(uint32_t*, int32_t*) = steady_clock;

uint32_t scripted_now, scripted_step, scripted_readings;
void (*scripted_hook)();

void scripted_source(uint32_t* seconds, int32_t* millis) {
    if (scripted_hook) scripted_hook();
    *seconds = scripted_now / 1000;
    *millis = int32_t(scripted_now % 1000);
    scripted_now += scripted_step;
    scripted_readings++;
}

}  // namespace

void reset_engine() {
    // A fresh session (its book closed, its position all zero, a new searcher), then the
    // program's start-up settings: the initial position with its moves, the real clock.
    clear_session();
    reset_board(pos);
    generate_moves(pos);
    session.clock_source = real_clock;
    session.clock_has_ms = false;
    scripted_hook = nullptr;
    searcher.clock = get_ms;
    session.after_command_hook = nullptr;
    input_from_memory("", 0);
    // The UCI mode's state, for tests that hand it lines one at a time, and the deferred lines.
    uci_begin();
    std::signal(SIGINT, SIG_DFL);  // the XBoard and UCI loops ignore it
}

void EngineTest::SetUp() {
    char templ[] = "/tmp/orza-test-XXXXXX";
    const char* made = mkdtemp(templ);
    ASSERT_NE(made, nullptr);
    work_dir_ = made;
    previous_dir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(work_dir_);
    reset_engine();
}

void EngineTest::TearDown() {
    book_unload(session.book);  // the book may be open on a file in the working directory
    input_from_stdin();
    std::filesystem::current_path(previous_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_, ignored);
}

void EngineTest::write_file(const std::string& name, const std::string& text) const {
    std::ofstream(work_dir_ + "/" + name, std::ios::binary) << text;
}

ScriptedClock::ScriptedClock(uint32_t start_ms, uint32_t step_ms, void (*on_read)()) {
    scripted_now = start_ms;
    scripted_step = step_ms;
    scripted_readings = 0;
    scripted_hook = on_read;
    session.clock_source = scripted_source;
}

ScriptedClock::~ScriptedClock() {
    session.clock_source = real_clock;
    scripted_hook = nullptr;
}

uint32_t ScriptedClock::readings() const { return scripted_readings; }

}  // namespace enginetest
