// SPDX-License-Identifier: MIT
// Perft counts against the published tables: the engine's own generator (perft), the counting
// generator (perft_count) and orza-perft, the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/fen.h"
#include "position/perft.h"
#include "position/perft_count.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/test_position.h"

namespace {

using namespace orza;

struct PerftCase {
    std::string fen;
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// The published tables, from tests/perft_tables.txt (which the Windows build's check reads too).
std::vector<PerftCase> perft_cases() {
    std::vector<PerftCase> cases;
    std::ifstream in(std::string(ORZA_SOURCE_DIR) + "/tests/perft_tables.txt");
    std::string line;
    while (std::getline(in, line)) {
        size_t semicolon = line.find(';');
        if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
        PerftCase c{line.substr(0, semicolon), {}};
        std::istringstream counts(line.substr(semicolon + 1));
        for (uint64_t n; counts >> n;) c.counts.push_back(n);
        cases.push_back(c);
    }
    return cases;
}

// Runs the counts of each table up to (or, for deep, from just above) about a million leaves.
void check_counts(bool deep) {
    const std::vector<PerftCase> cases = perft_cases();
    ASSERT_FALSE(cases.empty()) << "tests/perft_tables.txt holds no table";
    for (const PerftCase& c : cases) {
        for (size_t d = 0; d < c.counts.size(); d++) {
            bool is_deep = c.counts[d] > 1200000;
            if (is_deep != deep) continue;
            ASSERT_EQ(set_position_from_fen(pos, c.fen.c_str()), 1) << c.fen;
            EXPECT_EQ(perft(pos, int32_t(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
            EXPECT_EQ(perft_count(pos, int32_t(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
            proto::RunResult r = proto::run_program({ORZA_PERFT_PATH, c.fen, std::to_string(d + 1)}, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "Nodes: " + std::to_string(c.counts[d]) + "\n") << c.fen << " depth " << d + 1;
        }
    }
}

using Perft = enginetest::EngineTest;
using PerftDeep = enginetest::EngineTest;

TEST_F(Perft, PublishedTablesUpToAMillionLeaves) { check_counts(false); }

TEST_F(PerftDeep, PublishedTablesBeyondAMillionLeaves) { check_counts(true); }

}  // namespace
