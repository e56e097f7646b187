/*
 * Tests three helpers that adjust engine settings for grading; in these cases any of the three
 * grading switches counts as grading. effectiveGradingEngine replaces Maia with Stockfish while
 * grading and leaves Stockfish and Lc0 as asked. effectiveMultiPv raises one line to two while
 * grading and caps the count by the legal moves. effectiveLc0Nodes gives at least 64 nodes per
 * restricted move while grading.
 */
#include <gtest/gtest.h>

#include "grading/engine_settings.h"

namespace tarn {
namespace {

// Only the three switches are set; every other preference keeps its default.
GradingPreferences switches(bool blunders, bool opponent, bool preMove) {
  GradingPreferences p;
  p.showBlunderDetection = blunders;
  p.showOpponentMoveEvaluation = opponent;
  p.showPreMoveBlunderHints = preMove;
  return p;
}

// Any single switch moves Maia to Stockfish, while Lc0 stays Lc0 even with all three on.
TEST(EffectiveGradingEngine, MaiaGivesWayWhenGrading) {
  EXPECT_EQ(effectiveGradingEngine(EngineId::kMaia, switches(false, false, false)), EngineId::kMaia);
  EXPECT_EQ(effectiveGradingEngine(EngineId::kMaia, switches(true, false, false)), EngineId::kStockfish);
  EXPECT_EQ(effectiveGradingEngine(EngineId::kMaia, switches(false, true, false)), EngineId::kStockfish);
  EXPECT_EQ(effectiveGradingEngine(EngineId::kMaia, switches(false, false, true)), EngineId::kStockfish);
  EXPECT_EQ(effectiveGradingEngine(EngineId::kLc0, switches(true, true, true)), EngineId::kLc0);
  EXPECT_EQ(effectiveGradingEngine(EngineId::kStockfish, switches(false, false, false)), EngineId::kStockfish);
}

struct MultiPvCase {
  std::int32_t asked;
  bool grading;
  std::size_t legalMoves;
  std::int32_t expected;
};

// Traced rows: asking 1 while grading gives 2; asking 5 with 3 legal moves gives 3; no legal moves
// still gives 1; SIZE_MAX legal moves leaves 3 unchanged, so the cap must not overflow.
TEST(EffectiveMultiPv, RaisedForGradingAndCappedByLegalMoves) {
  const MultiPvCase cases[] = {
      {1, false, 20, 1}, {1, true, 20, 2}, {5, true, 20, 5}, {5, true, 3, 3},
      {1, true, 1, 1},   {3, false, 0, 1}, {1, true, 0, 1},  {32, false, 40, 32},
      {3, true, SIZE_MAX, 3},
  };
  // Grading is switched here through showBlunderDetection alone.
  for (const MultiPvCase& c : cases) {
    EXPECT_EQ(effectiveMultiPv(c.asked, switches(c.grading, false, false), c.legalMoves), c.expected)
        << c.asked << " " << c.grading << " " << c.legalMoves;
  }
}

struct NodesCase {
  std::int32_t limit;
  bool grading;
  std::size_t restricted;
  std::int32_t expected;
};

// Traced rows: a limit of 0 or below stays 0 even while grading; while grading, 10 with 3 moves
// becomes 192, 0 or 1 move gives 64, 800 with 3 stays 800 because 192 is less, and 800 with 32
// becomes 2048.
TEST(EffectiveLc0Nodes, SixtyFourPerRestrictedMoveWhenGrading) {
  const NodesCase cases[] = {
      {0, true, 3, 0},      {-5, true, 3, 0},      {10, false, 3, 10},  {10, true, 0, 64},
      {10, true, 1, 64},    {10, true, 3, 192},    {800, true, 3, 800}, {800, true, 32, 2048},
      {1, false, 0, 1},     {5000, true, 32, 5000},
  };
  for (const NodesCase& c : cases) {
    // Grading is switched here through showPreMoveBlunderHints alone.
    EXPECT_EQ(effectiveLc0Nodes(c.limit, switches(false, false, c.grading), c.restricted), c.expected)
        << c.limit << " " << c.grading << " " << c.restricted;
  }
}

}  // namespace
}  // namespace tarn
