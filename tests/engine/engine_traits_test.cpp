#include <gtest/gtest.h>

#include "engine/engine_traits.h"

namespace tarn {
namespace {

// Every provider id an analysis can carry finds its row: the cloud's
// evaluations are Stockfish's, an id naming no engine gets the unknown row.
TEST(EngineTraits, ProviderIdsFindTheirRows) {
  struct Case {
    std::string_view provider;
    const EngineTraits* expected;
  };
  const Case cases[] = {
      {"stockfish", &engineTraits(EngineId::kStockfish)}, {"lc0", &engineTraits(EngineId::kLc0)},
      {"maia", &engineTraits(EngineId::kMaia)},           {"lichess-cloud", &engineTraits(EngineId::kStockfish)},
      {"", &kUnknownEngineTraits},                        {"Stockfish", &kUnknownEngineTraits},
  };
  for (const Case& c : cases) EXPECT_EQ(&providerTraits(c.provider), c.expected) << c.provider;
}

// The differences the searches and grades rely on, one row per engine.
TEST(EngineTraits, RowsSayWhatDiffers) {
  const EngineTraits& stockfish = engineTraits(EngineId::kStockfish);
  const EngineTraits& lc0 = engineTraits(EngineId::kLc0);
  const EngineTraits& maia = engineTraits(EngineId::kMaia);
  EXPECT_TRUE(stockfish.sendsHash && stockfish.wdlCalibratedAsIs && !stockfish.neural);
  EXPECT_EQ(stockfish.grading, GradingScale::kCentipawns);
  EXPECT_TRUE(lc0.neural && lc0.calibratesWdl && !lc0.sendsHash);
  EXPECT_EQ(lc0.grading, GradingScale::kExpectedScore);
  EXPECT_TRUE(maia.neural && !maia.calibratesWdl && !maia.wdlCalibratedAsIs);
  EXPECT_EQ(maia.grading, GradingScale::kNone) << "Maia plays like a person: its lines grade nothing";
  EXPECT_LT(stockfish.uciOkTimeoutMs, lc0.uciOkTimeoutMs) << "a network loads before uciok";
  EXPECT_LT(stockfish.readyOkTimeoutMs, maia.readyOkTimeoutMs);
}

}  // namespace
}  // namespace tarn
