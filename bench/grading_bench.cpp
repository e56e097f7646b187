// The grading verifiers at their full node budgets, and one played move
// graded from two ready analyses.
#include <benchmark/benchmark.h>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/played_move.h"
#include "grading/grading_fixtures.h"

namespace {

using namespace tarn;

// An open position whose mate-in-4 claim the forced-mate verifier refutes,
// and a quiet middlegame whose material claim spends the whole budget.
constexpr const char* kMateBudgetFen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
constexpr const char* kGainBudgetFen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

void BM_ForcedMateVerifierOpenPosition(benchmark::State& state) {
  const chess::Position position = chess::parseFen(kMateBudgetFen);
  const chess::Move move = *chess::parseUciMove(position, "c4f7");
  bool cancelled = false;
  const CancelToken cancel([&] { return cancelled; });
  for (auto _ : state) {
    const ForcedMateResult result = verifyForcedMate(position, move, 4, cancel);
    if (result.status != VerifierStatus::kRefuted) state.SkipWithError("the claim was not refuted");
    state.counters["nodes"] = static_cast<double>(result.nodes);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ForcedMateVerifierOpenPosition)->Unit(benchmark::kMillisecond);

void BM_MaterialGainVerifierFullBudget(benchmark::State& state) {
  const chess::Position position = chess::parseFen(kGainBudgetFen);
  const chess::Move move = *chess::parseUciMove(position, "c3d5");
  bool cancelled = false;
  const CancelToken cancel([&] { return cancelled; });
  for (auto _ : state) {
    const MaterialGainResult result = verifyMaterialGain(position, move, 100, kMaterialGainDepth, cancel);
    if (result.nodes != kMaterialGainNodeBudget) state.SkipWithError("the budget was not spent");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MaterialGainVerifierFullBudget)->Unit(benchmark::kMillisecond);

testing_grading::LineSpec scoredLine(std::int32_t score, std::vector<std::string> pv) {
  return testing_grading::LineSpec{std::move(pv), "cp", score, std::nullopt, 14, 200000};
}

// Stockfish's depth-14 lines before and after 5...a6 in an Italian game
// (the engine prefers 5...h6).
void BM_GradePlayedMove(benchmark::State& state) {
  const std::string beforeFen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5";
  const chess::Position before = chess::parseFen(beforeFen);
  const chess::Position after = chess::applyMove(before, *chess::parseUciMove(before, "a7a6"));
  const std::string afterFen = chess::toFen(after);
  testing_grading::Search searchBefore = testing_grading::stockfishSearch(
      beforeFen, {scoredLine(-24, {"h7h6", "e1g1", "e8g8", "c3e2", "d7d5", "e4d5", "f6d5", "c2c3", "c8g4", "e2g3",
                                 "d5b6"}),
                  scoredLine(-26, {"e8g8", "e1g1", "a7a5", "c3e2", "d7d6", "c2c3", "c8e6", "c4e6", "f7e6", "d3d4",
                                 "c5a7"})});
  testing_grading::Search searchAfter = testing_grading::stockfishSearch(
      afterFen, {scoredLine(40, {"c3d5", "d7d6", "c2c3", "h7h6", "d3d4", "e5d4", "c3d4", "c5a7", "e1g1", "e8g8",
                               "c1f4", "f6d5", "c4d5"}),
                 scoredLine(35, {"e1g1", "d7d6", "a2a4", "e8g8", "h2h3", "h7h6", "c3e2", "c8e6"})});
  for (testing_grading::Search* search : {&searchBefore, &searchAfter}) search->request.depth = 14;
  PlayedMove move{before, after, chess::kBlack, "a7a6", "h7h6"};
  PlayedMoveEvidence evidence;
  evidence.before.emplace(GradedAnalysis{searchBefore.request, searchBefore.output});
  evidence.after.emplace(GradedAnalysis{searchAfter.request, searchAfter.output});
  evidence.ruleState = RuleState{true, true};
  const GradingPreferences preferences;
  const std::optional<MoveVerdict> verdict = gradePlayedMove(move, evidence, preferences, {});
  if (!verdict || verdict->kind == VerdictKind::kBook) {
    state.SkipWithError("the fixture must be graded from its analyses");
    return;
  }
  state.SetLabel(std::string(verdictKindName(verdict->kind)));
  for (auto _ : state) benchmark::DoNotOptimize(gradePlayedMove(move, evidence, preferences, {}));
}
BENCHMARK(BM_GradePlayedMove)->Unit(benchmark::kMicrosecond);

}  // namespace
