#include <gtest/gtest.h>

#include "engine/engine_errors.h"
#include "engine/kept_engine.h"
#include "support/installed_engines.h"
#include "support/start_search.h"

namespace tarn {
namespace {

using testing_support::HostFolder;

AnalysisRequest request(std::uint32_t depth, std::int32_t multiPv = 1) {
  return testing_support::startSearch(EngineId::kStockfish, depth, multiPv);
}

const CancelToken kNever;
const UciSession::ProgressCallback kQuiet = [](const AnalysisProgress&) {};

TEST(KeptEngine, StockfishIsKeptWhileItsSetupStaysAndReplacedWhenItChanges) {
  TARN_REQUIRE_STOCKFISH();
  HostFolder folder("kept");
  const EngineDescriptor stockfish = folder.stockfish();
  KeptEngine engine(2);
  engine.analyze(stockfish, request(4), kNever, kQuiet);
  const int first = engine.processId();
  ASSERT_GT(first, 0);
  struct Step {
    const char* change;
    std::function<void(AnalysisRequest&)> apply;
    bool newProcess;
  } steps[] = {
      {"deeper", [](AnalysisRequest& r) { r.depth = 6; }, false},
      {"more lines", [](AnalysisRequest& r) { r.multiPv = 3; }, false},
      {"restricted", [](AnalysisRequest& r) { r.searchmoves = {"a2a3", "b2b3"}, r.multiPv = 2; }, false},
      {"hash size", [](AnalysisRequest& r) { r.hashMb = 32; }, true},
      {"threads", [](AnalysisRequest& r) { r.hashMb = 32, r.threads = 2; }, true},
  };
  int pid = first;
  for (const Step& s : steps) {
    AnalysisRequest r = request(4);
    s.apply(r);
    AnalysisOutput out = engine.analyze(stockfish, r, kNever, kQuiet);
    EXPECT_EQ(out.lines.size(), static_cast<std::size_t>(r.multiPv)) << s.change;
    EXPECT_EQ(engine.processId() != pid, s.newProcess) << s.change;
    pid = engine.processId();
  }
}

TEST(KeptEngine, AnotherEngineReplacesTheKeptOne) {
  HostFolder folder("kept-switch");
  const EngineDescriptor fakeStockfish = folder.fakeEngine("stockfish", "stockfish");
  const EngineDescriptor lc0 = folder.fakeEngine("lc0", "lc0");
  KeptEngine engine(4);
  engine.analyze(fakeStockfish, request(3), kNever, kQuiet);
  const int first = engine.processId();
  AnalysisRequest neural = request(3);
  neural.engine = EngineId::kLc0;
  EXPECT_EQ(engine.analyze(lc0, neural, kNever, kQuiet).engine.id, "lc0");
  EXPECT_NE(engine.processId(), first);
}

TEST(KeptEngine, AFailureDropsTheProcessAndTheNextSearchStartsAnother) {
  HostFolder folder("kept-fault");
  folder.fakeModes("exit-on-go");
  const EngineDescriptor dying = folder.fakeEngine("stockfish", "stockfish");
  KeptEngine engine(4);
  EXPECT_THROW(engine.analyze(dying, request(3), kNever, kQuiet), EngineFailure);
  EXPECT_EQ(engine.processId(), 0) << "nothing is kept after a failure";
  folder.fakeModes("");
  EXPECT_EQ(engine.analyze(dying, request(3), kNever, kQuiet).depth, 3);
  EXPECT_GT(engine.processId(), 0);
}

TEST(KeptEngine, ACancelledSearchKeepsTheProcess) {
  HostFolder folder("kept-cancel");
  folder.fakeModes("slow");
  const EngineDescriptor slow = folder.fakeEngine("stockfish", "stockfish");
  KeptEngine engine(4);
  bool cancel = false;
  EXPECT_THROW(engine.analyze(slow, request(3), CancelToken([&] { return cancel; }),
                              [&](const AnalysisProgress&) { cancel = true; }),
               Canceled);
  const int pid = engine.processId();
  EXPECT_GT(pid, 0);
  folder.fakeModes("");
  EXPECT_THROW(engine.analyze(slow, request(3), CancelToken([] { return true; }), kQuiet), Canceled);
  EXPECT_EQ(engine.processId(), pid);
}

}  // namespace
}  // namespace tarn
