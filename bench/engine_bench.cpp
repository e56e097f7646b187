// What our UCI layer costs on top of Stockfish: the same searches through
// UciSession and piped straight into the engine, engine start-up, and a kept
// session against a fresh process per search.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/engine_support.h"
#include "bench/raw_engine.h"
#include "engine/uci_session.h"
#include "platform/child_process.h"

namespace {

using namespace tarn;

using bench::stockfishPath;

EngineDescriptor stockfish() { return {"stockfish", "Stockfish 18", "universal", stockfishPath(), true, {}}; }

const std::vector<std::string> kPositions = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rn1qkbnr/pp2pppp/2p5/3pN2b/2PP4/8/PP2PPPP/RNBQKB1R w KQkq - 4 5",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

AnalysisRequest depthRequest(const std::string& fen, std::uint32_t depth) {
  AnalysisRequest r;
  r.id = "bench";
  r.fen = fen;
  r.sideToMove = fen.find(" w ") != std::string::npos ? chess::kWhite : chess::kBlack;
  r.engine = EngineId::kStockfish;
  r.depth = depth;
  r.multiPv = 1;
  r.hashMb = 16;
  r.timeoutMs = 60000;
  r.threads = 1;
  r.purpose = "position";
  return r;
}

const CancelToken kNever;
const UciSession::ProgressCallback kQuiet = [](const AnalysisProgress&) {};

void BM_Depth12_UciSession(benchmark::State& state) {
  UciSession session(stockfish(), 1);
  session.analyze(depthRequest(kPositions[0], 1), kNever, kQuiet);  // handshake and settings out of the timing
  for (auto _ : state) {
    for (const std::string& fen : kPositions) benchmark::DoNotOptimize(session.analyze(depthRequest(fen, 12), kNever, kQuiet));
  }
}

// The same engine settings and searches, written and read without our layer.
void BM_Depth12_RawPipe(benchmark::State& state) {
  bench::RawEngine engine(stockfishPath());
  engine.write("uci\n");
  engine.waitFor("uciok");
  engine.write("setoption name Threads value 1\nsetoption name Hash value 16\nsetoption name MultiPV value 1\n"
               "setoption name UCI_ShowWDL value true\nisready\n");
  engine.waitFor("readyok");
  for (auto _ : state) {
    for (const std::string& fen : kPositions) {
      engine.write("position fen " + fen + "\ngo depth 12\n");
      engine.waitFor("bestmove");
    }
  }
  engine.quit();
}

void BM_StartToUciok(benchmark::State& state) {
  for (auto _ : state) {
    EngineProcess process = EngineProcess::start(stockfish());
    process.writeLine("uci");
    while (process.readLine(5000) != "uciok") {
    }
    state.PauseTiming();
    process.close();
    state.ResumeTiming();
  }
}

void BM_Depth8_KeptSession(benchmark::State& state) {
  UciSession session(stockfish(), 1);
  session.analyze(depthRequest(kPositions[1], 1), kNever, kQuiet);
  for (auto _ : state) benchmark::DoNotOptimize(session.analyze(depthRequest(kPositions[1], 8), kNever, kQuiet));
}

void BM_Depth8_FreshProcess(benchmark::State& state) {
  for (auto _ : state) {
    UciSession session(stockfish(), 1);
    benchmark::DoNotOptimize(session.analyze(depthRequest(kPositions[1], 8), kNever, kQuiet));
  }
}

BENCHMARK(BM_Depth12_UciSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Depth12_RawPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_StartToUciok)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Depth8_KeptSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Depth8_FreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
