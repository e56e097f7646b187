// Per-call costs of the chess primitives over a fixed, reproducible set of
// positions (seeded random games), and perft speed.
#include <benchmark/benchmark.h>

#include <random>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "chess/perft.h"

namespace {

using namespace tarn::chess;

constexpr std::string_view kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

const std::vector<Position>& positions() {
  static const std::vector<Position> set = [] {
    std::vector<Position> out;
    std::mt19937_64 rng(12345);
    while (out.size() < 1000) {
      Position p = parseFen(kStartFen);
      for (int ply = 0; ply < 80; ++ply) {
        MoveList moves = legalMoves(p);
        if (moves.empty()) break;
        p = applyMove(p, moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)]);
        if (ply >= 10 && ply % 7 == 3) out.push_back(p);
      }
    }
    out.resize(1000);
    return out;
  }();
  return set;
}

void BM_LegalMoves(benchmark::State& state) {
  const auto& set = positions();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(legalMoves(set[i]).size());
    i = (i + 1) % set.size();
  }
}

void BM_ApplyMove(benchmark::State& state) {
  const auto& set = positions();
  std::vector<std::pair<const Position*, Move>> work;
  for (const Position& p : set) {
    for (const Move& m : legalMoves(p)) work.emplace_back(&p, m);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(applyMove(*work[i].first, work[i].second));
    i = (i + 1) % work.size();
  }
}

void BM_ToSan(benchmark::State& state) {
  const auto& set = positions();
  std::vector<std::pair<const Position*, Move>> work;
  for (const Position& p : set) {
    MoveList moves = legalMoves(p);
    if (!moves.empty()) work.emplace_back(&p, moves[moves.size() / 2]);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(toSan(*work[i].first, work[i].second));
    i = (i + 1) % work.size();
  }
}

void perftBench(benchmark::State& state, std::string_view fen, int depth) {
  const Position p = parseFen(fen);
  std::uint64_t nodes = 0;
  for (auto _ : state) nodes += perft(p, depth);
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_PerftStartDepth5(benchmark::State& s) { perftBench(s, kStartFen, 5); }
void BM_PerftKiwipeteDepth4(benchmark::State& s) { perftBench(s, kKiwipete, 4); }

BENCHMARK(BM_LegalMoves);
BENCHMARK(BM_ApplyMove);
BENCHMARK(BM_ToSan);
BENCHMARK(BM_PerftStartDepth5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftKiwipeteDepth4)->Unit(benchmark::kMillisecond);

}  // namespace
