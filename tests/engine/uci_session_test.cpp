#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>

#include "engine/engine_errors.h"
#include "engine/evidence_floor.h"
#include "engine/uci_session.h"
#include "support/installed_engines.h"
#include "support/start_search.h"
#include "wire/engine_failure_codes.h"

namespace tarn {
namespace {

using testing_support::HostFolder;

constexpr const char* kStart = testing_support::kStartFen;

AnalysisRequest request(EngineId engine, std::uint32_t depth = 8, std::int32_t multiPv = 1) {
  return testing_support::startSearch(engine, depth, multiPv);
}

const CancelToken kNever;
const UciSession::ProgressCallback kQuiet = [](const AnalysisProgress&) {};

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineFailure& e) {
    return std::string(wire::errorCode(e.kind())) + ": " + e.what();
  } catch (const Canceled& e) {
    return std::string("canceled ") + (e.engineReusable() ? "reusable" : "not reusable");
  }
  return "";
}

std::vector<std::string> logged(HostFolder& folder) {
  std::ifstream in(folder.engines() / "fake-engine.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UciSession, ThreadCountKeepsProcessorsInReserve) {
  struct Case {
    std::uint32_t processors;
    std::int32_t requested, expected;
  } cases[] = {{8, 0, 6}, {4, 0, 3}, {1, 0, 1}, {64, 0, 30}, {2, 0, 2}, {3, 0, 2}, {8, 12, 8}, {64, 40, 32}, {4, 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(UciSession::threadCount(c.processors, c.requested), c.expected);
}

class RealStockfish : public testing::Test {
 protected:
  void SetUp() override {
    TARN_REQUIRE_STOCKFISH();
    session_ = std::make_unique<UciSession>(folder_.stockfish(), 2);
  }
  HostFolder folder_{"stockfish"};
  std::unique_ptr<UciSession> session_;
};

TEST_F(RealStockfish, MultiPvAnalysisGivesACompleteCohort) {
  std::vector<AnalysisProgress> reports;
  AnalysisOutput out = session_->analyze(request(EngineId::kStockfish, 10, 3), kNever,
                                         [&](const AnalysisProgress& p) { reports.push_back(p); });
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.depth, 10);
  std::set<std::string> firstMoves;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.lines[i].multipv, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(out.lines[i].depth, 10);
    firstMoves.insert(out.lines[i].pv.front());
  }
  EXPECT_EQ(firstMoves.size(), 3u);
  EXPECT_EQ(out.bestMove, out.lines[0].pv.front());
  EXPECT_EQ(out.engine.id, "stockfish");
  EXPECT_EQ(out.hashMb, 16u);
  EXPECT_EQ(out.activeThreads, 1);
  EXPECT_EQ(out.fen, kStart);
  EXPECT_TRUE(out.wdlCalibrated);
  EXPECT_NE(out.engineName.find("Stockfish"), std::string::npos);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().currentDepth, 10);
  EXPECT_LE(reports.back().progressRatio, 0.99);
  EXPECT_TRUE(meetsEvidenceFloor(request(EngineId::kStockfish, 10, 3), out));
  EXPECT_FALSE(meetsEvidenceFloor(request(EngineId::kStockfish, 12, 3), out)) << "shallower than asked";
}

TEST_F(RealStockfish, SearchmovesRestrictTheCohort) {
  AnalysisRequest r = request(EngineId::kStockfish, 8, 3);
  r.searchmoves = {"a2a3", "h2h4", "g1h3"};
  AnalysisOutput out = session_->analyze(r, kNever, kQuiet);
  std::set<std::string> firstMoves;
  for (const auto& line : out.lines) firstMoves.insert(line.pv.front());
  EXPECT_EQ(firstMoves, (std::set<std::string>{"a2a3", "h2h4", "g1h3"}));
  EXPECT_TRUE(meetsRestrictedEvidenceFloor(r, out));
}

