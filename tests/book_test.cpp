// SPDX-License-Identifier: MIT
// Opening book: matching the game so far, the weighted draw, the limits, and the shipped book.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/display.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using rules::play_line;

const char* const THREE_LINES =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n"
    "e2e4 c7c5 g1f3 d7d6\n"
    "d2d4 d7d5 c2c4\n";

class Book : public enginetest::EngineTest {
  protected:
    // Starts again from the start-up state, writes book.txt into the working directory and opens
    // it (silently).
    void open_book(const std::string& text) {
        enginetest::reset_engine();
        write_file("book.txt", text);
        ASSERT_EQ(proto::capture_stdout([] { book_load(session.book); }), "");
        ASSERT_NE(session.book.stream, nullptr);
    }
};
using ShippedBook = enginetest::EngineTest;

// The book's answer as text ("-1" for none) after seeding the generator.
std::string pick(uint32_t seed) {
    session.book.random.seed(seed);
    int32_t m = book_pick_move(session.book, pos);
    return m == -1 ? "-1" : move_to_text(Move(m));
}

// The first draw after session.book.random.seed(s): state s * 214013 + 2531011, value bits 16-30.
//   seed 0: state 0x00269ec3, draw 0x26 = 38 (38 mod 3 = 2, mod 2 = 0, mod 4 = 2)
//   seed 1: state 0x0029e2c0, draw 0x29 = 41 (mod 2 = 1)
//   seed 2: state 0x002d26bd, draw 0x2d = 45 (45 mod 3 = 0)
//   seed 4: state 0x0033aeb7, draw 0x33 = 51 (mod 2 = 1, mod 4 = 3)
//   seed 6: state 0x003a36b1, draw 0x3a = 58 (58 mod 3 = 1)
uint32_t state_after_one_draw(uint32_t seed) { return seed * 214013u + 2531011u; }

TEST_F(Book, ThreeLineBook) {
    const struct {
        const char* moves;
        uint32_t seed;
        const char* expected;
    } cases[] = {
        // Initial position: e2e4 twice, d2d4 once, total 3; r 0 and 1 give e2e4, 2 gives d2d4.
        {"", 2, "e2e4"},
        {"", 6, "e2e4"},
        {"", 0, "d2d4"},
        // After e2e4 the prefix is "e2e4 ": e7e5 and c7c5 once each.
        {"e2e4", 0, "e7e5"},
        {"e2e4", 1, "c7c5"},
        // The third line has no move after c2c4: nothing fits.
        {"d2d4 d7d5 c2c4", 0, "-1"},
        {"e2e4 e7e6", 0, "-1"},
        // Deeper into the first line.
        {"e2e4 e7e5 g1f3 b8c6 f1b5", 0, "a7a6"},
    };
    for (const auto& c : cases) {
        open_book(THREE_LINES);
        ASSERT_TRUE(play_line(c.moves)) << c.moves;
        EXPECT_EQ(pick(c.seed), c.expected) << "after '" << c.moves << "' seed " << c.seed;
        // One draw when a candidate was found, none otherwise.
        uint32_t state = std::string(c.expected) == "-1" ? c.seed : state_after_one_draw(c.seed);
        EXPECT_EQ(session.book.random.state, state) << c.moves;
        EXPECT_EQ(pos.search_ply, 0);
        book_unload(session.book);
    }
}

TEST_F(Book, LineEndsRightAfterTheLastMove) {
    // A blank after c2c4: the prefix fits, but the text after it is no move.
    open_book("d2d4 d7d5 c2c4 \n");
    ASSERT_TRUE(play_line("d2d4 d7d5 c2c4"));
    EXPECT_EQ(pick(0), "-1");
    book_unload(session.book);
    // "e2e4" and its line end: it fits the empty prefix only.
    open_book("e2e4\n");
    EXPECT_EQ(pick(1), "e2e4");
    ASSERT_TRUE(play_line("e2e4"));
    EXPECT_EQ(pick(1), "-1");
}

