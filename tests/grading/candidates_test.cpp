#include <gtest/gtest.h>

#include "chess/fen.h"
#include "grading/candidates.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::describe;
using testing_grading::lc0Search;
using testing_grading::LineSpec;
using testing_grading::makeLine;
using testing_grading::Search;
using testing_grading::stockfishSearch;
using testing_grading::wdl;

// kRook matches the completeness tests; the others set up a knight taken by a pawn, a knight fork
// of king and a8 rook, and a back-rank mate with a1a8.
constexpr const char* kRook = "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1";
constexpr const char* kKnightSacrifice = "4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1";
constexpr const char* kFork = "r3k3/8/8/3N4/8/8/8/7K w - - 0 1";
constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// The top PV plays a1a7; the alternative opens with e2e4, so candidates built on it take a
// different first move.
const std::vector<std::string> kRookBest = {"a1a7", "e8f8", "a7a8"};
const std::vector<std::string> kRookOther = {"e2e4", "e8d7"};

// Row for the verdict table. verdict is the expected describe() string, bookMoves lists moves
// graded as book, and allowMiss lets the grader report a miss instead of a blunder.
struct CandidateCase {
  const char* name;
  const char* fen;
  LineSpec top;
  LineSpec candidate;
  std::vector<std::string> bookMoves;
  bool onlyGoodMove;
  bool allowMiss;
  const char* verdict;
};

void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class CandidateVerdicts : public testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateVerdicts, AgainstTheTopLine) {
  const CandidateCase& c = GetParam();
  const Search search = stockfishSearch(c.fen, {c.top, c.candidate});
  CandidateContext context;
  context.top = &search.output.lines[0];
  context.before = chess::parseFen(c.fen);
  context.mover = context.before.sideToMove;
  context.bookMoves = c.bookMoves;
  context.onlyGoodMove = c.onlyGoodMove;
  // The reference move is the first move of the top PV.
  context.referenceMove = c.top.pv.front();
  const AnalysisLine& candidate = search.output.lines[1];
  // The loss is computed first and passed in, so the table checks candidateLoss and the labelling
  // of that loss together.
  const std::int64_t loss = candidateLoss(*context.top, candidate, search.output, context.mover);
  EXPECT_EQ(describe(gradeCandidateLine(context, candidate, loss, c.allowMiss)), c.verdict);
}

// best() reuses the top PV, so its candidate shares the first move and grades as best; other()
// uses the e2e4 line, so the loss decides.
LineSpec best(std::string kind, std::int32_t score, std::optional<Wdl> w = std::nullopt) {
  return LineSpec{kRookBest, std::move(kind), score, w};
}
LineSpec other(std::string kind, std::int32_t score) { return LineSpec{kRookOther, std::move(kind), score}; }