TEST_F(RealStockfish, CancelThenSearchAgainOnTheSameProcess) {
  bool cancel = false;
  AnalysisRequest deep = request(EngineId::kStockfish, 40);
  EXPECT_EQ(failure([&] {
              session_->analyze(deep, CancelToken([&] { return cancel; }),
                                [&](const AnalysisProgress&) { cancel = true; });
            }),
            "canceled reusable");
  const int pid = session_->processId();
  ASSERT_GT(pid, 0);
  AnalysisOutput out = session_->analyze(request(EngineId::kStockfish, 6), kNever, kQuiet);
  EXPECT_EQ(out.depth, 6);
  EXPECT_EQ(session_->processId(), pid);
  EXPECT_EQ(
      failure([&] { session_->analyze(request(EngineId::kStockfish), CancelToken([] { return true; }), kQuiet); }),
      "canceled reusable")
      << "an already cancelled request does not start";
}

TEST_F(RealStockfish, DeadlineStopsTheSearchAndFails) {
  AnalysisRequest r = request(EngineId::kStockfish, 60);
  r.timeoutMs = 200;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failure([&] { session_->analyze(r, kNever, kQuiet); }), "engine_timeout: Native engine analysis timed out");
  // A depth-60 search runs for minutes: ending within a generous bound shows the deadline stopped it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Ends `pid` at once, as a kill from outside would.
void killProcess(int pid) {
#if defined(_WIN32)
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 9);
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
#else
  ::kill(pid, SIGKILL);
#endif
}

TEST_F(RealStockfish, AKilledEngineIsReported) {
  session_->analyze(request(EngineId::kStockfish, 4), kNever, kQuiet);
  killProcess(session_->processId());
  EXPECT_EQ(failure([&] { session_->analyze(request(EngineId::kStockfish, 4), kNever, kQuiet); }).rfind("engine_", 0), 0u);
  session_->close();
  EXPECT_EQ(session_->analyze(request(EngineId::kStockfish, 4), kNever, kQuiet).depth, 4) << "a new process after close";
}

TEST(UciSessionFake, SettingsAreSentOnlyWhenTheyChange) {
  HostFolder folder("settings");
  folder.fakeModes("log");
  UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
  session.analyze(request(EngineId::kStockfish, 3), kNever, kQuiet);
  session.analyze(request(EngineId::kStockfish, 3), kNever, kQuiet);
  AnalysisRequest bigger = request(EngineId::kStockfish, 3);
  bigger.hashMb = 64;
  session.analyze(bigger, kNever, kQuiet);
  AnalysisRequest wider = bigger;
  wider.multiPv = 2;
  session.analyze(wider, kNever, kQuiet);
  // Only what changed is sent: Hash again would clear Stockfish's table.
  EXPECT_EQ(logged(folder), (std::vector<std::string>{
                                "uci", "setoption name Threads value 1", "setoption name Hash value 16",
                                "setoption name MultiPV value 1", "setoption name UCI_ShowWDL value true", "isready",
                                "position fen " + std::string(kStart), "go depth 3",
                                "position fen " + std::string(kStart), "go depth 3",
                                "setoption name Hash value 64", "isready",
                                "position fen " + std::string(kStart), "go depth 3",
                                "setoption name MultiPV value 2", "isready",
                                "position fen " + std::string(kStart), "go depth 3"}));
}

TEST(UciSessionFake, IncompatibleEngines) {
  HostFolder folder("incompatible");
  folder.fakeModes("no-multipv hash-2048");
  UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
  EXPECT_EQ(session.analyze(request(EngineId::kStockfish, 3, 1), kNever, kQuiet).lines.size(), 1u);
  EXPECT_EQ(failure([&] { session.analyze(request(EngineId::kStockfish, 3, 2), kNever, kQuiet); }),
            "engine_incompatible: Native engine does not advertise a compatible MultiPV option");
  AnalysisRequest hash = request(EngineId::kStockfish, 3);
  hash.hashMb = 4096;
  EXPECT_EQ(failure([&] { session.analyze(hash, kNever, kQuiet); }),
            "engine_incompatible: Stockfish cannot apply the requested hash size");
}