TEST_F(Book, WordsThatAreNoMoveAddNothing) {
    // Total 2 (e7e5, c7c5). Were the two bad lines counted, the total would be 4 and draws 51
    // and 38 (r = 3 and 2) would run past the candidates.
    const char* book = "e2e4 e7e5\ne2e4 e9e4\ne2e4 xxxx\ne2e4 c7c5\n";
    const struct {
        uint32_t seed;
        const char* expected;
    } cases[] = {{4, "c7c5"}, {0, "e7e5"}};
    for (const auto& c : cases) {
        open_book(book);
        ASSERT_TRUE(play_line("e2e4"));
        EXPECT_EQ(pick(c.seed), c.expected) << "seed " << c.seed;
        book_unload(session.book);
    }
}

// g1f3 g8f6 f3g1 f6g8, over and over: legal to any length.
std::string knight_cycle(int32_t moves) {
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line;
    for (int32_t k = 0; k < moves; k++) line += std::string(k ? " " : "") + cycle[k % 4];
    return line;
}

TEST_F(Book, ConsultedUpToTwentyFivePlies) {
    open_book(knight_cycle(32) + "\n");
    // 25 plies: the line's 26th move, g8f6 (the cycle's second move: 25 mod 4 = 1).
    ASSERT_TRUE(play_line(knight_cycle(25).c_str()));
    EXPECT_EQ(pick(0), "g8f6");
    EXPECT_EQ(std::ftell(session.book.stream), long(knight_cycle(32).size() + 1));  // read to the end
    // 26 plies: -1 without touching the file (its read position stays where it was put).
    ASSERT_TRUE(play_line("g8f6"));
    ASSERT_EQ(pos.game_ply, 26);
    std::fseek(session.book.stream, 3, SEEK_SET);
    EXPECT_EQ(pick(0), "-1");
    EXPECT_EQ(std::ftell(session.book.stream), 3);
    EXPECT_EQ(session.book.random.state, 0u);
}

TEST_F(Book, LongLineIsReadWhole) {
    // 51 moves of 4 letters and a blank fill characters 0-254; "d2d4 d7d5" begins at character
    // 255. Read in 255-character pieces, "d2d4 d7d5" would be a line of its own and offer d2d4
    // in the initial position (total 2, draw 41 would pick it).
    std::string line = knight_cycle(51) + " d2d4 d7d5";
    ASSERT_EQ(line.substr(255, 4), "d2d4");
    open_book(line + "\n");
    EXPECT_EQ(pick(1), "g1f3");
    EXPECT_EQ(pick(0), "g1f3");
    // The same line serves deeper into it.
    ASSERT_TRUE(play_line(knight_cycle(4).c_str()));
    EXPECT_EQ(pick(1), "g1f3");
}

TEST_F(Book, MoreThanFiftyDistinctCandidates) {
    const char* prefix = "e2e3 a7a6 d1g4 h7h6 b1c3 a6a5 f1d3 h6h5 c3d5 b7b6 d3b5 g7g6 b2b3 a8a7 c1b2 h8h7";
    ASSERT_TRUE(play_line(prefix));
    std::vector<std::string> moves;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        if (make_move(pos, pos.move_stack[i].move)) {
            unmake_move(pos);
            moves.push_back(move_to_text(pos.move_stack[i].move));
        }
    }
    ASSERT_EQ(moves.size(), 64u);
    std::string book;
    for (const std::string& m : moves) book += std::string(prefix) + " " + m + "\n";
    // 64 candidates of one line each; draw 306 gives r = 50 (the 51st), 319 gives r = 63.
    const struct {
        uint32_t seed;
        size_t index;
    } cases[] = {{82, 50}, {86, 63}};
    for (const auto& c : cases) {
        open_book(book);
        ASSERT_TRUE(play_line(prefix));
        EXPECT_EQ(pick(c.seed), moves[c.index]) << "seed " << c.seed;
        book_unload(session.book);
    }
}

TEST_F(Book, LineBeginsWith) {
    EXPECT_TRUE(line_begins_with("", "e2e4 e7e5"));
    EXPECT_TRUE(line_begins_with("", ""));
    EXPECT_FALSE(line_begins_with("e2e4 ", ""));
    EXPECT_FALSE(line_begins_with("e2e4 ", "e2e4"));
    EXPECT_TRUE(line_begins_with("e2e4 ", "e2e4 e7e5"));
    EXPECT_FALSE(line_begins_with("e2e4 e7e5 ", "e2e4 e7e6 g1f3"));
}

