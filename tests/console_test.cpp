// Console sessions too long for a fixture file: the whole output is built here from the rules
// and compared with the engine's, line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "position/board.h"
#include "support/rules_helpers.h"

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What follows the start-up lines, or the whole text when they are not there.
std::string after_start_up(const std::string& out) {
    const std::string banner = "\nBrinsett's Dravonel (ORZA)\nversion 1.81b (bugfix), 16/12/06\n";
    const std::string book = "\n\"help\" displays a list of commands.\n\nOpening book missing.\n";
    EXPECT_EQ(out.compare(0, banner.size(), banner), 0);
    size_t at = out.find(book);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? out : out.substr(at + book.size());
}

// Knights out and back (g1f3 g8f6 f3g1 f6g8) until the game record is full. Only four positions
// occur, and the halfmove clock counts every move, so after move k: the repetition line when
// the position stands for the fourth time (k = 12 to 15, then the count only grows), otherwise
// the fifty-move line from k = 100 on. The record keeps its last slot for the game-end probe,
// so the move that would make game_ply reach GAME_RECORD_CAPACITY is refused; after an undo the
// same move is accepted again.
TEST(ConsoleSession, KnightShuffleUntilTheGameRecordIsFull) {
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
    const char* refused = cycle[last % 4];       // would be move 12000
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
    expected += "orza> ";                              // undo: nothing printed
    expected += "orza> " + line_after(last);           // the same move again
    expected += "orza> Game record full.\n";
    expected += "orza> Share and enjoy!\n";

    rules::RunResult r = rules::run_program(std::string("'") + ORZA_ENGINE_PATH + "'", in);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> want = split_lines(expected), got = split_lines(after_start_up(r.out));
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size() && i < got.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "output line " << i + 1 << " after the start-up lines";
}

}  // namespace