// Boundaries read off these rows: a loss of 20 is excellent, 21 good, 80 inaccuracy, 150 mistake
// and 250 blunder, and beating the top line loses 0. Book moves stay book despite a loss. A
// same-move candidate with another score kind or opposite mates gives none, as do mates only the
// candidate sees and escapes from a mate the top line sees.
INSTANTIATE_TEST_SUITE_P(
    Table, CandidateVerdicts,
    testing::Values(
        CandidateCase{"TheTopMoveIsBest", kRook, best("cp", 300), best("cp", 290), {}, false, true, "best 0"},
        CandidateCase{"TheTopMoveFromTheBook", kRook, best("cp", 300), best("cp", 300), {"a1a7"}, false, true,
                      "book"},
        CandidateCase{"TheOnlyGoodMoveIsGreat", kRook, best("cp", 300), best("cp", 300), {}, true, true, "great 0"},
        CandidateCase{"TopMoveMatingBothWays", kRook, best("mate", 3), best("mate", 4), {}, false, true, "best"},
        CandidateCase{"TopMoveWithAnotherScoreKind", kRook, best("cp", 300), best("mate", 4), {}, false, true,
                      "none"},
        CandidateCase{"TopMoveWithMatesOfBothSides", kRook, best("mate", 3), best("mate", -4), {}, false, true,
                      "none"},
        CandidateCase{"Loss20", kRook, best("cp", 300), other("cp", 280), {}, false, true, "excellent 20"},
        CandidateCase{"Loss21", kRook, best("cp", 300), other("cp", 279), {}, false, true, "good 21"},
        CandidateCase{"Loss80", kRook, best("cp", 300), other("cp", 220), {}, false, true, "inaccuracy 80"},
        CandidateCase{"Loss150", kRook, best("cp", 300), other("cp", 150), {}, false, true, "mistake 150"},
        CandidateCase{"Loss250", kRook, best("cp", 300), other("cp", 50), {}, false, true, "blunder 250"},
        CandidateCase{"BetterThanTheTopLineLosesNothing", kRook, best("cp", 300), other("cp", 330), {}, false, true,
                      "excellent 0"},
        CandidateCase{"BookMoveWithALoss", kRook, best("cp", 300), other("cp", 50), {"e2e4"}, false, true, "book"},
        CandidateCase{"WalksIntoMate", kRook, best("cp", 300), other("mate", -3), {}, false, true, "blunder"},
        CandidateCase{"MatedEitherWay", kRook, best("mate", -5), other("mate", -3), {}, false, true,
                      "mate-loss-persists"},
        CandidateCase{"MateKeptByAnotherMove", kRook, best("mate", 3), other("mate", 5), {}, false, true, "good"},
        // Mate in 3 or +5: both settle the game, and the drop in expected
        // score (1 - 0.863) grades the move.
        CandidateCase{"MateLostWithoutMissReport", kRook, best("mate", 3), other("cp", 500), {}, false, false,
                      "inaccuracy 137"},
        CandidateCase{"MateLostForAWinThatChangesLittle", kRook, best("mate", 3), other("cp", 3700), {}, false, true,
                      "excellent 0"},
        CandidateCase{"LostEitherWay", kRook, best("cp", -3400), other("cp", -3700), {}, false, true, "excellent 0"},
        CandidateCase{"MateLostToEqualityStaysUnverified", kRook, best("mate", 3), other("cp", 300), {}, false, false,
                      "none"},
        CandidateCase{"MateOnlyForTheCandidate", kRook, best("cp", 300), other("mate", 4), {}, false, true, "none"},
        CandidateCase{"EscapingAMateContradicts", kRook, best("mate", -3), other("cp", -500), {}, false, true,
                      "none"},
        CandidateCase{"KnightSacrificeIsBrilliant", kKnightSacrifice,
                      LineSpec{{"f3e5", "d6e5"}, "cp", -20, wdl(150, 700, 150)},
                      LineSpec{{"f3e5", "d6e5"}, "cp", -20, wdl(150, 700, 150)}, {}, false, true, "brilliant 0"},
        CandidateCase{"MissedForkIsAMiss", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450},
                      LineSpec{{"h1g2", "a8a2"}, "cp", 200}, {}, false, true, "miss 250"},
        CandidateCase{"MissedForkWithoutMissReport", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450},
                      LineSpec{{"h1g2", "a8a2"}, "cp", 200}, {}, false, false, "blunder 250"},
        CandidateCase{"MissedMateIsAMiss", kBackRank, LineSpec{{"a1a8"}, "mate", 1},
                      LineSpec{{"g1g2", "g8f8"}, "cp", 400}, {}, false, true, "miss"}));

// A 30 cp loss grades without a tactic search. A 250 cp loss runs one search, which is stored in
// the context with the move's miss verdict.
TEST(CandidateMissCache, TacticSearchedOnceAndMissesKeptByMove) {
  const Search search = stockfishSearch(kFork, {LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450},
                                                LineSpec{{"h1g2", "a8a2"}, "cp", 200},
                                                LineSpec{{"h1h2", "a8a2"}, "cp", 420}});
  CandidateContext context;
  context.top = &search.output.lines[0];
  context.before = chess::parseFen(kFork);
  context.mover = chess::kWhite;
  // A small loss with no mate on the board never looks for a tactic.
  EXPECT_EQ(describe(gradeCandidateLine(context, search.output.lines[2], 30, true)), "good 30");
  EXPECT_FALSE(context.tacticSearched);
  EXPECT_EQ(describe(gradeCandidateLine(context, search.output.lines[1], 250, true)), "miss 250");
  EXPECT_TRUE(context.tacticSearched);
  // The fork is recorded as a material tactic carrying the top line's 450 score.
  EXPECT_EQ(context.tactic, (VerifiedTactic{TacticKind::kMaterial, 450}));
  ASSERT_EQ(context.missByMove.count("h1g2"), 1u);
  EXPECT_TRUE(context.missByMove.at("h1g2"));
  // A cached answer is used as it stands.
  context.missByMove["h1g2"] = false;
  // With the cached entry forced to false, the same line grades as a blunder, so the cache is read
  // rather than the tactic searched again.
  EXPECT_EQ(describe(gradeCandidateLine(context, search.output.lines[1], 250, true)), "blunder 250");
}