// The finaliser of MurmurHash3, in unsigned 32-bit arithmetic. For 1:
//   x ^= x >> 16   -> 0x00000001
//   x *= 85ebca6b  -> 0x85ebca6b
//   x ^= x >> 13   -> 0x85ebca6b ^ 0x00042f5e = 0x85efe535
//   x *= c2b2ae35  -> 0x514e79f9  (low 32 bits of the product)
//   x ^= x >> 16   -> 0x514e79f9 ^ 0x0000514e = 0x514e28b7
TEST_F(Book, MixSeed) {
    const struct {
        uint32_t in, out;
    } cases[] = {{0, 0}, {1, 0x514e28b7u}, {2, 0x30f4c306u}, {0x12345678u, 0xe37cd1bcu}};
    for (const auto& c : cases) EXPECT_EQ(mix_seed(c.in), c.out) << c.in;
}

// True when the generator holds the mixed value of a second from before to after (however
// long the load took).
bool seeded_within(uint32_t before, uint32_t after) {
    for (uint32_t t = before; t <= after; t++)
        if (session.book.random.state == mix_seed(t)) return true;
    return false;
}

// book_load seeds the generator with the mixed calendar time, with or without a file.
TEST_F(Book, LoadSeedsWithTheMixedTime) {
    uint32_t before = uint32_t(std::time(nullptr));
    std::string out = proto::capture_stdout([] { book_load(session.book); });
    uint32_t after = uint32_t(std::time(nullptr));
    EXPECT_EQ(out, "Opening book missing.\n");
    EXPECT_EQ(session.book.stream, nullptr);
    EXPECT_TRUE(seeded_within(before, after)) << session.book.random.state << " after " << before << " to " << after;
    EXPECT_EQ(book_pick_move(session.book, pos), -1);

    write_file("book.txt", THREE_LINES);
    before = uint32_t(std::time(nullptr));
    book_load(session.book);
    after = uint32_t(std::time(nullptr));
    EXPECT_NE(session.book.stream, nullptr);
    EXPECT_TRUE(seeded_within(before, after)) << session.book.random.state << " after " << before << " to " << after;
}

// A book answer prints nothing and leaves the last search's figures alone.
TEST_F(Book, AnswerInRunSearchIsSilent) {
    write_file("book.txt", THREE_LINES);
    proto::console_search(2);
    int32_t nodes = searcher.node_count, start = searcher.start_ms;
    ASSERT_EQ(proto::capture_stdout([] { book_load(session.book); }), "");
    ASSERT_TRUE(play_line("e2e4 c7c5"));
    session.book.random.seed(0);
    SearchResult result;
    EXPECT_EQ(proto::capture_stdout(
                  [&] { result = run_search(searcher, pos, &session.book, SearchLimits{}, &console_report); }),
              "");
    EXPECT_TRUE(result.from_book);
    EXPECT_EQ(std::string(move_to_text(result.move)), "g1f3");
    EXPECT_EQ(result.nodes, 0);
    EXPECT_EQ(searcher.node_count, nodes);
    EXPECT_EQ(searcher.start_ms, start);
}

