// SPDX-License-Identifier: MIT
// Playing levels: the level for a rating, the erring choice, and the levels as UCI plays them
// (a free queen taken, a mate in one, no stalemate far ahead, a bare king mated, no shuffling,
// the move whatever the MultiPV, a new game's choices, the same answers under the same seed,
// legal moves in time).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "position/attacks.h"
#include "position/board.h"
#include "search/strength.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::reset_engine;

using Strength = enginetest::EngineTest;
using StrengthTiming = enginetest::EngineTest;

std::string level_options(int32_t elo) {
    return "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " + std::to_string(elo) + "\n";
}

std::string bestmove_of(const std::string& out) {
    size_t at = out.rfind("bestmove ");
    if (at == std::string::npos) return "";
    size_t end = out.find_first_of(" \n", at + 9);
    return out.substr(at + 9, end - at - 9);
}

TEST_F(Strength, EachRatingPlaysTheNearestLevel) {
    for (size_t i = 0; i < STRENGTH_LEVEL_COUNT; i++) {
        const StrengthLevel& level = strength_levels[i];
        EXPECT_EQ(&strength_for_elo(level.elo), &level);
        if (i > 0) {
            EXPECT_LT(strength_levels[i - 1].elo, level.elo) << "weakest first";
            const int32_t middle = (strength_levels[i - 1].elo + level.elo) / 2;
            EXPECT_EQ(&strength_for_elo(middle), &strength_levels[i - 1]) << "a tie goes to the weaker";
            EXPECT_EQ(&strength_for_elo(middle + 1), &level);
        }
    }
    EXPECT_EQ(&strength_for_elo(INT32_MIN), &strength_levels[0]);
    EXPECT_EQ(&strength_for_elo(INT32_MAX), &strength_levels[STRENGTH_LEVEL_COUNT - 1]);
}

TEST_F(Strength, TheErringChoiceNeverPrefersALineWorseByMoreThanTheError) {
    const int32_t scores[] = {120, 80, 30, -200, -500};
    for (uint32_t seed = 0; seed < 2000; seed++) {
        EXPECT_EQ(pick_erring_line(scores, 5, 0, seed), 0);
        const int32_t k = pick_erring_line(scores, 5, 100, seed);
        EXPECT_LE(k, 2) << seed;
        EXPECT_EQ(k, pick_erring_line(scores, 5, 100, seed)) << "the same seed, the same choice";
    }
    // With an error far beyond the spread every line is sometimes chosen.
    std::vector<int32_t> chosen(5, 0);
    for (uint32_t seed = 0; seed < 2000; seed++) chosen[size_t(pick_erring_line(scores, 5, 3000, seed))]++;
    for (int32_t c : chosen) EXPECT_GT(c, 0);
}

TEST_F(Strength, OptionsAreOfferedAndOffChangesNothing) {
    const std::string plain = proto::run_loop(uci_loop, "uci\nposition startpos moves e2e4\ngo depth 4\n");
    EXPECT_NE(plain.find("option name UCI_LimitStrength type check default false\n"), std::string::npos) << plain;
    const std::string range = "option name UCI_Elo type spin default " + std::to_string(STRENGTH_ELO_DEFAULT) +
                              " min " + std::to_string(STRENGTH_ELO_MIN) + " max " + std::to_string(STRENGTH_ELO_MAX);
    EXPECT_NE(plain.find(range + "\n"), std::string::npos) << plain;
    reset_engine();
    const std::string off = proto::run_loop(
        uci_loop, "uci\n" + level_options(STRENGTH_ELO_MIN) +
                      "setoption name UCI_LimitStrength value false\nposition startpos moves e2e4\ngo depth 4\n");
    EXPECT_EQ(proto::mask_uci_times(off), proto::mask_uci_times(plain));
}

// A queen left hanging is taken at every level: the capture outscores every other move by more
// than any level's error.
TEST_F(Strength, EveryLevelTakesAHangingQueen) {
    const struct {
        const char* fen;
        const char* capture;
    } cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f3h4"},
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5"},
        {"r3k3/8/8/8/Q7/8/8/4K3 b - - 0 1", "a8a4"},
        {"rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2Q5/PPPP1PPP/RNB1KBNR b KQkq - 0 3", "b4c3"},
    };
    for (const StrengthLevel& level : strength_levels) {
        for (const auto& c : cases) {
            reset_engine();
            const std::string out = proto::run_loop(
                uci_loop, level_options(level.elo) + "position fen " + c.fen + "\ngo wtime 60000 btime 60000\n");
            EXPECT_EQ(bestmove_of(out), c.capture) << "level " << level.elo << ", " << c.fen << "\n" << out;
        }
    }
}