// Row for candidateLoss: lc0 selects the WDL fixture, and loss is the expected result.
struct LossCase {
  const char* name;
  bool lc0;
  const char* fen;
  LineSpec top;
  LineSpec candidate;
  chess::Color mover;
  std::int64_t loss;
};

TEST(CandidateLoss, CentipawnsOrExpectedScore) {
  const char* blackToMove = "4k3/8/8/8/8/8/4P3/R3K3 b Q - 0 1";
  // A shared first move loses nothing, and a better candidate is clamped to 0. Lc0 rows use
  // expected score W + D/2 in thousandths: 750 against 570.5 is 179.5, giving 180, and 750 against
  // 749.5 gives 1, so halves round up. Without a candidate WDL the loss is 0 despite a 600 cp
  // drop.
  const LossCase cases[] = {
      {"SameFirstMove", false, kRook, LineSpec{kRookBest, "cp", 300}, LineSpec{kRookBest, "cp", 100}, chess::kWhite,
       0},
      {"CentipawnDrop", false, kRook, LineSpec{kRookBest, "cp", 300}, LineSpec{kRookOther, "cp", 100}, chess::kWhite,
       200},
      {"NeverNegative", false, kRook, LineSpec{kRookBest, "cp", 100}, LineSpec{kRookOther, "cp", 300},
       chess::kWhite, 0},
      {"MateFolded", false, kRook, LineSpec{kRookBest, "mate", 2}, LineSpec{kRookOther, "cp", 300}, chess::kWhite,
       99800 - 300},
      {"BlackToMove", false, blackToMove, LineSpec{{"e8d8"}, "cp", -100}, LineSpec{{"e8f8"}, "cp", -250},
       chess::kBlack, 150},
      {"Lc0ExpectedDrop", true, kRook, LineSpec{kRookBest, "cp", 0, wdl(600, 300, 100)},
       LineSpec{kRookOther, "cp", 900, wdl(400, 341, 259)}, chess::kWhite, 180},
      {"Lc0HalfRoundsAway", true, kRook, LineSpec{kRookBest, "cp", 0, wdl(600, 300, 100)},
       LineSpec{kRookOther, "cp", 0, wdl(600, 299, 101)}, chess::kWhite, 1},
      {"Lc0WithoutWdl", true, kRook, LineSpec{kRookBest, "cp", 300, wdl(600, 300, 100)},
       LineSpec{kRookOther, "cp", -300}, chess::kWhite, 0},
  };
  for (const LossCase& c : cases) {
    // Lc0 rows build an lc0 search so the WDL path is taken; the others stay in centipawns.
    const Search s = c.lc0 ? lc0Search(c.fen, {c.top, c.candidate}) : stockfishSearch(c.fen, {c.top, c.candidate});
    EXPECT_EQ(candidateLoss(s.output.lines[0], s.output.lines[1], s.output, c.mover), c.loss) << c.name;
  }
}

// Row: a candidate line, whether repetition history is exact, and whether candidateSkipped should
// reject it.
struct SkipCase {
  const char* name;
  LineSpec candidate;
  bool repetitionHistoryExact;
  bool skipped;
};

TEST(CandidateSkipRules, LinesTheGraderMustNotRead) {
  // A candidate is skipped when its score is a bound, its depth is zero or differs from the top
  // line's, its PV cannot be replayed, or its PV repeats a position while the history is not
  // exact.
  const SkipCase cases[] = {
      {"Usable", LineSpec{kRookOther, "cp", 0}, false, false},
      {"Bound", LineSpec{kRookOther, "cp", 0, std::nullopt, 20, 1000, "upper"}, true, true},
      {"DepthZero", LineSpec{kRookOther, "cp", 0, std::nullopt, 0}, true, true},
      {"OtherDepth", LineSpec{kRookOther, "cp", 0, std::nullopt, 19}, true, true},
      {"DoesNotReplay", LineSpec{{"e2e4", "e8e6"}, "cp", 0}, true, true},
      {"Repeats", LineSpec{{"e1d1", "e8d8", "d1e1", "d8e8", "e1d1"}, "cp", 0}, false, true},
      {"RepeatsWithExactHistory", LineSpec{{"e1d1", "e8d8", "d1e1", "d8e8", "e1d1"}, "cp", 0}, true, false},
  };
  const AnalysisLine top = makeLine(LineSpec{kRookBest, "cp", 300}, 1);
  const chess::Position before = chess::parseFen(kRook);
  // Usable has inexact history yet is kept, since its PV repeats nothing.
  for (const SkipCase& c : cases) {
    EXPECT_EQ(candidateSkipped(top, makeLine(c.candidate, 2), before, c.repetitionHistoryExact), c.skipped)
        << c.name;
  }
}