// A game set up from another position takes the book by position: the move after the first
// prefix of each line (up to 25 plies) that reaches it, one count a line, transpositions
// included; the en-passant target counts only where a pawn can take; the board, the game record,
// the root list and the derived state of the moves played stay as they were (a take-back after
// the probe finds each position's bitboards and key).
TEST_F(Book, ByPositionForSetUpGames) {
    open_book(
        "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n"
        "g1f3 b8c6 e2e4 e7e5 f1c4\n"
        "d2d4 e7e6 d4d5 c7c5 e2e4\n" +
        knight_cycle(24) + " a2a3 a7a6 h2h3\n");
    auto pick_by_position = [](uint32_t seed) -> std::string {
        session.book.random.seed(seed);
        const int32_t m = book_pick_move_by_position(session.book, pos);
        return m == -1 ? "-1" : move_to_text(Move(m));
    };
    const struct {
        const char* fen;
        const char* moves;        // played after the set-up
        const char* seed0_seed1;  // the answers after session.book.random.seed(0) and (1)
    } cases[] = {
        // Both lines reach it at ply 4: two candidates, one count each (38 and 41 mod 2).
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "", "f1b5 f1c4"},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "g1f3 b8c6", "f1b5 f1c4"},
        // Castling rights are part of the position.
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w Kkq - 2 3", "", "-1 -1"},
        // The en-passant target where d5 can take on c6, and not written: another position; where
        // no pawn can take, written or not, the same.
        {"rnbqkbnr/pp1p1ppp/4p3/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3", "", "e2e4 e2e4"},
        {"rnbqkbnr/pp1p1ppp/4p3/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 3", "", "-1 -1"},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "", "g1f3 g1f3"},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "", "g1f3 g1f3"},
        // After 24 plies of knight moves, a2a3 is ply 25 (a7a6 follows) and a7a6 ply 26.
        {"rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR b KQkq - 0 1", "", "a7a6 a7a6"},
        {"rnbqkbnr/1ppppppp/p7/8/8/P7/1PPPPPPP/RNBQKBNR w KQkq - 0 2", "", "-1 -1"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rules::setup(c.fen)) << c.fen;
        ASSERT_TRUE(play_line(c.moves)) << c.moves;
        const rules::Snapshot before = rules::snapshot();
        const std::vector<std::string> root = rules::root_list();
        const uint32_t key = pos.board_key;
        EXPECT_EQ(pick_by_position(0) + " " + pick_by_position(1), c.seed0_seed1) << c.fen << " " << c.moves;
        EXPECT_EQ(rules::differences(before, rules::snapshot()), "") << c.fen;
        EXPECT_EQ(rules::root_list(), root) << c.fen;
        EXPECT_EQ(pos.board_key, key) << c.fen;
        auto derived = [] {
            return std::vector<uint64_t>{pos.color_bits[WHITE],    pos.color_bits[BLACK],    pos.piece_bits[P_PAWN],
                                         pos.piece_bits[P_KNIGHT], pos.piece_bits[P_BISHOP], pos.piece_bits[P_ROOK],
                                         pos.piece_bits[P_QUEEN],  pos.piece_bits[P_KING],   pos.board_key};
        };
        while (pos.game_ply > 0) {
            unmake_move(pos);
            const std::vector<uint64_t> taken_back = derived();
            sync_board_state(pos);
            EXPECT_EQ(taken_back, derived()) << c.fen << " " << c.moves << " ply " << pos.game_ply;
        }
    }
}

// Every line of the shipped book is a legal game from the initial position, each move written
// exactly as the engine writes it (so that the lines fit the game text it builds).
TEST_F(ShippedBook, EveryLineIsLegalAndInEngineNotation) {
    std::ifstream in(std::string(ORZA_SOURCE_DIR) + "/book.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string line;
    int32_t lines = 0;
    while (std::getline(in, line)) {
        lines++;
        ASSERT_TRUE(line.empty() || line.back() != '\r') << "line " << lines;
        new_game();
        std::istringstream words(line);
        std::string word;
        int32_t ply = 0;
        while (words >> word) {
            int32_t index = text_to_move(pos, word.c_str());
            ASSERT_NE(index, -1) << "line " << lines << " ply " << ply << ": " << word;
            Move m = pos.move_stack[index].move;
            ASSERT_EQ(std::string(move_to_text(m)), word) << "line " << lines << " ply " << ply;
            ASSERT_TRUE(make_move(pos, m)) << "line " << lines << " ply " << ply << ": " << word;
            pos.search_ply = 0;
            generate_moves(pos);
            ply++;
        }
        // One blank between moves, none at the ends.
        std::string rebuilt;
        for (int32_t k = 0; k < pos.game_ply; k++)
            rebuilt += std::string(k ? " " : "") + move_to_text(pos.game_record[k].move);
        ASSERT_EQ(rebuilt, line) << "line " << lines;
    }
    EXPECT_GT(lines, 0);
}

}  // namespace
