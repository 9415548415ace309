// Perft counts against the published tables: the engine's own generator (perft), the counting
// generator (perft_count) and orza-perft, the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "position/board.h"
#include "position/fen.h"
#include "position/perft.h"
#include "position/perft_count.h"
#include "support/engine_test.h"
#include "support/program.h"

namespace {

using namespace orza;

struct PerftCase {
    const char* fen;
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

const PerftCase perft_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609, 119060324}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603, 193690690}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
};

// Runs the counts of each table up to (or, for deep, from just above) about a million leaves.
void check_counts(bool deep) {
    for (const PerftCase& c : perft_cases) {
        for (size_t d = 0; d < c.counts.size(); d++) {
            bool is_deep = c.counts[d] > 1200000;
            if (is_deep != deep) continue;
            ASSERT_EQ(set_position_from_fen(c.fen), 1) << c.fen;
            EXPECT_EQ(perft(int32_t(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
            EXPECT_EQ(perft_count(int32_t(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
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
