// SPDX-License-Identifier: MIT
// Console sessions too long for a fixture file: the whole output is built here from the rules
// and compared with the engine's, line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "position/board.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"

namespace {

using ConsoleSession = enginetest::EngineTest;

// Knights out and back (g1f3 g8f6 f3g1 f6g8) until the game record is full. Only four positions
// occur, and the halfmove clock counts every move, so after move k: the repetition line when
// the position stands for the fourth time (k = 12 to 15, then the count only grows), otherwise
// the fifty-move line from k = 100 on. The record keeps its last slot for the game-end probe,
// so the move that would make game_ply reach GAME_RECORD_CAPACITY is refused; after an undo the
// same move is accepted again.
TEST_F(ConsoleSession, KnightShuffleUntilTheGameRecordIsFull) {
    const char* cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const int32_t last = orza::GAME_RECORD_CAPACITY - 1;  // moves that fit

    std::string in, expected;
    auto line_after = [](int32_t k) -> std::string {
        if (k >= 12 && k <= 15) return "1/2-1/2 {Draw by repetition}\n";
        if (k >= 100) return "1/2-1/2 {Draw by fifty move rule}\n";
        return "";
    };
    for (int32_t k = 1; k <= last; k++) {
        in += cycle[(k - 1) % 4];
        in += k % 16 == 0 ? "\n" : " ";
        expected += "orza> " + line_after(k);
    }
    const char* refused = cycle[last % 4];           // would be move 12000
    const char* taken_back = cycle[(last - 1) % 4];  // move 11999
    in += std::string("\n") + refused + "\nd\nundo\n" + taken_back + "\n" + refused + "\nbye\n";
    expected += "orza> Game record full.\n";
    // After move 11999 (= 3 mod 4) the white knight is home and the black one on f6.
    expected +=
        "orza> \n"
        "8  r n b q k b . r\n"
        "7  p p p p p p p p\n"
        "6  . . . . . n . .\n"
        "5  . . . . . . . .\n"
        "4  . . . . . . . .\n"
        "3  . . . . . . . .\n"
        "2  P P P P P P P P\n"
        "1  R N B Q K B N R\n"
        "\n"
        "   a b c d e f g h\n"
        "\n";
    expected += "orza> ";                     // undo: nothing printed
    expected += "orza> " + line_after(last);  // the same move again
    expected += "orza> Game record full.\n";
    expected += "orza> Share and enjoy!\n";

    proto::RunResult r = proto::run_engine(in);
    EXPECT_EQ(r.status, 0);
    // The start-up lines, with no book in the test's directory.
    const std::string banner = "\nBrinsett's Dravonel (ORZA)\nversion 1.81b (bugfix), 16/12/06\n";
    EXPECT_EQ(r.out.compare(0, banner.size(), banner), 0);
    expected = "Opening book missing.\n" + expected;
    std::vector<std::string> want = proto::split_lines(expected), got = proto::split_lines(proto::after_banner(r.out));
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size() && i < got.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "output line " << i + 1 << " after the start-up lines";
}

}  // namespace
