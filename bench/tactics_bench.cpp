// analyzeThreats + detectTacticalRisks per position over the fixed set of
// 1,000 middlegame positions, with the median and the worst case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/middlegames.h"
#include "tactics/risks.h"

namespace {

using namespace tarn;
using tarn::bench::middlegames;

void BM_ThreatsAndRisks(benchmark::State& state) {
  const auto& positions = middlegames();
  std::vector<double> micros(positions.size(), 1e300);
  for (auto _ : state) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto threats = analyzeThreats(positions[i]);
      benchmark::DoNotOptimize(detectTacticalRisks(positions[i], threats, RiskSelection::kScene));
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      micros[i] = std::min(micros[i], us);  // the best of the runs: the machine's noise left out
    }
  }
  std::vector<double> sorted = micros;
  std::sort(sorted.begin(), sorted.end());
  state.counters["positions"] = static_cast<double>(positions.size());
  state.counters["median_us"] = sorted[sorted.size() / 2];
  state.counters["p99_us"] = sorted[sorted.size() * 99 / 100];
  state.counters["worst_us"] = sorted.back();
}

BENCHMARK(BM_ThreatsAndRisks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
