// Position tracking in long sessions: the work of one observation after
// many plies stays bounded, for a found move and for a confirmed board that
// no move explains (the recorded line is searched).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "scene/tracking/tracker.h"

namespace {

using namespace tarn;

scene::SceneRequest observe(int revision, const chess::Position& p) {
  scene::SceneRequest r;
  r.requestId = "r" + std::to_string(revision);
  r.sessionId = "s";
  r.revision = revision;
  for (chess::Square s = 0; s < chess::kSquareCount; ++s) {
    if (p.board[s]) r.observation.pieces.push_back({s, *p.board[s]});
  }
  return r;
}

// A session that has followed `plies` plies of knights going out and back.
struct LongSession {
  scene::SceneTracker tracker;
  chess::Position position = chess::parseFen(chess::kStartFen);
  int revision = 0;

  explicit LongSession(int plies) {
    static const char* kCycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    tracker.update(observe(revision++, position));
    for (int i = 0; i < plies; ++i) {
      position = chess::applyMove(position, *chess::parseUciMove(position, kCycle[i % 4]));
      tracker.update(observe(revision++, position));
    }
  }
};

void BM_TrackedMoveAfterPlies(benchmark::State& state) {
  LongSession session(static_cast<int>(state.range(0)));
  const chess::Position next = chess::applyMove(session.position, chess::legalMoves(session.position)[0]);
  const scene::SceneRequest request = observe(session.revision, next);
  for (auto _ : state) benchmark::DoNotOptimize(session.tracker.prepare(request));
}

void BM_ConfirmedUnexplainedBoardAfterPlies(benchmark::State& state) {
  LongSession session(static_cast<int>(state.range(0)));
  // Three plies at once: quarantined first, then searched for when seen again.
  chess::Position jumped = session.position;
  for (const char* uci : {"e2e4", "e7e5", "d2d4"}) jumped = chess::applyMove(jumped, *chess::parseUciMove(jumped, uci));
  session.tracker.update(observe(session.revision++, jumped));
  const scene::SceneRequest again = observe(session.revision, jumped);
  for (auto _ : state) benchmark::DoNotOptimize(session.tracker.prepare(again));
}

BENCHMARK(BM_TrackedMoveAfterPlies)->Arg(40)->Arg(400)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfirmedUnexplainedBoardAfterPlies)->Arg(40)->Arg(400)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