TEST(UciSessionFake, MisbehavingEngines) {
  struct Case {
    const char* modes;
    const char* failure;
  } cases[] = {
      {"exit-on-go", "engine_exited: Native engine exited unexpectedly"},
      {"oversized", "engine_protocol_error: Native engine emitted an oversized line"},
      {"silent", "engine_protocol_error: Native engine returned no complete bestmove-bound MultiPV cohort"},
      {"slow", "engine_timeout: Native engine analysis timed out"},
  };
  for (const Case& c : cases) {
    HostFolder folder("misbehaving");
    folder.fakeModes(c.modes);
    UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
    AnalysisRequest r = request(EngineId::kStockfish, 3);
    r.timeoutMs = 300;
    EXPECT_EQ(failure([&] { session.analyze(r, kNever, kQuiet); }), c.failure) << c.modes;
  }
  HostFolder folder("handshake");
  folder.fakeModes("no-uciok");
  UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  EXPECT_EQ(failure([&] {
              session.analyze(request(EngineId::kStockfish), CancelToken([&] { return cancel.load(); }), kQuiet);
            }),
            "canceled not reusable")
      << "a handshake wait is cancelled too";
  canceller.join();
}

// A search cancelled or timed out without the engine's best move leaves that
// best move in the pipe; the next search must never take it for its own.
TEST(UciSessionFake, ASearchEndedWithoutItsBestMoveIsNotInheritedByTheNext) {
  const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  struct Case {
    const char* label;
    bool cancel;
    const char* failure;
  } cases[] = {{"cancelled", true, "canceled not reusable"},
               {"timed out", false, "engine_timeout: Native engine analysis timed out"}};
  for (const Case& c : cases) {
    HostFolder folder("late-bestmove");
    folder.fakeModes("late-bestmove log");
    UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
    AnalysisRequest first = request(EngineId::kStockfish, 5);
    first.timeoutMs = c.cancel ? 60000 : 100;
    bool cancel = false;
    EXPECT_EQ(failure([&] {
                session.analyze(first, CancelToken([&] { return cancel; }),
                                [&](const AnalysisProgress&) { cancel = c.cancel; });
              }),
              c.failure)
        << c.label;
    EXPECT_TRUE(session.outOfStep()) << c.label;
    const int stale = session.processId();
    AnalysisRequest next = request(EngineId::kStockfish, 3);
    next.fen = kAfterE4;
    next.sideToMove = chess::kBlack;
    AnalysisOutput out = session.analyze(next, kNever, kQuiet);
    EXPECT_EQ(out.fen, kAfterE4);
    EXPECT_EQ(out.depth, 3) << c.label;
    EXPECT_NE(session.processId(), stale) << c.label << ": a new process answers";
    EXPECT_FALSE(session.outOfStep());
  }
}

TEST(UciSessionFake, ACancelledReadinessCheckIsRepeatedBeforeTheNextSearch) {
  HostFolder folder("ready");
  folder.fakeModes("log");
  UciSession session(folder.fakeEngine("stockfish", "stockfish"), 4);
  session.analyze(request(EngineId::kStockfish, 2), kNever, kQuiet);
  // The settings change, so a readiness check follows them; it is cancelled.
  int checks = 0;
  AnalysisRequest changed = request(EngineId::kStockfish, 2, 2);
  EXPECT_EQ(failure([&] { session.analyze(changed, CancelToken([&] { return ++checks > 1; }), kQuiet); }),
            "canceled not reusable");
  const int pid = session.processId();
  AnalysisOutput out = session.analyze(changed, kNever, kQuiet);
  EXPECT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(session.processId(), pid);
  const std::vector<std::string> commands = logged(folder);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "isready"), 3) << "settings twice and the repeated check";
}

TEST(UciSessionFake, MaiaSearchesStartFromAFreshTreeEachTime) {
  HostFolder folder("maia");
  folder.fakeModes("log");
  folder.write("engines/maia-network.pb.gz", "net");
  UciSession session(folder.fakeEngine("lc0", "maia", {"--show-hidden", "--weights=maia-network.pb.gz"}), 2);
  AnalysisRequest oneNode = request(EngineId::kMaia, 4);
  oneNode.nodes = 1;
  for (int i = 0; i < 3; ++i) {
    AnalysisOutput out = session.analyze(oneNode, kNever, kQuiet);
    EXPECT_EQ(out.bestMove, "e2e4") << "search " << i;
    EXPECT_EQ(out.lines[0].pv, std::vector<std::string>{"e2e4"}) << "search " << i << " answered from a warm cache";
    EXPECT_TRUE(out.nodesAsPlayouts);
  }
  std::vector<std::string> log = logged(folder);
  EXPECT_EQ(std::count(log.begin(), log.end(), "ucinewgame"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "setoption name ClearTree"), 3);
}

