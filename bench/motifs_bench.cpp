// explainMove per legal move and explainLine per 12-ply line over the fixed
// set of 1,000 middlegame positions, with the median and the tail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/middlegames.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "tactics/motifs.h"

namespace {

using namespace tarn;
using tarn::bench::middlegames;

constexpr std::size_t kLinePlies = 12;

// A fixed 12-ply line from each position: captures first, otherwise a move
// picked by a small deterministic generator. Positions whose line ends early
// (mate, stalemate) are left out.
struct BenchLine {
  chess::Position start;
  std::vector<ReplayedPly> plies;
};

const std::vector<BenchLine>& benchLines() {
  static const std::vector<BenchLine> lines = [] {
    std::vector<BenchLine> out;
    std::uint32_t seed = 12345;
    for (const chess::Position& start : middlegames()) {
      chess::Position p = start;
      std::vector<std::string> uci;
      for (std::size_t ply = 0; ply < kLinePlies; ++ply) {
        const chess::MoveList moves = chess::legalMoves(p);
        if (moves.empty()) break;
        seed = seed * 1664525u + 1013904223u;
        const chess::Move* capture = std::find_if(
            moves.begin(), moves.end(), [](const chess::Move& m) { return (m.flags & chess::kCaptureFlag) != 0; });
        const chess::Move& m = capture != moves.end() && seed % 2 == 0 ? *capture : moves[(seed >> 8) % moves.size()];
        uci.push_back(chess::moveToUci(m));
        p = chess::applyMove(p, m);
      }
      std::vector<ReplayedPly> plies = replayLine(start, uci, start.sideToMove);
      if (plies.size() == kLinePlies) out.push_back({start, std::move(plies)});
    }
    return out;
  }();
  return lines;
}

void report(benchmark::State& state, std::vector<double> micros, const char* count) {
  std::sort(micros.begin(), micros.end());
  state.counters[count] = static_cast<double>(micros.size());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["worst_us"] = micros.back();
}

void BM_ExplainMove(benchmark::State& state) {
  struct Case {
    const chess::Position* position;
    chess::Move move;
  };
  std::vector<Case> cases;
  for (const chess::Position& p : middlegames()) {
    for (const chess::Move& m : chess::legalMoves(p)) cases.push_back({&p, m});
  }
  std::vector<double> micros(cases.size(), 1e300);
  for (auto _ : state) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(explainMove(*cases[i].position, cases[i].move));
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      micros[i] = std::min(micros[i], us);  // the best of the runs: the machine's noise left out
    }
  }
  report(state, std::move(micros), "moves");
}

void BM_ExplainLine(benchmark::State& state) {
  const auto& lines = benchLines();
  std::vector<double> micros(lines.size(), 1e300);
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(explainLine(lines[i].start, lines[i].plies));
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      micros[i] = std::min(micros[i], us);
    }
  }
  report(state, std::move(micros), "lines");
}

BENCHMARK(BM_ExplainMove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExplainLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
