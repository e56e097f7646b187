/*
 * Checks when confirmRiskWithEngine accepts a tactical risk on the strength of engine analysis
 * lines, and which line it picks. Each test builds a RiskConfirmationContext with validation
 * switched on and the analysis ready, copies the lines into referenceLines and takes the first
 * line's score as the best. Parameterised cases then vary score, bound, principal variation and
 * risk kind. Separate tests cover the two switches, the best-move exception to the score window,
 * lc0 node-count rules, minimumLineNodes, mate-to-centipawn mapping and refusal of an out-of-range
 * risk square.
 */
#include "tactics/risk_confirmation.h"

#include <gtest/gtest.h>

#include "chess/fen.h"

namespace tarn {
namespace {

using chess::parseFen;

chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

// Every line gets depth 12; kind and bound go through the parse functions and .value(), so a
// misspelt name throws instead of building a line.
AnalysisLine line(std::int32_t multipv, const char* kind, std::int32_t score, std::vector<std::string> pv,
                  std::optional<std::int64_t> nodes = std::nullopt, const char* bound = "exact") {
  AnalysisLine l;
  l.multipv = multipv;
  l.depth = 12;
  l.score.kind = parseScoreKind(kind).value();
  l.score.value = score;
  l.score.bound = parseScoreBound(bound).value();
  l.nodes = nodes;
  l.pv = std::move(pv);
  return l;
}

TacticalRisk risk(const char* square, const char* kind, std::initializer_list<const char*> related) {
  TacticalRisk r;
  r.square = sq(square);
  r.kind = parseRiskKind(kind).value();
  for (const char* s : related) r.squares.push_back(sq(s));
  return r;
}

// Mirrors a ready analysis: bestScoreCp comes from the first line via lineScoreCp and the same
// lines serve as reference lines; with no lines both keep their defaults.
RiskConfirmationContext context(const char* fen, std::vector<AnalysisLine> lines, const char* engine = "stockfish") {
  RiskConfirmationContext c;
  c.validationEnabled = true;
  c.analysisReady = true;
  c.position = parseFen(fen);
  c.analysis.engine.id = engine;
  c.analysis.fen = fen;
  c.analysis.lines = std::move(lines);
  if (!c.analysis.lines.empty()) {
    c.bestScoreCp = lineScoreCp(c.analysis.lines.front());
    c.referenceLines = c.analysis.lines;
  }
  return c;
}

// The knight on d5 hangs to the rook; the bishop on a6 covers b5.
constexpr const char* kHangingKnight = "4k3/8/b7/3n4/8/8/8/3RK3 w - - 0 1";
// The same knight, also attacked by the bishop on a2.
constexpr const char* kKnightTwiceAttacked = "4k3/8/8/3n4/8/8/B7/3RK3 w - - 0 1";
// The queen on b5 alone guards the bishop on f5 and hangs to the rook.
constexpr const char* kLoneGuard = "4k3/8/8/1q3b2/8/8/8/1R2K3 w - - 0 1";
// The rook on d8 guards the knight on d4 and the bishop on a8.
constexpr const char* kOverloadedRook = "b2r3k/8/8/8/3n4/8/8/R2R2K1 w - - 0 1";

struct ConfirmCase {
  const char* name;
  const char* fen;
  TacticalRisk risk;
  std::vector<AnalysisLine> lines;
  std::optional<std::int32_t> confirmedBy;  // the multipv of the confirming line
};

void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class RiskConfirmation : public testing::TestWithParam<ConfirmCase> {};

TEST_P(RiskConfirmation, PicksTheConfirmingLine) {
  const ConfirmCase& c = GetParam();
  // A present result is the confirming line, and only its multipv is compared.
  const auto result = confirmRiskWithEngine(context(c.fen, c.lines), c.risk);
  ASSERT_EQ(result.has_value(), c.confirmedBy.has_value());
  if (result) {
    EXPECT_EQ(result->multipv, *c.confirmedBy);
  }
}

// The rook on d1 is the related attacker of the knight on d5, so d1d5 is a first move that
// concerns the risk. A score of 80, the one at the bar, confirms even when the line gives material
// back (Rxd5, then Rb5 Bxb5, nets 320 - 500 = -180), while 20 confirms only when the replayed line
// keeps the material won.
const TacticalRisk kHanging = risk("d5", "hanging", {"d1"});

// A winning mate confirms and a losing one does not, even after winning the knight; a lower bound,
// an empty or non-replaying variation, or an illegal or unrelated first move each reject. With the
// best line at 400, 290 is accepted and 289 rejected, a window of 110; among confirming lines the
// higher score wins and a tie goes to the earlier line. Pins and skewers need the pattern on the
// line, overload needs the defender taken first, and double attack is not confirmed here.
INSTANTIATE_TEST_SUITE_P(
    Lines, RiskConfirmation,
    testing::Values(
        ConfirmCase{"WinningCaptureByScore", kHangingKnight, kHanging, {line(1, "cp", 330, {"d1d5", "e8e7"})}, 1},
        ConfirmCase{
            "ScoreBelowTheBarWithMaterialWon", kHangingKnight, kHanging, {line(1, "cp", 20, {"d1d5", "e8e7"})}, 1},
        ConfirmCase{"ScoreBelowTheBarAndMaterialGivenBack",
                    kHangingKnight,
                    kHanging,
                    {line(1, "cp", 20, {"d1d5", "e8e7", "d5b5", "a6b5"})},
                    std::nullopt},
        ConfirmCase{
            "ScoreAtTheBar", kHangingKnight, kHanging, {line(1, "cp", 80, {"d1d5", "e8e7", "d5b5", "a6b5"})}, 1},
        ConfirmCase{"MateForTheSideToMove",
                    kHangingKnight,
                    kHanging,
                    {line(1, "mate", 3, {"d1d5", "e8e7", "d5b5", "a6b5"})},
                    1},
        ConfirmCase{"BeingMated",
                    kHangingKnight,
                    kHanging,
                    {line(1, "mate", -3, {"d1d5", "e8e7", "d5b5", "a6b5"})},
                    std::nullopt},
        ConfirmCase{"MaterialWonOnTheWayToBeingMated",
                    kHangingKnight,
                    kHanging,
                    {line(1, "mate", -2, {"d1d5", "e8e7"})},
                    std::nullopt},
        ConfirmCase{"InexactBound",
                    kHangingKnight,
                    kHanging,
                    {line(1, "cp", 330, {"d1d5", "e8e7"}, std::nullopt, "lower")},
                    std::nullopt},
        ConfirmCase{"EmptyVariation", kHangingKnight, kHanging, {line(1, "cp", 330, {})}, std::nullopt},
        ConfirmCase{"IllegalFirstMove", kHangingKnight, kHanging, {line(1, "cp", 330, {"d1d6", "e8e7"})}, std::nullopt},
        ConfirmCase{
            "FirstMoveElsewhere", kHangingKnight, kHanging, {line(1, "cp", 330, {"e1e2", "e8e7"})}, std::nullopt},
        ConfirmCase{"VariationThatDoesNotReplay",
                    kHangingKnight,
                    kHanging,
                    {line(1, "cp", 330, {"d1d5", "e8e7", "d5d9"})},
                    std::nullopt},
        ConfirmCase{"TooFarBelowTheBestLine",
                    kHangingKnight,
                    kHanging,
                    {line(1, "cp", 400, {"e1e2", "e8e7"}), line(2, "cp", 289, {"d1d5", "e8e7"})},
                    std::nullopt},
        ConfirmCase{"WithinTheBestLineWindow",
                    kHangingKnight,
                    kHanging,
                    {line(1, "cp", 400, {"e1e2", "e8e7"}), line(2, "cp", 290, {"d1d5", "e8e7"})},
                    2},
        ConfirmCase{"HighestScoreWins",
                    kKnightTwiceAttacked,
                    risk("d5", "hanging", {"a2", "d1"}),
                    {line(1, "cp", 300, {"d1d5", "e8e7"}), line(2, "cp", 340, {"a2d5", "e8e7"})},
                    2},
        ConfirmCase{"FirstLineWinsTies",
                    kKnightTwiceAttacked,
                    risk("d5", "hanging", {"a2", "d1"}),
                    {line(1, "cp", 340, {"d1d5", "e8e7"}), line(2, "cp", 340, {"a2d5", "e8e7"})},
                    1},
        // A quiet move from a risk square does not concern the risk.
        ConfirmCase{"QuietMoveFromARiskSquare",
                    kKnightTwiceAttacked,
                    risk("d5", "hanging", {"a2", "d1"}),
                    {line(1, "cp", 330, {"d1d5", "e8e7"}), line(2, "cp", 330, {"a2b1", "e8e7"})},
                    1},
        ConfirmCase{"DoubleAttackIsNeverConfirmed",
                    kHangingKnight,
                    risk("d5", "double-attack", {"d1"}),
                    {line(1, "cp", 330, {"d1d5", "e8e7"})},
                    std::nullopt},
        ConfirmCase{"DefenderRemovalShownByRemovingTheDefender",
                    kLoneGuard,
                    risk("b5", "defender-removal", {"b1"}),
                    {line(1, "cp", 900, {"b1b5", "e8e7"})},
                    1},
        ConfirmCase{"AbsolutePinNeedsAPinOnTheLine",
                    kLoneGuard,
                    risk("b5", "absolute-pin", {"b1"}),
                    {line(1, "cp", 900, {"b1b5", "e8e7"})},
                    std::nullopt},
        ConfirmCase{"RelativePinNeedsARelativePinOnTheLine",
                    kLoneGuard,
                    risk("b5", "relative-pin", {"b1"}),
                    {line(1, "cp", 900, {"b1b5", "e8e7"})},
                    std::nullopt},
        ConfirmCase{"SkewerNeedsASkewerOnTheLine",
                    kLoneGuard,
                    risk("b5", "skewer", {"b1"}),
                    {line(1, "cp", 900, {"b1b5", "e8e7"})},
                    std::nullopt},
        // The line proves the overload, but its first step takes the knight, not the defender.
        ConfirmCase{"OverloadNeedsTheDefenderTaken",
                    kOverloadedRook,
                    risk("d8", "overloaded-defender", {"a1", "d1"}),
                    {line(1, "cp", 500, {"d1d4", "d8d4", "a1a8"})},
                    std::nullopt},
        ConfirmCase{"PromotionThreatByPromoting",
                    "7k/1P6/8/8/8/8/8/4K3 w - - 0 1",
                    risk("b7", "promotion-threat", {"b7"}),
                    {line(1, "cp", 900, {"b7b8q", "h8g7"})},
                    1}));

// Either switch off, or both, gives no confirmation, though the same line confirms with both on.
TEST(RiskConfirmation, NeedsTheSwitchAndAReadyAnalysis) {
  for (const auto& [enabled, ready] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
    RiskConfirmationContext c = context(kHangingKnight, {line(1, "cp", 330, {"d1d5", "e8e7"})});
    c.validationEnabled = enabled;
    c.analysisReady = ready;
    EXPECT_FALSE(confirmRiskWithEngine(c, kHanging)) << enabled << ready;
  }
}

// The line scores 300 below the best, outside the 110 window, yet confirms while its first move
// equals bestMove and fails once bestMove is another move.
TEST(RiskConfirmation, BestMoveLineIsKeptOutsideTheWindow) {
  RiskConfirmationContext c = context(kHangingKnight, {line(1, "cp", 100, {"d1d5", "e8e7"})});
  c.bestScoreCp = 400;
  c.analysis.bestMove = "d1d5";
  EXPECT_TRUE(confirmRiskWithEngine(c, kHanging));
  c.analysis.bestMove = "e1e2";
  EXPECT_FALSE(confirmRiskWithEngine(c, kHanging));
}

TEST(RiskConfirmation, Lc0LinesMustReportEnoughNodes) {
  // Node limit 4096 over 3 lines: 4096 / 48 = 85 nodes at least.
  struct Case {
    std::int64_t first, second, third;
    std::optional<std::int64_t> lineNodes;
    bool confirmed;
  };
  // Each row holds the three reference lines' node counts, then the candidate line's. The first
  // reference line needs 64 and the other two need 85, and the candidate must report 85; a missing
  // count fails.
  const Case cases[] = {
      {64, 85, 85, 85, true},  {63, 85, 85, 85, false}, {64, 84, 85, 85, false},
      {64, 85, 84, 85, false}, {64, 85, 85, 84, false}, {64, 85, 85, std::nullopt, false},
  };
  for (const Case& k : cases) {
    RiskConfirmationContext c = context(kHangingKnight,
                                        {line(1, "cp", 330, {"d1d5", "e8e7"}, k.lineNodes),
                                         line(2, "cp", 0, {"e1e2"}, 1000), line(3, "cp", 0, {"e1f2"}, 1000)},
                                        "lc0");
    c.analysis.nodeLimit = 4096;
    // The reference lines carry the counts under test, and the analysis lines beside the candidate
    // report 1000, so only the candidate's own count varies.
    c.referenceLines = {line(1, "cp", 0, {"e1e2"}, k.first), line(2, "cp", 0, {"e1e2"}, k.second),
                        line(3, "cp", 0, {"e1e2"}, k.third)};
    EXPECT_EQ(confirmRiskWithEngine(c, kHanging).has_value(), k.confirmed)
        << k.first << " " << k.second << " " << k.third;
  }
  // Fewer than three reference lines cannot vouch for lc0; other engines need none.
  RiskConfirmationContext few = context(kHangingKnight, {line(1, "cp", 330, {"d1d5", "e8e7"}, 1000)}, "lc0");
  // One reference line is too few for lc0, even with 1000 nodes on the candidate.
  few.referenceLines.resize(1);
  EXPECT_FALSE(confirmRiskWithEngine(few, kHanging));
  few.analysis.engine.id = "stockfish";
  few.referenceLines.clear();
  EXPECT_TRUE(confirmRiskWithEngine(few, kHanging));
}

TEST(RiskConfirmation, MinimumNodesFollowTheLimitAndTheRestriction) {
  struct Case {
    std::int32_t limit;
    std::size_t searchmoves, lines;
    std::int64_t expected;
  };
  // Each row holds the node limit, searchmoves count, line count and expected minimum. The results
  // fit limit / (16 × n) held between 64 and 512, where n is the searchmoves count if any, else
  // the line count taken as at least 1: 4096/48 = 85, 4096/32 = 128, 4096/16 = 256 with no lines,
  // 100000 capped to 512, 1000/48 raised to 64. A limit of zero or below gives 64.
  const Case cases[] = {
      {0, 0, 3, 64},       {-5, 0, 3, 64},   {4096, 0, 3, 85},  {4096, 2, 3, 128},
      {100000, 0, 1, 512}, {1000, 0, 3, 64}, {4096, 0, 0, 256},
  };
  for (const Case& k : cases) {
    AnalysisOutput out;
    out.nodeLimit = k.limit;
    out.searchmoves.assign(k.searchmoves, "e2e4");
    out.lines.resize(k.lines);
    EXPECT_EQ(minimumLineNodes(out), k.expected) << k.limit << " " << k.searchmoves << " " << k.lines;
  }
}

TEST(RiskConfirmation, MateScoresMapToCentipawns) {
  struct Case {
    const char* kind;
    std::int32_t score, expected;
  };
  // Mate scores map to 100000 minus 100 per move, with the distance capped at 99: mate 1 gives
  // 99900, mate 150 gives 90100, mate 0 gives -100000, and negative mates mirror the positive
  // ones.
  const Case cases[] = {
      {"cp", 35, 35},       {"cp", -120, -120},   {"mate", 1, 99900},     {"mate", 150, 90100},
      {"mate", 0, -100000}, {"mate", -3, -99700}, {"mate", -200, -90100},
  };
  for (const Case& k : cases) EXPECT_EQ(lineScoreCp(line(1, k.kind, k.score, {})), k.expected) << k.kind << k.score;
}

TEST(RiskConfirmation, RejectsABadRiskSquare) {
  TacticalRisk bad = kHanging;
  // 64 is one past the last square index, and confirmRiskWithEngine throws chess::Error for it.
  bad.square = 64;
  EXPECT_THROW(confirmRiskWithEngine(context(kHangingKnight, {line(1, "cp", 330, {"d1d5"})}), bad), chess::Error);
}

}  // namespace
}  // namespace tarn
