// Latency of engine-free scene.compute requests through a running host: a
// replayed 80-ply game with a hover on every ply, from writing the frame to
// reading its scene.result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "tools/native_client.h"

namespace {

using namespace tarn;

struct Ply {
  std::string fen, from, to;
};

// A seeded random game of 80 plies (or until it ends).
std::vector<Ply> replayedGame() {
  std::mt19937_64 rng(80);
  std::vector<Ply> game;
  chess::Position p = chess::parseFen(chess::kStartFen);
  while (game.size() < 80) {
    chess::MoveList moves = chess::legalMoves(p);
    if (moves.empty()) break;
    const chess::Move m = moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)];
    p = chess::applyMove(p, m);
    game.push_back({chess::toFen(p), chess::squareName(m.from), chess::squareName(m.to)});
  }
  return game;
}

void BM_SceneComputeLatency(benchmark::State& state) {
  const std::vector<Ply> game = replayedGame();
  std::vector<double> micros;
  int revision = 0;
  for (auto _ : state) {
    tools::NativeClient host(TARN_HOST_PATH, {"chrome-extension://" TARN_EXTENSION_ID "/"});
    host.send(R"({"version":2,"type":"hello","messageId":"h","clientVersion":"b","protocolMin":2,"protocolMax":2})");
    host.receive(5000);
    std::vector<std::string> frames;
    frames.push_back(json::stringify(testing_support::observationMessage("m", "r-start", revision++, std::string(chess::kStartFen), {}, std::nullopt)));
    for (const Ply& ply : game) {
      frames.push_back(json::stringify(testing_support::observationMessage(
          "m", "r" + std::to_string(revision), revision, ply.fen, {ply.from, ply.to}, ply.to)));
      ++revision;
    }
    for (const std::string& frame : frames) {
      const auto start = std::chrono::steady_clock::now();
      host.send(frame);
      if (!host.receive(5000)) state.SkipWithError("no reply");
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    host.closeInput();
    host.exitCode(5000);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["requests"] = static_cast<double>(micros.size());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

BENCHMARK(BM_SceneComputeLatency)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