// The moves of a short game between two levels, each answer found by a fresh loop from the
// game's moves as a GUI sends them; empty text where an answer was missing or refused.
std::vector<std::string> play_levels(int32_t white, int32_t black, int32_t plies, const std::string& go,
                                     std::vector<int64_t>* answer_ms = nullptr) {
    std::vector<std::string> moves;
    std::string played;
    for (int32_t ply = 0; ply < plies; ply++) {
        reset_engine();
        const int32_t elo = ply % 2 == 0 ? white : black;
        const int64_t start = proto::now_ms();
        std::string input = "ucinewgame\n" + level_options(elo) + "position startpos";
        if (!played.empty()) input.append(" moves").append(played);
        input.append("\n").append(go).append("\n");
        const std::string out = proto::run_loop(uci_loop, input);
        if (answer_ms) answer_ms->push_back(proto::now_ms() - start);
        const std::string move = bestmove_of(out);
        if (out.find("info string Illegal") != std::string::npos || move.empty()) {
            moves.push_back("");
            break;
        }
        if (move == "0000") break;  // the game has ended
        moves.push_back(move);
        played += " " + move;
    }
    return moves;
}

// The answer of a fresh loop at a level for a position line ("startpos ..." or "fen ..."), with
// the GUI's MultiPV.
std::string level_answer(int32_t elo, const std::string& position, int32_t multipv = 1,
                         const std::string& go = "go wtime 6000 btime 6000") {
    reset_engine();
    return proto::run_loop(uci_loop, "ucinewgame\n" + level_options(elo) + "setoption name MultiPV value " +
                                         std::to_string(multipv) + "\nposition " + position + "\n" + go + "\n");
}

// Every level mates in one rather than take a queen, and far ahead does not stalemate: the
// capture of the knight with the bishop leaves Black's king without a move.
TEST_F(Strength, EveryLevelMatesInOneAndDoesNotStalemate) {
    const struct {
        const char* fen;
        const char* move;   // the move every level plays, or ...
        const char* never;  // ... the move none plays
    } cases[] = {
        {"6k1/5ppp/8/8/8/1q6/5PPP/3BR1K1 w - - 0 1", "e1e8", nullptr},
        {"3r2k1/5ppp/8/2b5/8/Q7/5PPP/6K1 b - - 0 1", "d8d1", nullptr},
        {"k7/2K5/2N5/4B3/8/8/7n/8 w - - 0 1", nullptr, "e5h2"},
    };
    for (const StrengthLevel& level : strength_levels) {
        for (const auto& c : cases) {
            const std::string out = level_answer(level.elo, std::string("fen ") + c.fen);
            const std::string move = bestmove_of(out);
            EXPECT_TRUE(c.move ? move == c.move : move != c.never) << "level " << level.elo << ", " << c.fen << "\n"
                                                                   << out;
            EXPECT_FALSE(move.empty() || move == "0000") << out;
        }
    }
}

// A game from a won ending: the level against ORZA at full strength defending, until the game
// ends; the plies played and whether the defender was mated (false: stalemate or no end within
// the fifty-move rule).
bool level_mates(int32_t elo, const std::string& fen, int32_t* plies) {
    std::string moves;
    for (*plies = 0; *plies < 100; ++*plies) {
        const bool level_to_move = *plies % 2 == 0;
        const std::string position = "fen " + fen + (moves.empty() ? "" : " moves" + moves);
        const std::string out =
            level_to_move ? level_answer(elo, position)
                          : (reset_engine(), proto::run_loop(uci_loop, "position " + position + "\ngo depth 4\n"));
        const std::string move = bestmove_of(out);
        if (move == "0000") return !level_to_move && king_in_check(pos, pos.side_to_move);
        if (move.empty()) return false;
        moves += " " + move;
    }
    return false;
}

// Every level mates a bare king with a queen, a rook or more within the fifty-move rule.
TEST_F(Strength, EveryLevelMatesABareKing) {
    const char* endings[] = {
        "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
        "8/8/8/8/4K3/8/1q6/6k1 b - - 0 1",
        "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
        "8/8/3k4/8/8/8/Q7/QQ2K2R w K - 0 1",
    };
    for (const StrengthLevel& level : strength_levels) {
        for (const char* fen : endings) {
            int32_t plies = 0;
            EXPECT_TRUE(level_mates(level.elo, fen, &plies)) << "level " << level.elo << ", " << fen;
        }
    }
}

