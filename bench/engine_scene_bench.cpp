// Engine-backed scene.compute requests through a running host with Debian's
// Stockfish beside it: the host's overhead against the same searches piped
// straight into Stockfish, a repeated request answered from the cache, and
// the time from scene.cancel to its answer and on to the next request's
// first progress message.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/engine_support.h"
#include "bench/installed_host.h"
#include "chess/fen.h"
#include "json/json.h"
#include "platform/child_process.h"
#include "scene/request_fixture.h"
#include "tools/native_client.h"

namespace {

using namespace tarn;
using Clock = std::chrono::steady_clock;

constexpr int kDepth = 13;
constexpr int kTimeoutMs = 60000;

const std::vector<std::string> kPositions = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rn1qkbnr/pp2pppp/2p5/3pN2b/2PP4/8/PP2PPPP/RNBQKB1R w KQkq - 4 5",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 4 11",
    "r2qr1k1/1b1nbppp/p2p1n2/1pp1p3/4P3/1BPP1N1P/PP1N1PP1/R1BQR1K1 w - - 1 12",
};

using bench::median;
using bench::stockfishPath;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scene.compute of `fen` whose only engine work is the baseline search:
// one line, one thread, 16 MiB of hash, no cloud.
std::string sceneRequest(const std::string& requestId, int revision, const std::string& fen, int depth,
                         const std::string& session = "") {
  using testing_support::withMember;
  json::Value m = testing_support::observationMessage("m-" + requestId, requestId, revision, fen, {}, std::nullopt);
  // Unrelated positions on one board would wait as an unexplained change:
  // each gets its own board unless one is named.
  m = withMember(m, {"request", "sessionId"}, json::Value(session.empty() ? "board-" + requestId : session));
  m = withMember(m, {"request", "observation", "fenCandidate"}, json::Value(fen));
  m = withMember(m, {"request", "observation", "detectedPlayerColor"},
                 json::Value(fen.find(" w ") != std::string::npos ? "white" : "black"));
  for (const char* off : {"showBlunderDetection", "showOpponentMoveEvaluation", "showPreMoveBlunderHints",
                          "validateTacticalRisksWithEngine"}) {
    m = withMember(m, {"request", "preferences", off}, json::Value(false));
  }
  m = withMember(m, {"request", "preferences", "showForcedTacticalLine"}, json::Value(true));
  m = withMember(m, {"request", "preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  for (auto [key, value] : {std::pair{"depth", depth}, {"multiPv", 1}, {"hashMb", 16}, {"threads", 1}}) {
    m = withMember(m, {"request", "preferences", "engine", key}, json::Value(value));
  }
  return json::stringify(m);
}

// Stockfish driven over its pipes with the settings the host applies.
class DirectStockfish {
 public:
  explicit DirectStockfish(const std::string& path) : engine_(platform::ChildOptions{path, {}, "", false}) {
    engine_.writeAll("uci\n");
    waitFor("uciok");
    engine_.writeAll("setoption name Threads value 1\nsetoption name Hash value 16\nsetoption name MultiPV value 1\n"
                  "setoption name UCI_ShowWDL value true\nisready\n");
    waitFor("readyok");
  }
  ~DirectStockfish() { engine_.writeAll("quit\n"); }
  void search(const std::string& fen, int depth) {
    engine_.writeAll("position fen " + fen + "\ngo depth " + std::to_string(depth) + "\n");
    waitFor("bestmove");
  }

 private:
  void waitFor(const std::string& prefix) {
    for (;;) {
      std::size_t at;
      while ((at = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        if (line.rfind(prefix, 0) == 0) return;
      }
      engine_.read(buffer_, 1000);
    }
  }
  platform::ChildProcess engine_;
  std::string buffer_;
};

// Each round: a fresh host and a fresh Stockfish, each warmed by one search,
// then the same positions through both, one after the other.
void BM_EngineSceneOverhead(benchmark::State& state) {
  if (stockfishPath().empty()) return state.SkipWithError("Debian's stockfish is not installed");
  std::vector<double> host, direct;
  int round = 0;
  for (auto _ : state) {
    bench::InstalledHost installed(TARN_HOST_PATH, "engine-bench", kTimeoutMs);
    int revision = 0;
    installed.until(sceneRequest("warm-" + std::to_string(round), revision++, std::string(chess::kStartFen), 4),
                    "scene.result");
    DirectStockfish piped(installed.stockfish());
    piped.search(std::string(chess::kStartFen), 4);
    for (const std::string& fen : kPositions) {
      auto start = Clock::now();
      json::Value result = installed.until(sceneRequest("r" + std::to_string(round) + "-" + std::to_string(revision),
                                                        revision, fen, kDepth),
                                           "scene.result");
      ++revision;
      if (json::find(result, "type")->asString() != "scene.result") return state.SkipWithError("no scene.result");
      if (!json::find(*json::find(*json::find(result, "scene"), "runtime"), "engineName")) {
        static std::string why;
        why = "no engine search: " + json::stringify(*json::find(result, "scene"));
        return state.SkipWithError(why.c_str());
      }
      host.push_back(msSince(start));
      start = Clock::now();
      piped.search(fen, kDepth);
      direct.push_back(msSince(start));
    }
    ++round;
  }
  const double h = median(host), d = median(direct);
  state.counters["host_median_ms"] = h;
  state.counters["direct_median_ms"] = d;
  state.counters["overhead_ms"] = h - d;
  state.counters["overhead_pct"] = d > 0 ? (h - d) * 100 / d : 0;
}

// The same request again (a newer revision of an unchanged board): no search.
void BM_CacheHitRoundTrip(benchmark::State& state) {
  if (stockfishPath().empty()) return state.SkipWithError("Debian's stockfish is not installed");
  bench::InstalledHost installed(TARN_HOST_PATH, "engine-bench", kTimeoutMs);
  int revision = 0;
  installed.until(sceneRequest("first", revision++, kPositions[0], kDepth, "bench"), "scene.result");
  std::vector<double> trips;
  for (auto _ : state) {
    const std::string frame = sceneRequest("again-" + std::to_string(revision), revision, kPositions[0], kDepth, "bench");
    ++revision;
    const auto start = Clock::now();
    installed.client().send(frame);
    auto reply = installed.client().receive(kTimeoutMs);
    trips.push_back(msSince(start));
    if (!reply || json::find(testing_support::parseJson(*reply), "type")->asString() != "scene.result") {
      return state.SkipWithError("the repeated request was not answered with its scene alone");
    }
  }
  state.counters["median_ms"] = median(trips);
}

// A deep search cancelled at its first progress message, then a new request
// on another board: how soon the cancel is answered, and how soon the next
// search reports progress on the same engine.
void BM_CancelLatency(benchmark::State& state) {
  if (stockfishPath().empty()) return state.SkipWithError("Debian's stockfish is not installed");
  bench::InstalledHost installed(TARN_HOST_PATH, "engine-bench", kTimeoutMs);
  int revision = 0;
  installed.until(sceneRequest("warm", revision++, std::string(chess::kStartFen), 4), "scene.result");
  std::vector<double> toCancelled, toNextProgress;
  int round = 0;
  for (auto _ : state) {
    const std::string deep = "deep-" + std::to_string(round);
    installed.until(sceneRequest(deep, revision++, kPositions[round % kPositions.size()], 28),
                    "scene.progress");
    auto start = Clock::now();
    json::Value answer = installed.until(
        R"({"version":2,"type":"scene.cancel","messageId":"c-)" + deep + R"(","requestId":")" + deep +
            R"(","preserveObservation":true})",
        "error");
    toCancelled.push_back(msSince(start));
    if (json::find(answer, "code")->asString() != "CANCELLED") return state.SkipWithError("not CANCELLED");
    start = Clock::now();
    const std::string next = "next-" + std::to_string(round);
    // A position seen before would be answered from the cache without a
    // search: every round asks for a position and depth not searched yet.
    const int nextDepth = kDepth + round / static_cast<int>(kPositions.size());
    json::Value progress =
        installed.until(sceneRequest(next, revision++, kPositions[(round + 1) % kPositions.size()], nextDepth),
                        "scene.progress");
    toNextProgress.push_back(msSince(start));
    if (json::find(progress, "type")->asString() != "scene.progress") return state.SkipWithError("no progress");
    installed.until("", "scene.result");
    ++round;
  }
  state.counters["cancel_median_ms"] = median(toCancelled);
  state.counters["next_progress_median_ms"] = median(toNextProgress);
}

BENCHMARK(BM_EngineSceneOverhead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CacheHitRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_CancelLatency)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

}  // namespace
