// The opening index: its one-time build on first use, the memory it holds,
// and lookups afterwards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "openings/guide.h"

namespace {

using namespace tarn;

// Resident memory of this process in KiB.
long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

chess::Position najdorf() {
  chess::Position p = chess::parseFen(chess::kStartFen);
  for (const char* m : {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"}) {
    p = chess::applyMove(p, *chess::parseUciMove(p, m));
  }
  return p;
}

// Must run first in the process: the index is built by the first lookup.
void BM_IndexBuildOnFirstLookup(benchmark::State& state) {
  const chess::Position p = najdorf();
  double ms = 0;
  long kib = 0;
  for (auto _ : state) {
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(openings::lookupOpening(p));
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    kib = residentKiB() - before;
  }
  state.counters["build_ms"] = ms;
  state.counters["index_KiB"] = static_cast<double>(kib);
}

void BM_LookupNajdorf(benchmark::State& state) {
  const chess::Position p = najdorf();
  for (auto _ : state) benchmark::DoNotOptimize(openings::lookupOpening(p));
}

void BM_LookupStartPosition(benchmark::State& state) {
  const chess::Position p = chess::parseFen(chess::kStartFen);
  for (auto _ : state) benchmark::DoNotOptimize(openings::lookupOpening(p));
}

BENCHMARK(BM_IndexBuildOnFirstLookup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupNajdorf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupStartPosition)->Unit(benchmark::kMicrosecond);

}  // namespace
