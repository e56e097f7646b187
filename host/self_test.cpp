#include "host/self_test.h"

#include <cstdio>
#include <optional>
#include <string>

#include "chess/fen.h"
#include "chess/notation.h"
#include "engine/cpu_features.h"
#include "engine/engine_catalog.h"
#include "engine/evidence_floor.h"
#include "engine/uci_session.h"
#include "platform/paths.h"
#include "platform/process_entry.h"
#include "wire/engine_failure_codes.h"

namespace tarn {
namespace {

constexpr int kPassed = 0;
constexpr int kNoEngine = 11;
constexpr int kEngineFailed = 12;
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kQueenExposureFen = "rn1qkbnr/pp2pppp/2p5/3pN2b/2PP4/8/PP2PPPP/RNBQKB1R w KQkq - 4 5";

[[noreturn]] void fail(const std::string& message) {
  throw EngineFailure(EngineFailureKind::kSelfTestFailed, message, false);
}

std::string hostDirectory() { return parentDirectory(platform::executablePath()); }

AnalysisRequest search(std::string id, EngineId engine, std::string fen, std::uint32_t depth, std::int32_t nodes,
                       std::int32_t multiPv, std::uint32_t moveTimeMs, std::int32_t timeoutMs, std::string purpose) {
  AnalysisRequest r;
  r.id = std::move(id);
  r.fen = std::move(fen);
  r.sideToMove = chess::kWhite;
  r.engine = engine;
  r.depth = depth;
  r.nodes = nodes;
  r.multiPv = multiPv;
  r.hashMb = 16;
  r.moveTimeMs = moveTimeMs;
  r.timeoutMs = timeoutMs;
  r.threads = 1;
  r.purpose = std::move(purpose);
  return r;
}

const CancelToken kNeverCancel;
const UciSession::ProgressCallback kIgnoreProgress = [](const AnalysisProgress&) {};

bool hasScoredFirstLine(const AnalysisOutput& out) {
  // Every parsed line carries a score, so a first line with moves is a scored one.
  return !out.lines.empty() && !out.lines.front().pv.empty() && out.depth >= 1;
}

// A best move that the first line starts with and that is legal where it was searched.
bool isScoredBestMoveLine(const AnalysisOutput& out) {
  if (!out.bestMove || !hasScoredFirstLine(out) || out.lines.front().pv.front() != *out.bestMove) return false;
  try {
    return chess::parseUciMove(chess::parseFen(out.fen), *out.bestMove).has_value();
  } catch (const chess::Error&) {
    return false;
  }
}

// Runs a search in which cancellation is a failure of `step`.
AnalysisOutput run(UciSession& session, const AnalysisRequest& request, const std::string& step) {
  try {
    return session.analyze(request, kNeverCancel, kIgnoreProgress);
  } catch (const Canceled&) {
    fail(step);
  }
}

const AnalysisLine* exactCpLineFor(const AnalysisOutput& out, const std::string& move) {
  for (const AnalysisLine& line : out.lines) {
    if (line.score.isCp() && line.score.isExact() && !line.pv.empty() && line.pv.front() == move) return &line;
  }
  return nullptr;
}

// One Stockfish build through every step; returns the line to print.
std::string testStockfishBuild(const EngineDescriptor& build, const CpuFeatures& cpu) {
  UciSession session(build, cpu.logicalProcessors);

  bool cancel = false;
  bool canceledWithBestMove = false;
  try {
    session.analyze(
        search("installer-self-test", EngineId::kStockfish, kStartFen, 24, 0, 1, 5000, 5000, "installer-self-test"),
        CancelToken([&] { return cancel; }), [&](const AnalysisProgress&) { cancel = true; });
  } catch (const Canceled& canceled) {
    canceledWithBestMove = canceled.engineReusable();
  } catch (const EngineFailure&) {
  }
  const int pid = session.processId();
  if (!canceledWithBestMove || pid == 0) fail("Stockfish did not complete a reusable stop/bestmove cancellation");

  const std::string resumeFailure = "Stockfish did not reuse one PID across cancel and repeated searches";
  std::string engineName;
  for (const char* id : {"installer-self-test-resume-1", "installer-self-test-resume-2"}) {
    AnalysisOutput out = run(session, search(id, EngineId::kStockfish, kStartFen, 8, 0, 1, 250, 5000, "installer-self-test"),
                             resumeFailure);
    if (!hasScoredFirstLine(out)) fail(resumeFailure);
    if (engineName.empty()) engineName = out.engineName;
  }
  if (session.processId() != pid) fail(resumeFailure);

  const std::string baselineFailure = "Stockfish did not produce the e2 regression baseline";
  const AnalysisRequest baselineRequest =
      search("installer-self-test-e2-baseline", EngineId::kStockfish, kQueenExposureFen, 14, 0, 2, 5000, 15000, "position");
  AnalysisOutput baseline = run(session, baselineRequest, baselineFailure);
  // The regression compares the restricted lines with this baseline, so it
  // must be as well founded as they are.
  if (!hasScoredFirstLine(baseline) || !baseline.bestMove || !meetsRestrictedEvidenceFloor(baselineRequest, baseline)) {
    fail(baselineFailure);
  }

  const std::string regression = "Stockfish failed the paired e2 queen-exposure grading regression";
  AnalysisRequest restrictedRequest = search("installer-self-test-e2-restricted", EngineId::kStockfish, kQueenExposureFen, 14,
                                             0, 3, 5000, 15000, "scene-validation");
  restrictedRequest.searchmoves = {*baseline.bestMove, "e2e3", "e2e4"};
  AnalysisOutput restricted = run(session, restrictedRequest, regression);
  const AnalysisLine* best = exactCpLineFor(restricted, *baseline.bestMove);
  const AnalysisLine* e2e3 = exactCpLineFor(restricted, "e2e3");
  const AnalysisLine* e2e4 = exactCpLineFor(restricted, "e2e4");
  constexpr std::int32_t kExposureMarginCp = 250;
  if (!meetsRestrictedEvidenceFloor(restrictedRequest, restricted) || !best || !e2e3 || !e2e4 ||
      restricted.bestMove != baseline.bestMove || best->score.value - e2e3->score.value < kExposureMarginCp ||
      best->score.value - e2e4->score.value < kExposureMarginCp) {
    fail(regression);
  }
  return "Stockfish self-test passed: " + engineName + " [" + build.flavor + "] depth " +
         std::to_string(restricted.depth) + " bestmove " + *restricted.bestMove + " persistent-pid " +
         std::to_string(session.processId());
}

int runStockfishSelfTest() {
  const CpuFeatures cpu = queryCpuFeatures();
  const std::vector<EngineDescriptor> builds = discoverStockfish(hostDirectory(), cpu);
  std::optional<EngineFailure> lastFailure;
  for (const EngineDescriptor& build : builds) {
    if (!build.available) continue;
    try {
      std::printf("%s\n", testStockfishBuild(build, cpu).c_str());
      std::fflush(stdout);
      return kPassed;
    } catch (const EngineFailure& failure) {
      lastFailure = failure;
    }
  }
  if (!lastFailure) {
    std::fprintf(stderr, "Stockfish self-test failed: no compatible executable\n");
    return kNoEngine;
  }
  std::fprintf(stderr, "Stockfish self-test failed: %s: %s\n",
               std::string(wire::errorCode(lastFailure->kind())).c_str(), lastFailure->what());
  return kEngineFailed;
}

int runNeuralEngineSelfTest(EngineId engine) {
  const CpuFeatures cpu = queryCpuFeatures();
  const std::string directory = hostDirectory();
  const EngineDescriptor descriptor = engine == EngineId::kMaia ? discoverMaia(directory) : discoverLc0(directory);
  const std::string label = engine == EngineId::kMaia ? "Maia 1900" : "Lc0";
  if (!descriptor.available) {
    std::fprintf(stderr, "%s self-test failed: executable or network is not installed\n", label.c_str());
    return kNoEngine;
  }
  try {
    UciSession session(descriptor, cpu.logicalProcessors);
    const std::int32_t nodes = engine == EngineId::kMaia ? 1 : 128;
    const std::string searchFailure = label + " did not return a legal bestmove-bound scored PV from a supervised process";
    std::optional<AnalysisOutput> first;
    for (const char* suffix : {"-1", "-2"}) {
      AnalysisOutput out = run(session,
                               search("installer-self-test-" + std::string(engineIdName(engine)) + suffix, engine, kStartFen, 4, nodes, 1, 0,
                                      60000, "installer-self-test"),
                               searchFailure);
      if (!isScoredBestMoveLine(out) || session.processId() == 0) fail(searchFailure);
      if (!first) first = out;
    }
    std::int32_t lastNodes = nodes;
    if (engine != EngineId::kMaia) {
      const std::string restrictedFailure = "Lc0 did not return a capability-proven fresh-WDL restricted MultiPV cohort";
      AnalysisRequest request = search("installer-self-test-lc0-restricted", engine, kStartFen, 4, 512, 3, 0, 60000,
                                       "scene-validation");
      request.searchmoves = {"d2d4", "e2e4", "g1f3"};
      AnalysisOutput out = run(session, request, restrictedFailure);
      const bool everyLineProven = std::all_of(out.lines.begin(), out.lines.end(), [](const AnalysisLine& line) {
        return line.hasWdl() && line.nodes.value_or(0) >= 1;
      });
      if (!meetsRestrictedEvidenceFloor(request, out) || !everyLineProven || !out.nodesAsPlayouts ||
          !out.perPvCounters || !out.wdlCalibrated || !isScoredBestMoveLine(out) || session.processId() == 0) {
        fail(restrictedFailure);
      }
      lastNodes = request.nodes;
    }
    std::printf("%s self-test passed: %s [%s] nodes %d bestmove %s supervised-pid %d\n", label.c_str(),
                first->engineName.c_str(), descriptor.flavor.c_str(), lastNodes, first->bestMove->c_str(),
                session.processId());
    std::fflush(stdout);
    return kPassed;
  } catch (const EngineFailure& failure) {
    std::fprintf(stderr, "%s self-test failed: %s: %s\n", label.c_str(),
                 std::string(wire::errorCode(failure.kind())).c_str(), failure.what());
    return kEngineFailed;
  }
}

constexpr SelfTest kSelfTests[] = {
    {"--self-test-stockfish", [] { return runStockfishSelfTest(); }},
    {"--self-test-lc0", [] { return runNeuralEngineSelfTest(EngineId::kLc0); }},
    {"--self-test-maia", [] { return runNeuralEngineSelfTest(EngineId::kMaia); }},
};

}  // namespace

const SelfTest* findSelfTest(std::string_view argument) {
  for (const SelfTest& test : kSelfTests) {
    if (test.flag == argument) return &test;
  }
  return nullptr;
}

}  // namespace tarn