// Row: the search node limit, a move count, and the minimum candidate node count expected for
// them.
struct NodesCase {
  std::int32_t limit;
  std::size_t moves;
  std::int64_t minimum;
};

TEST(CandidateTrust, Lc0NeedsWdlAndEnoughNodes) {
  // The minimum is 1 without a positive limit and at least 64 with one; beyond that it falls as
  // the move count rises, e.g. 5000 gives 312 with 0 moves and 156 with 2.
  const NodesCase cases[] = {
      {0, 3, 1},     {-1, 3, 1},       {800, 3, 64},       {800, 0, 64},    {5000, 2, 156},
      {5000, 0, 312}, {16000, 1, 512}, {100000, 32, 195},
  };
  for (const NodesCase& c : cases) {
    EXPECT_EQ(minimumCandidateNodes(c.limit, c.moves), c.minimum) << c.limit << " " << c.moves;
  }
  // 156 is exactly the minimum for limit 5000 with 2 moves, and 155 is one short.
  const AnalysisLine enough = makeLine(LineSpec{kRookOther, "cp", 0, wdl(300, 400, 300), 20, 156}, 2);
  const AnalysisLine short1 = makeLine(LineSpec{kRookOther, "cp", 0, wdl(300, 400, 300), 20, 155}, 2);
  const AnalysisLine noWdl = makeLine(LineSpec{kRookOther, "cp", 0, std::nullopt, 20, 100000}, 2);
  EXPECT_TRUE(candidateTrusted(enough, "lc0", 5000, 2));
  EXPECT_FALSE(candidateTrusted(short1, "lc0", 5000, 2));
  EXPECT_FALSE(candidateTrusted(noWdl, "lc0", 5000, 2));
  // Stockfish and the cloud id skip both the WDL and the node checks.
  EXPECT_TRUE(candidateTrusted(noWdl, "stockfish", 5000, 2));
  EXPECT_TRUE(candidateTrusted(short1, "lichess-cloud", 0, 2));
}

TEST(HintCandidate, SkippedUntrustedOrUngradable) {
  // Five lines of an lc0 search: the top line, an e2e4 line losing in expected score, a mate only
  // it sees, one with 10 nodes and one at depth 19.
  const Search search = lc0Search(kRook, {LineSpec{kRookBest, "cp", 300, wdl(700, 250, 50), 20, 400},
                                          LineSpec{kRookOther, "cp", 100, wdl(300, 400, 300), 20, 400},
                                          LineSpec{{"e1d1", "e8d8"}, "mate", 4, wdl(990, 10, 0), 20, 400},
                                          LineSpec{{"e1f1", "e8f8"}, "cp", 100, wdl(300, 400, 300), 20, 10},
                                          LineSpec{{"e1f2", "e8f8"}, "cp", 100, wdl(300, 400, 300), 19, 400}},
                                  800);
  CandidateContext context;
  context.top = &search.output.lines[0];
  context.before = chess::parseFen(kRook);
  context.mover = chess::kWhite;
  // Every grade uses exact repetition history, 5 restricted moves and no miss reports.
  const auto grade = [&](std::size_t index) {
    return describe(gradeHintCandidate(context, search.output.lines[index], search.output,
                                       {.repetitionHistoryExact = true, .restrictedMoves = 5, .allowMiss = false}));
  };
  // The top line graded against itself comes out best with no loss.
  EXPECT_EQ(grade(0), "best 0");
  EXPECT_EQ(grade(1), "blunder 325");  // expected score 0.825 against 0.5
  EXPECT_EQ(grade(2), "analysis-inconclusive") << "a mate only the candidate sees";
  EXPECT_EQ(grade(3), "analysis-inconclusive") << "10 nodes of at least 64";
  EXPECT_EQ(grade(4), "none") << "another depth: skipped";
}

}  // namespace
}  // namespace tarn
