/*
 * Tests the score helpers used in grading: folding a line's score into centipawns for one side,
 * expected score from WDL, exact mate values, choosing an output's top line, reading the side to
 * move from a FEN, and rounding half-per-mille units. Each case builds its line with makeLine, and
 * the viewing colour is White throughout.
 */
#include <gtest/gtest.h>

#include "grading/scores.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::LineSpec;
using testing_grading::makeLine;
using testing_grading::wdl;

struct ScoreCase {
  const char* kind;
  std::int32_t score;
  chess::Color sideToMove;
  std::int64_t moverScore;  // mover white
};

TEST(MoverScore, MatesFoldIntoCentipawnsAndFlipForTheOtherSide) {
  // Mate in n folds to 100000 − 100·n for n from 1 to 99 (mate 3 gives 99700), larger n clamp to
  // 90100, and mate 0 gives −100000. Negative mates and Black to move mirror the sign. cp
  // INT32_MIN for Black expects +2147483648, so the flip is done in 64 bits.
  const ScoreCase cases[] = {
      {"cp", 35, chess::kWhite, 35},
      {"cp", 35, chess::kBlack, -35},
      {"mate", 1, chess::kWhite, 99900},
      {"mate", 3, chess::kWhite, 99700},
      {"mate", 99, chess::kWhite, 90100},
      {"mate", 150, chess::kWhite, 90100},
      {"mate", -2, chess::kWhite, -99800},
      {"mate", 0, chess::kWhite, -100000},
      {"mate", -500, chess::kWhite, -90100},
      {"mate", 3, chess::kBlack, -99700},
      {"mate", -3, chess::kBlack, 99700},
      {"cp", INT32_MIN, chess::kBlack, 2147483648LL},
      {"mate", INT32_MIN, chess::kWhite, -90100},
  };
  for (const ScoreCase& c : cases) {
    const AnalysisLine line = makeLine(LineSpec{{"e2e4"}, c.kind, c.score}, 1);
    EXPECT_EQ(moverScoreCp(line, c.sideToMove, chess::kWhite), c.moverScore) << c.kind << " " << c.score;
  }
}

TEST(ExpectedScore, WinPlusHalfTheDrawsForTheMover) {
  const AnalysisLine line = makeLine(LineSpec{{"e2e4"}, "cp", 40, wdl(600, 300, 100)}, 1);
  // 2·600 + 300 = 1500 half-per-mille units, an expected score of 0.75 for White and 0.25 for
  // Black. The result is empty without WDL or with a bound that is not exact.
  EXPECT_EQ(expectedScoreUnits(line, chess::kWhite, chess::kWhite), 1500);
  EXPECT_EQ(expectedScore(line, chess::kWhite, chess::kWhite), 0.75);
  EXPECT_EQ(expectedScore(line, chess::kWhite, chess::kBlack), 0.25);
  const AnalysisLine withoutWdl = makeLine(LineSpec{{"e2e4"}, "cp", 40}, 1);
  EXPECT_FALSE(expectedScore(withoutWdl, chess::kWhite, chess::kWhite));
  LineSpec bounded{{"e2e4"}, "cp", 40, wdl(600, 300, 100)};
  bounded.bound = "lower";
  EXPECT_FALSE(expectedScore(makeLine(bounded, 1), chess::kWhite, chess::kWhite));
}

TEST(MoverMateValue, OnlyForExactMates) {
  // Mate values flip with the viewpoint: mate 2 for White becomes −2 when Black is to move, and −4
  // becomes 4. Centipawn scores and bounded mates give none.
  EXPECT_EQ(moverMateValue(makeLine(LineSpec{{"e2e4"}, "mate", 2}, 1), chess::kWhite, chess::kWhite), 2);
  EXPECT_EQ(moverMateValue(makeLine(LineSpec{{"e2e4"}, "mate", 2}, 1), chess::kBlack, chess::kWhite), -2);
  EXPECT_EQ(moverMateValue(makeLine(LineSpec{{"e2e4"}, "mate", -4}, 1), chess::kBlack, chess::kWhite), 4);
  EXPECT_FALSE(moverMateValue(makeLine(LineSpec{{"e2e4"}, "cp", 2}, 1), chess::kWhite, chess::kWhite));
  LineSpec upper{{"e2e4"}, "mate", 2};
  upper.bound = "upper";
  EXPECT_FALSE(moverMateValue(makeLine(upper, 1), chess::kWhite, chess::kWhite));
}

TEST(TopLine, FirstMultiPvOneLeadingWithTheBestMove) {
  AnalysisOutput output;
  // No lines give nullptr. Otherwise the multipv-1 line is chosen, but only if it leads with
  // bestMove when one is set. Without a multipv-1 line the first line is taken, and an empty pv
  // gives nullptr.
  EXPECT_EQ(topLine(output), nullptr);
  output.lines = {makeLine(LineSpec{{"d2d4"}}, 2), makeLine(LineSpec{{"e2e4"}}, 1)};
  ASSERT_NE(topLine(output), nullptr);
  EXPECT_EQ(topLine(output)->pv.front(), "e2e4");
  output.bestMove = "e2e4";
  EXPECT_EQ(topLine(output), &output.lines[1]);
  output.bestMove = "d2d4";
  EXPECT_EQ(topLine(output), nullptr);
  output.lines = {makeLine(LineSpec{{"d2d4"}}, 2), makeLine(LineSpec{{"e2e4"}}, 3)};
  EXPECT_EQ(topLine(output), &output.lines[0]);
  output.lines[0].pv.clear();
  EXPECT_EQ(topLine(output), nullptr);
}

TEST(FenSideToMove, ReadsTheSecondField) {
  // The second field must be exactly "w" or "b"; a missing field, an empty field or "wb" gives
  // none.
  EXPECT_EQ(fenSideToMove("8/8/8/8/8/8/8/8 w - - 0 1"), chess::kWhite);
  EXPECT_EQ(fenSideToMove("8/8/8/8/8/8/8/8 b - - 0 1"), chess::kBlack);
  EXPECT_FALSE(fenSideToMove("8/8/8/8/8/8/8/8 x - - 0 1"));
  EXPECT_FALSE(fenSideToMove("8/8/8/8/8/8/8/8"));
  EXPECT_FALSE(fenSideToMove("8/8/8/8/8/8/8/8 "));
  EXPECT_FALSE(fenSideToMove("8/8/8/8/8/8/8/8 wb - - 0 1"));
}

TEST(RoundedPerMille, HalvesGoAwayFromZero) {
  // Units are halved, with halves rounded away from zero: 41 gives 20.5 and then 21, 3 gives 2,
  // and −3 gives −2.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {41, 21},
                                                         {-1, -1}, {-2, -1}, {-3, -2}, {-41, -21}};
  for (const auto& [units, perMille] : cases) EXPECT_EQ(roundedPerMille(units), perMille) << units;
}

}  // namespace
}  // namespace tarn
