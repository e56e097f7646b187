// The wait a user sees after selecting a piece: from the scene.compute that
// selects it (the position's baseline already searched) to the first scene
// that carries a verdict for each of its hinted moves (first_ms) and to its
// scene.result (final_ms), with Debian's Stockfish at depth 12, for pieces
// with 3, 8 and 20 legal moves, and with the selections prepared in idle
// time finished (the queue settled before the click), still running (the
// click right after the position's result) or not started (no idle work).
// Each round also times one plain "go depth 12" of the same position piped
// straight to a Stockfish of the same settings (plain_ms), so first_ratio =
// first_ms / plain_ms compares the two side by side on a machine however
// loaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/engine_support.h"
#include "bench/raw_engine.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "platform/child_process.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/coordinator.h"
#include "scene/coordinator/job_queue.h"
#include "scene/request_fixture.h"
#include "wire/scene_request.h"
#include "wire/scene_writer.h"

namespace {

using namespace tarn;
using Clock = std::chrono::steady_clock;

constexpr int kDepth = 12;

struct Piece {
  int moves;
  const char* fen;
  const char* square;
};
// White to move each time, the player's piece on `square`.
constexpr Piece kPieces[] = {
    {3, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "g1"},
    {8, "r1b1k2r/ppp2ppp/2n5/3q4/1b6/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 8", "d1"},
    {20, "4rrk1/pp3ppp/2p5/8/3Q4/2N1P3/PP3PPP/R4RK1 w - - 0 1", "d4"},
};

using bench::median;
using bench::stockfishPath;

// Waits for the first message of a request that satisfies a test.
class Waiter : public FrameSink {
 public:
  bool write(std::string_view payload) override {
    const auto arrived = Clock::now();
    json::Value message = testing_support::parseJson(payload);
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
    arrivals_.push_back(arrived);
    changed_.notify_all();
    return true;
  }
  // The time the first message of `requestId` passing `test` arrived, or
  // nullopt when the request ended (result or error) without one.
  std::optional<Clock::time_point> await(const std::string& requestId,
                                         const std::function<bool(const json::Value&)>& test) {
    std::unique_lock lock(mutex_);
    for (std::size_t seen = 0;; ++seen) {
      changed_.wait(lock, [&] { return messages_.size() > seen; });
      const json::Value& m = messages_[seen];
      const json::Value* id = json::find(m, "requestId");
      if (!id || id->asString() != requestId) continue;
      if (test(m)) return arrivals_[seen];
      const std::string type = json::find(m, "type")->asString();
      if (type == "scene.result" || type == "error") return std::nullopt;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json::Value> messages_;
  std::vector<Clock::time_point> arrivals_;
};

std::size_t preMoveVerdicts(const json::Value& message) {
  const json::Value* scene = json::find(message, "scene");
  if (!scene) return 0;
  const auto& primitives = json::find(*scene, "primitives")->asArray();
  return static_cast<std::size_t>(std::count_if(primitives.begin(), primitives.end(), [](const json::Value& p) {
    return json::find(p, "role")->asString() == "pre-move-verdict";
  }));
}

// The position observed with its page FEN; with `piece`, selected and its
// legal destinations hinted.
scene::SceneRequest observation(const std::string& id, int revision, const Piece& piece, bool selected) {
  using testing_support::withMember;
  const chess::Position position = chess::parseFen(piece.fen);
  json::Value m = testing_support::observationMessage("m-" + id, id, revision, piece.fen, {}, std::nullopt);
  m = withMember(m, {"request", "observation", "fenCandidate"}, json::Value(piece.fen));
  json::Array hints;
  for (const chess::Move& move : chess::legalMoves(position)) {
    if (chess::squareName(move.from) != piece.square) continue;
    hints.emplace_back(json::Object{{"square", json::Value(chess::squareName(move.to))}, {"kind", json::Value("move")}});
  }
  if (selected) {
    m = withMember(m, {"request", "observation", "hints"}, json::Value(std::move(hints)));
    m = withMember(m, {"request", "interaction", "selectedSquare"}, json::Value(piece.square));
  }
  for (const char* off : {"showBlunderDetection", "showOpponentMoveEvaluation", "validateTacticalRisksWithEngine",
                          "showForcedTacticalLine"}) {
    m = withMember(m, {"request", "preferences", off}, json::Value(false));
  }
  m = withMember(m, {"request", "preferences", "showPreMoveBlunderHints"}, json::Value(true));
  m = withMember(m, {"request", "preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  for (auto [key, value] : {std::pair{"depth", kDepth}, {"multiPv", 1}, {"hashMb", 16}, {"threads", 1}}) {
    m = withMember(m, {"request", "preferences", "engine", key}, json::Value(value));
  }
  return wire::parseSceneRequest("scene.compute", m);
}

// One "go depth D" of `fen` on a Stockfish started for it with the
// benchmark's settings, written and read without our layer; milliseconds
// from the go to its bestmove.
double plainSearchMs(const std::string& fen) {
  bench::RawEngine engine(stockfishPath());
  engine.write("uci\n");
  engine.waitFor("uciok");
  engine.write("setoption name Threads value 1\nsetoption name Hash value 16\nsetoption name MultiPV value 1\n"
                  "position fen " + fen + "\nisready\n");
  engine.waitFor("readyok");
  const auto start = Clock::now();
  engine.write("go depth " + std::to_string(kDepth) + "\n");
  engine.waitFor("bestmove");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  engine.quit();
  return ms;
}

enum Preparation { kNotStarted, kRunning, kFinished };

// Each round a fresh coordinator (an empty cache): the baseline of the
// position first, untimed, then the selection, timed to its verdicts, and
// the plain search of the same position.
void BM_SelectionToPreMoveVerdicts(benchmark::State& state) {
  if (stockfishPath().empty()) return state.SkipWithError("Debian's stockfish is not installed");
  const Piece& piece = kPieces[state.range(0)];
  const auto preparation = static_cast<Preparation>(state.range(1));
  DiscoveredEngines engines;
  engines.stockfish = {EngineDescriptor{"stockfish", "Stockfish", "universal", stockfishPath(), true, {}}};
  std::vector<double> waits, finals, plains;
  int round = 0;
  for (auto _ : state) {
    Waiter waiter;
    OutputChannel output(waiter);
    wire::SceneWriter scenes(output);
    scene::SceneCoordinator coordinator(CpuFeatures{false, false, false, 2}, engines, scenes);
    scene::JobQueue queue(output, coordinator.runFunction(),
                          preparation == kNotStarted ? scene::JobQueue::IdleFunction{} : coordinator.idleFunction());
    const std::string id = "r" + std::to_string(round++);
    state.PauseTiming();
    queue.submit("m-" + id + "-base", observation(id + "-base", 1, piece, false));
    waiter.await(id + "-base", [](const json::Value&) { return false; });
    while (preparation == kFinished && !queue.settled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
    const auto start = Clock::now();
    queue.submit("m-" + id, observation(id, 2, piece, true));
    const auto done = waiter.await(id, [&](const json::Value& m) {
      return preMoveVerdicts(m) == static_cast<std::size_t>(piece.moves);
    });
    const auto final = waiter.await(id, [](const json::Value& m) {
      return json::find(m, "type")->asString() == "scene.result";
    });
    queue.stop();
    output.stop();
    if (!done || !final) return state.SkipWithError("the selection was answered without a verdict for every move");
    waits.push_back(std::chrono::duration<double, std::milli>(*done - start).count());
    finals.push_back(std::chrono::duration<double, std::milli>(*final - start).count());
    state.PauseTiming();
    plains.push_back(plainSearchMs(piece.fen));
    state.ResumeTiming();
  }
  state.SetLabel(preparation == kFinished ? "prepared" : preparation == kRunning ? "preparing" : "unprepared");
  state.counters["legal_moves"] = piece.moves;
  state.counters["first_ms"] = median(waits);
  state.counters["final_ms"] = median(finals);
  state.counters["plain_ms"] = median(plains);
  state.counters["first_ratio"] = median(waits) / std::max(median(plains), 1e-3);
}

BENCHMARK(BM_SelectionToPreMoveVerdicts)
    ->ArgsProduct({{0, 1, 2}, {kFinished, kRunning, kNotStarted}})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