TEST(UciSessionFake, Lc0WithoutClearTreeIsRestartedBetweenSearches) {
  HostFolder folder("restart");
  folder.fakeModes("no-cleartree");
  folder.write("engines/lc0-network.pb.gz", "net");
  UciSession session(folder.fakeEngine("lc0", "lc0", {"--show-hidden", "--weights=lc0-network.pb.gz"}), 2);
  AnalysisRequest r = request(EngineId::kLc0, 4);
  r.nodes = 128;
  session.analyze(r, kNever, kQuiet);
  const int first = session.processId();
  session.analyze(r, kNever, kQuiet);
  EXPECT_NE(session.processId(), first);
}

TEST(UciSessionFake, Lc0RestrictedSearchReportsItsCapabilities) {
  HostFolder folder("lc0");
  folder.write("engines/lc0-network.pb.gz", "net");
  UciSession session(folder.fakeEngine("lc0", "lc0", {"--show-hidden", "--weights=lc0-network.pb.gz"}), 2);
  AnalysisRequest r = request(EngineId::kLc0, 4, 3);
  r.nodes = 512;
  r.searchmoves = {"d2d4", "e2e4", "g1f3"};
  AnalysisOutput out = session.analyze(r, kNever, kQuiet);
  EXPECT_TRUE(out.nodesAsPlayouts && out.perPvCounters && out.wdlCalibrated);
  for (const auto& line : out.lines) EXPECT_TRUE(line.hasWdl());
  EXPECT_TRUE(meetsRestrictedEvidenceFloor(r, out));
  EXPECT_EQ(out.nodes, out.lines[0].nodes.value() + out.lines[1].nodes.value() + out.lines[2].nodes.value())
      << "per-line counters add up";
}

TEST(UciSessionFake, MaiaReplaysTheRecordedRestrictedSearch) {
  HostFolder folder("maia-restricted");
  folder.write("engines/maia-network.pb.gz", "net");
  // The recorded real engine gave g1f3 only 10 of 512 nodes: short of the floor.
  UciSession session(folder.fakeEngine("lc0", "lc0", {"--show-hidden", "--weights=maia-network.pb.gz"}), 2);
  AnalysisRequest r = request(EngineId::kLc0, 4, 3);
  r.nodes = 512;
  r.searchmoves = {"d2d4", "e2e4", "g1f3"};
  AnalysisOutput out = session.analyze(r, kNever, kQuiet);
  EXPECT_EQ(out.bestMove, "e2e4");
  EXPECT_EQ(out.ponder, "c7c5");
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[2].nodes, 10);
  EXPECT_TRUE(meetsEvidenceFloor(r, out));
  EXPECT_FALSE(meetsRestrictedEvidenceFloor(r, out));
}

TEST(Cohort, CompletenessRules) {
  auto line = [](int multipv, int depth, std::string move, std::string bound = "exact") {
    AnalysisLine l;
    l.multipv = multipv;
    l.depth = depth;
    l.score.kind = ScoreKind::kCp;
    l.score.bound = parseScoreBound(bound).value();
    l.pv = {std::move(move)};
    return l;
  };
  std::vector<AnalysisLine> good = {line(1, 5, "e2e4"), line(2, 5, "d2d4")};
  EXPECT_TRUE(isCompleteCohort(good, 2, "e2e4", {}));
  EXPECT_FALSE(isCompleteCohort(good, 2, "d2d4", {})) << "line 1 must start with the best move";
  EXPECT_FALSE(isCompleteCohort(good, 2, std::nullopt, {}));
  EXPECT_FALSE(isCompleteCohort(good, 3, "e2e4", {}));
  EXPECT_FALSE(isCompleteCohort({line(1, 5, "e2e4"), line(2, 4, "d2d4")}, 2, "e2e4", {}));
  EXPECT_FALSE(isCompleteCohort({line(1, 5, "e2e4", "lower"), line(2, 5, "d2d4")}, 2, "e2e4", {}));
  EXPECT_FALSE(isCompleteCohort({line(1, 5, "e2e4"), line(2, 5, "e2e4")}, 2, "e2e4", {}));
  EXPECT_TRUE(isCompleteCohort(good, 2, "e2e4", {"d2d4", "e2e4"}));
  EXPECT_FALSE(isCompleteCohort(good, 2, "e2e4", {"d2d4", "c2c4"}));
}

}  // namespace
}  // namespace tarn
