// The cloud client's own costs: a cache hit, and a service answer of five
// lines of twenty moves parsed and validated. The hit is served after one
// real answer from the loopback test server. And the time from a cancel to
// the end of a request the loopback server never answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "lichess/cloud_eval.h"
#include "support/cloud_server.h"

namespace {

using namespace tarn;

constexpr std::string_view kFen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

AnalysisRequest request(std::string_view fen, int multiPv) {
  AnalysisRequest r;
  r.fen = std::string(fen);
  r.sideToMove = chess::kWhite;
  r.engine = EngineId::kStockfish;
  r.depth = 20;
  r.multiPv = multiPv;
  return r;
}

// Five legal lines of twenty moves, each starting with a different move.
std::string fiveLineAnswer() {
  const chess::Position start = chess::parseFen(kFen);
  const chess::MoveList firstMoves = chess::legalMoves(start);
  std::string pvs;
  for (std::size_t line = 0; line < 5; ++line) {
    chess::Position p = start;
    std::string moves;
    for (std::size_t ply = 0; ply < 20; ++ply) {
      const chess::MoveList legal = chess::legalMoves(p);
      const chess::Move move = ply == 0 ? firstMoves[line * 3] : legal[(ply * 7 + line) % legal.size()];
      moves += (ply ? " " : "") + chess::moveToUci(move);
      p = chess::applyMove(p, move);
    }
    pvs += std::string(line ? "," : "") + R"({"moves":")" + moves + R"(","cp":)" + std::to_string(40 - line * 7) + "}";
  }
  return R"({"fen":")" + std::string(kFen) + R"(","knodes":231574,"depth":45,"pvs":[)" + pvs + "]}";
}

void BM_CloudCacheHit(benchmark::State& state) {
  testing_support::CloudServer server;
  testing_support::Reply reply;
  reply.body = fiveLineAnswer();
  server.queue({reply});
  lichess::resetCloudEvalState();
  lichess::CloudEvalClient client(server.baseUrl(), server.caFile());
  if (client.evaluate(request(kFen, 5)).kind != lichess::CloudEvalKind::Found) {
    state.SkipWithError("the loopback server's answer was not accepted");
    return;
  }
  // Same position, other clocks: answered from the cache.
  const AnalysisRequest again = request("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 9", 5);
  for (auto _ : state) {
    lichess::CloudEvalResult result = client.evaluate(again);
    benchmark::DoNotOptimize(result);
  }
  if (server.requests().size() != 1) state.SkipWithError("a cache hit reached the server");
}
BENCHMARK(BM_CloudCacheHit)->Unit(benchmark::kMicrosecond);

void BM_CloudAnswerParsedAndValidated(benchmark::State& state) {
  const std::string body = fiveLineAnswer();
  const AnalysisRequest asked = request(kFen, 5);
  for (auto _ : state) {
    lichess::CloudEvaluation parsed = lichess::parseCloudEvalResponse(body, asked, 65536);
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_CloudAnswerParsedAndValidated)->Unit(benchmark::kMicrosecond);

// From the cancel to the evaluation's return, 100 ms into a request that
// would otherwise wait out its 1.5 s limit; cancel_ms is the median.
void BM_CloudCancelDuringWait(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  testing_support::CloudServer server;
  testing_support::Reply hung;
  hung.delaySeconds = 5;
  server.byDefault(hung);
  lichess::CloudEvalClient client(server.baseUrl(), server.caFile());
  std::vector<double> waits;
  for (auto _ : state) {
    lichess::resetCloudEvalState();
    std::atomic<bool> cancel{false};
    Clock::time_point ended;
    lichess::CloudEvalResult result;
    std::thread caller([&] {
      result = client.evaluate(request(kFen, 5), tarn::CancelToken([&] { return cancel.load(); }));
      ended = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point cancelled = Clock::now();
    cancel = true;
    caller.join();
    if (result.message != lichess::kCanceledMessage) return state.SkipWithError(result.message.c_str());
    waits.push_back(std::chrono::duration<double, std::milli>(ended - cancelled).count());
  }
  std::sort(waits.begin(), waits.end());
  state.counters["cancel_ms"] = waits[waits.size() / 2];
  state.counters["max_cancel_ms"] = waits.back();
}
BENCHMARK(BM_CloudCancelDuringWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