// The level at 930 no longer shuffles: where it went straight back and forth (Nf5-e3-f5 against
// ...Rc8-a8-c8), it plays another move, as Black too.
TEST_F(Strength, ALevelDoesNotMoveStraightBack) {
    const std::string game =
        "fen r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1 moves e1g1 g8f6 b1c3 e8g8 d2d3 "
        "d7d6 c1e3 c8g4 e3c5 d6c5 c4d5 f6d5 c3d5 g4f3 g2f3 c6d4 c2c3 d8g5 g1h1 d4e6 f1g1 g5d8 a1c1 c7c6 d5e3 a8c8 "
        "e3f5";
    const struct {
        const char* moves;
        const char* back;
    } cases[] = {{" c8a8", "f5e3"}, {" c8a8 f5e3 a8c8 e3f5", "c8a8"}};
    for (const auto& c : cases) {
        const std::string out = level_answer(930, game + c.moves);
        EXPECT_NE(bestmove_of(out), c.back) << out;
        EXPECT_FALSE(bestmove_of(out).empty()) << out;
    }
}

// A level that chooses among lines searches its own, whatever the GUI's MultiPV: the same move
// with MultiPV 1, 3 and 256, and only the lines asked for shown (with MultiPV 1 no line number,
// one line an iteration).
TEST_F(Strength, ALevelsMoveDoesNotDependOnMultiPV) {
    const std::string positions[] = {
        "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4",
        "fen r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1",
        "fen 4k3/8/8/3p4/4P3/8/8/3QK3 w - - 0 1",
        "fen rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 3",
    };
    for (const StrengthLevel& level : strength_levels) {
        if (level.lines < 2) continue;
        for (const std::string& position : positions) {
            const std::string one = level_answer(level.elo, position, 1);
            EXPECT_EQ(one.find(" multipv "), std::string::npos) << one;
            int32_t infos = 0;
            for (const std::string& line : proto::split_lines(one)) infos += line.rfind("info depth ", 0) == 0;
            EXPECT_EQ(infos, level.depth) << one;
            for (int32_t multipv : {3, 256}) {
                const std::string out = level_answer(level.elo, position, multipv);
                EXPECT_EQ(bestmove_of(out), bestmove_of(one)) << level.elo << " MultiPV " << multipv << "\n" << out;
                const bool beyond = out.find(" multipv " + std::to_string(multipv + 1) + " ") != std::string::npos;
                EXPECT_FALSE(beyond) << out;
                EXPECT_NE(out.find(" multipv " + std::to_string(multipv == 3 ? 3 : 20) + " "), std::string::npos)
                    << out;
            }
        }
    }
}

// "ucinewgame" starts a game with choices of its own: in one session, the same opening played
// twice at a level that errs gives two games, and a new session replays the first.
TEST_F(Strength, EachNewGameChoosesAfresh) {
    auto send = [](const std::string& line) { return proto::capture_stdout([&] { uci_handle_line(line); }); };
    auto game = [&]() {
        send("ucinewgame");
        std::string moves;
        for (int32_t ply = 0; ply < 12; ply++) {
            send("position startpos" + (moves.empty() ? "" : " moves" + moves));
            moves += " " + bestmove_of(send("go wtime 60000 btime 60000"));
        }
        return moves;
    };
    for (int32_t elo : {800, 1200}) {
        reset_engine();
        uci_begin();
        send("setoption name UCI_LimitStrength value true");
        send("setoption name UCI_Elo value " + std::to_string(elo));
        const std::string first = game(), second = game();
        EXPECT_NE(first, second) << elo;
        reset_engine();
        uci_begin();
        send("setoption name UCI_LimitStrength value true");
        send("setoption name UCI_Elo value " + std::to_string(elo));
        EXPECT_EQ(game(), first) << elo;
    }
}

TEST_F(Strength, ALevelsGamesReplayMoveForMove) {
    for (size_t i = 0; i + 1 < STRENGTH_LEVEL_COUNT; i += 2) {
        const int32_t a = strength_levels[i].elo, b = strength_levels[i + 1].elo;
        const std::vector<std::string> first = play_levels(a, b, 24, "go nodes 200000");
        EXPECT_EQ(play_levels(a, b, 24, "go nodes 200000"), first) << a << " against " << b;
        for (const std::string& m : first) EXPECT_FALSE(m.empty()) << a << " against " << b;
    }
}

// Legal moves within the clock at every level, over games at a fast clock (a second each).
TEST_F(StrengthTiming, EveryLevelAnswersLegallyWithinItsBudget) {
    for (const StrengthLevel& level : strength_levels) {
        std::vector<int64_t> answer_ms;
        const std::vector<std::string> moves =
            play_levels(level.elo, level.elo, 40, "go wtime 1000 btime 1000", &answer_ms);
        for (const std::string& m : moves) EXPECT_FALSE(m.empty()) << "level " << level.elo;
        for (int64_t ms : answer_ms) EXPECT_LT(ms, 33 + 60) << "level " << level.elo;  // the budget, 1000 / 30
    }
}

}  // namespace
