// Panel card composition per scene over a replayed game: every position of
// the game is searched once by Debian's Stockfish (depth 10, two lines) before
// timing, and each scene is composed with and without a hovered piece, in
// English and Korean. Reports the median and the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/engine_support.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/uci_session.h"
#include "scene/cards/panel_cards.h"
#include "scene/overlay/primitives.h"
#include "scene/request_fixture.h"
#include "scene/tracking/tracker.h"

namespace {

using namespace tarn;
using namespace tarn::scene;
using Clock = std::chrono::steady_clock;

// A Ruy Lopez that leaves the book on move 9 and ends in a middlegame.
const std::vector<std::string> kGame = {
    "e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5",
    "a4b3", "d7d6", "c2c3", "e8g8", "h2h3", "h7h6", "d2d4", "c8b7", "b1d2", "f8e8", "d2f1", "e7f8",
    "f1g3", "g7g6", "c1e3", "c6a5", "b3c2", "a5c4", "e3c1", "c7c5", "b2b3", "c4b6", "d4d5", "c5c4"};

// One scene of the game with what the run would have produced.
struct RecordedScene {
  SceneRequest request;
  TrackedScene scene;
  AnalysisState analysis;
};

AnalysisOutput search(UciSession& stockfish, const chess::Position& position) {
  AnalysisRequest r;
  r.id = "cards";
  r.fen = chess::toFen(position);
  r.sideToMove = position.sideToMove;
  r.engine = EngineId::kStockfish;
  r.depth = 10;
  r.multiPv = 2;
  r.hashMb = 16;
  r.timeoutMs = 60000;
  r.threads = 1;
  r.purpose = "position";
  return stockfish.analyze(r, CancelToken(), [](const AnalysisProgress&) {});
}

std::vector<RecordedScene> recordGame() {
  UciSession stockfish(EngineDescriptor{"stockfish", "Stockfish", "bench", bench::stockfishPath(), true, {}}, 1);
  SceneTracker tracker;
  std::vector<RecordedScene> scenes;
  chess::Position position = chess::parseFen(chess::kStartFen);
  for (std::size_t ply = 0; ply <= kGame.size(); ++ply) {
    std::vector<std::string> last;
    if (ply > 0) {
      const std::string& uci = kGame[ply - 1];
      position = chess::applyMove(position, *chess::parseUciMove(position, uci));
      last = {uci.substr(0, 2), uci.substr(2, 2)};
    }
    SceneRequest request = testing_support::whiteObserves(chess::toFen(position), static_cast<int>(ply), last);
    if (ply > 0) request.observation.fenCandidate.reset();
    request.preferences.openingDeviationSuggestionLimit = 3;
    request.preferences.validateTacticalRisksWithEngine = false;
    RecordedScene recorded{request, tracker.update(request), {}};
    recorded.analysis.baseline = AnalysisRecord{{}, search(stockfish, position)};
    scenes.push_back(recorded);
    // The same scene with the pointer on each piece the threat analysis
    // records, and in Korean.
    const BaseScene base =
        buildBaseScene(request, planScene(request, recorded.scene), recorded.scene, recorded.analysis);
    for (const ThreatTarget& t : base.threats) {
      RecordedScene hovered = recorded;
      hovered.request.interaction.hoveredSquare = t.square;
      hovered.request.preferences.locale = "ko";
      scenes.push_back(hovered);
    }
  }
  return scenes;
}

void BM_ComposePanelCard(benchmark::State& state) {
  if (bench::stockfishPath().empty()) {
    state.SkipWithError("Debian's stockfish package is not installed");
    return;
  }
  const std::vector<RecordedScene> scenes = recordGame();
  std::vector<BaseScene> bases;
  for (const RecordedScene& s : scenes)
    bases.push_back(buildBaseScene(s.request, planScene(s.request, s.scene), s.scene, s.analysis));
  std::vector<double> micros;
  std::size_t cards = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      CardInputs inputs;
      inputs.plan = planScene(scenes[i].request, scenes[i].scene);
      inputs.player = chess::kWhite;
      inputs.base = &bases[i];
      inputs.analysis = &scenes[i].analysis;
      const auto start = Clock::now();
      auto card = composePanelCard(scenes[i].scene, scenes[i].request, inputs, scenes[i].request.preferences.locale);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      cards += card.has_value();
      benchmark::DoNotOptimize(card);
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["scenes"] = static_cast<double>(scenes.size());
  state.counters["cards_per_pass"] = static_cast<double>(cards) / static_cast<double>(state.iterations());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_ComposePanelCard)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
