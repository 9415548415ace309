#include "support/search_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/display.h"
#include "position/movetext.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "frontend/report.h"
#include "search/search.h"

namespace searchtest {

using namespace orza;

namespace {

void (*const real_clock)(uint32_t*, int32_t*) = clock_source;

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

void fresh_state() {
    init_keys();
    init_evaluation();
    book_unload();
    book_allowed = true;
    clock_source = real_clock;
    search_clock = get_ms;
    search_poll = nullptr;
    search_depth_ceiling = INT32_MAX;
    after_command_hook = nullptr;
    reset_board();
    generate_moves();
    depth_limit = DEFAULT_DEPTH_LIMIT;
    time_budget_ms = UNLIMITED_TIME_MS;
}

bool setup(const char* fen) { return set_position_from_fen(fen) == 1; }

bool play_line(const char* moves) {
    std::istringstream in(moves);
    std::string word;
    while (in >> word) {
        int32_t index = text_to_move(word.c_str());
        if (index == -1 || !make_move(move_stack[index].move)) return false;
        search_ply = 0;
        generate_moves();
    }
    return true;
}

Move root_move(const char* text) {
    int32_t index = text_to_move(text);
    return index == -1 ? NO_MOVE : move_stack[index].move;
}

int32_t legal_move_count() {
    int32_t n = 0;
    for (int32_t i = ply_move_start[search_ply]; i < ply_move_start[search_ply + 1]; i++) {
        if (make_move(move_stack[i].move)) {
            unmake_move();
            n++;
        }
    }
    return n;
}

std::string console_search(int32_t depth) {
    book_allowed = false;
    depth_limit = depth;
    time_budget_ms = UNLIMITED_TIME_MS;
    testing::internal::CaptureStdout();
    run_search(&console_report);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string console_session(const std::string& input) {
    input_from_memory(input.data(), input.size());
    testing::internal::CaptureStdout();
    console_loop();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    input_from_stdin();
    book_unload();
    return out;
}

ScriptedClock::ScriptedClock(uint32_t start_ms, uint32_t step_ms, void (*on_read)()) {
    scripted_now = start_ms;
    scripted_step = step_ms;
    scripted_readings = 0;
    scripted_hook = on_read;
    clock_source = scripted_source;
}

ScriptedClock::~ScriptedClock() {
    clock_source = real_clock;
    scripted_hook = nullptr;
}

uint32_t ScriptedClock::readings() const { return scripted_readings; }

ScratchDir::ScratchDir() {
    char templ[] = "/tmp/orza-search-XXXXXX";
    const char* made = mkdtemp(templ);
    if (!made) std::abort();
    path_ = made;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    book_unload();  // the book may be open on a file in here
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
}

}  // namespace searchtest
