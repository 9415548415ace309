#include "support/engine_test.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/movegen.h"
#include "search/search.h"

namespace enginetest {

using namespace orza;

namespace {
// The program's own clock, as it was before any test replaced it.
void (*const real_clock)(uint32_t*, int32_t*) = clock_source;
}  // namespace

void reset_engine() {
    init_keys();
    init_evaluation();
    book_unload();
    book_allowed = true;
    clock_source = real_clock;
    search_clock = get_ms;
    search_poll = nullptr;
    search_depth_ceiling = INT32_MAX;
    node_limit = -1;
    root_filter_count = 0;
    after_command_hook = nullptr;
    input_from_memory("", 0);
    clear_deferred_lines();
    std::memset(history_scores, 0, sizeof history_scores);
    std::memset(pv_moves, 0, sizeof pv_moves);
    node_count = 0;
    reset_board();
    generate_moves();
    depth_limit = DEFAULT_DEPTH_LIMIT;
    time_budget_ms = UNLIMITED_TIME_MS;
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
    book_unload();  // the book may be open on a file in the working directory
    input_from_stdin();
    std::filesystem::current_path(previous_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_, ignored);
}

void EngineTest::write_file(const std::string& name, const std::string& text) const {
    std::ofstream(work_dir_ + "/" + name, std::ios::binary) << text;
}

}  // namespace enginetest
