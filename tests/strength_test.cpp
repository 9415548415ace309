// Playing levels: the level for a rating, the erring choice, and the levels as UCI plays them
// (a free queen taken, a new game's choices, the same answers under the same seed, legal moves
// in time).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "position/board.h"
#include "search/strength.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"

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
    for (uint32_t seed = 0; seed < 2000; seed++) chosen[pick_erring_line(scores, 5, 3000, seed)]++;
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
        const std::string out =
            proto::run_loop(uci_loop, "ucinewgame\n" + level_options(elo) + "position startpos" +
                                          (played.empty() ? "" : " moves" + played) + "\n" + go + "\n");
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
    for (int32_t elo : {800, 1155}) {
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
