#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/analysis_cache.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

AnalysisRequest search(const std::string& fen = kStart) {
  AnalysisRequest r;
  r.id = "r-1:base";
  r.fen = fen;
  r.sideToMove = fen.find(" w ") != std::string::npos ? chess::kWhite : chess::kBlack;
  r.engine = EngineId::kStockfish;
  r.depth = 12;
  r.multiPv = 2;
  r.hashMb = 64;
  r.timeoutMs = 60000;
  r.purpose = "position";
  return r;
}

AnalysisLine line(int multipv, std::string move) {
  AnalysisLine l;
  l.multipv = multipv;
  l.depth = 12;
  l.score.kind = ScoreKind::kCp;
  l.score.value = 30 - multipv;
  l.pv = {std::move(move)};
  return l;
}

// A complete answer to `request`, told apart by its node count.
AnalysisOutput answer(const AnalysisRequest& request, std::int64_t nodes = 1) {
  AnalysisOutput o;
  o.engine.id = std::string(engineIdName(request.engine));
  o.depth = 12;
  o.bestMove = request.fen == kStart ? "e2e4" : "e7e5";
  o.lines = {line(1, *o.bestMove), line(2, request.fen == kStart ? "d2d4" : "d7d5")};
  o.nodes = nodes;
  o.fen = request.fen;
  o.historyRootFen = request.historyRootFen;
  o.historyMoves = request.historyMoves;
  o.searchmoves = request.searchmoves;
  return o;
}

struct FakeClock {
  AnalysisCache::Clock::time_point now{};
  AnalysisCache::Now function() {
    return [this] { return now; };
  }
};

TEST(AnalysisCache, EveryFieldThatChangesTheSearchKeepsEntriesApart) {
  struct Case {
    const char* field;
    std::function<void(AnalysisRequest&)> change;
    bool sameSearch;
  } cases[] = {
      {"id", [](AnalysisRequest& r) { r.id = "r-2:base"; }, true},
      {"purpose", [](AnalysisRequest& r) { r.purpose = "scene-validation"; }, true},
      {"timeoutMs", [](AnalysisRequest& r) { r.timeoutMs = 5; }, true},
      {"nodes 0 and -1", [](AnalysisRequest& r) { r.nodes = -1; }, true},
      {"fen", [](AnalysisRequest& r) { r.fen = kAfterE4; }, false},
      {"sideToMove", [](AnalysisRequest& r) { r.sideToMove = chess::kBlack; }, false},
      {"historyRootFen", [](AnalysisRequest& r) { r.historyRootFen = kAfterE4; }, false},
      {"historyMoves", [](AnalysisRequest& r) { r.historyMoves = {"e2e4"}; }, false},
      {"engine", [](AnalysisRequest& r) { r.engine = EngineId::kLc0; }, false},
      {"depth", [](AnalysisRequest& r) { r.depth = 13; }, false},
      {"nodes", [](AnalysisRequest& r) { r.nodes = 64; }, false},
      {"multiPv", [](AnalysisRequest& r) { r.multiPv = 3; }, false},
      {"hashMb", [](AnalysisRequest& r) { r.hashMb = 128; }, false},
      {"moveTimeMs", [](AnalysisRequest& r) { r.moveTimeMs = 500; }, false},
      {"threads", [](AnalysisRequest& r) { r.threads = 2; }, false},
      {"searchmoves", [](AnalysisRequest& r) { r.searchmoves = {"e2e4", "d2d4"}; }, false},
  };
  for (const Case& c : cases) {
    AnalysisRequest changed = search();
    c.change(changed);
    EXPECT_EQ(sameSearch(search(), changed), c.sameSearch) << c.field;
    AnalysisCache cache;
    cache.store(search(), answer(search()));
    EXPECT_EQ(cache.find(changed).has_value(), c.sameSearch) << c.field;
  }
}

TEST(AnalysisCache, EntriesExpireAfterTheirTimeToLive) {
  FakeClock clock;
  AnalysisCache cache(AnalysisCache::kCapacity, AnalysisCache::kTimeToLive, clock.function());
  cache.store(search(), answer(search(), 7));
  clock.now += 600000ms;
  ASSERT_TRUE(cache.find(search()));
  EXPECT_EQ(cache.find(search())->nodes, 7);
  clock.now += 1ms;
  EXPECT_FALSE(cache.find(search())) << "older than ten minutes";
  EXPECT_EQ(cache.size(), 0u);
  cache.store(search(), answer(search(), 8));
  clock.now += 300000ms;
  cache.store(search(kAfterE4), answer(search(kAfterE4)));
  clock.now += 300001ms;
  cache.store(search(kAfterE4), answer(search(kAfterE4)));
  EXPECT_EQ(cache.size(), 1u) << "any access drops expired entries";
}

TEST(AnalysisCache, ALookUpMakesTheEntryMostRecentlyUsed) {
  AnalysisCache cache(3);
  auto at = [](int depth) {
    AnalysisRequest r = search();
    r.depth = static_cast<std::uint32_t>(depth);
    return r;
  };
  for (int d : {1, 2, 3}) cache.store(at(d), answer(at(d), d));
  ASSERT_TRUE(cache.find(at(1)));
  cache.store(at(4), answer(at(4), 4));  // drops depth 2, the least recently used
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_TRUE(cache.find(at(1)));
  EXPECT_FALSE(cache.find(at(2)));
  EXPECT_TRUE(cache.find(at(3)));
  EXPECT_TRUE(cache.find(at(4)));
  cache.store(at(3), answer(at(3), 33));  // replaces, keeps the size
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(at(3))->nodes, 33);
}

TEST(AnalysisCache, FullCacheKeepsTwoHundredFiftySixEntries) {
  AnalysisCache cache;
  for (std::uint32_t d = 1; d <= 300; ++d) {
    AnalysisRequest r = search();
    r.depth = d;
    cache.store(r, answer(r));
  }
  EXPECT_EQ(cache.size(), AnalysisCache::kCapacity);
  AnalysisRequest oldest = search();
  oldest.depth = 44;
  EXPECT_FALSE(cache.find(oldest));
  oldest.depth = 45;
  EXPECT_TRUE(cache.find(oldest));
}

TEST(AnalysisCache, DisabledByNoCapacityOrNoTimeToLive) {
  const std::pair<std::size_t, std::chrono::milliseconds> settings[] = {{0, AnalysisCache::kTimeToLive}, {256, 0ms}};
  for (const auto& [capacity, timeToLive] : settings) {
    AnalysisCache cache(capacity, timeToLive);
    EXPECT_FALSE(cache.enabled());
    cache.store(search(), answer(search()));
    EXPECT_FALSE(cache.find(search()));
    EXPECT_EQ(cache.size(), 0u);
  }
}

TEST(AnalysisCache, AnEntryWithHistoryThatFailsTheQualityCheckIsDropped) {
  AnalysisRequest withHistory = search(kAfterE4);
  withHistory.historyRootFen = kStart;
  withHistory.historyMoves = {"e2e4"};
  struct Case {
    const char* fault;
    std::function<void(AnalysisOutput&)> spoil;
  } cases[] = {
      {"a line short", [](AnalysisOutput& o) { o.lines.pop_back(); }},
      {"a bound", [](AnalysisOutput& o) { o.lines[1].score.bound = ScoreBound::kLower; }},
      {"another best move", [](AnalysisOutput& o) { o.bestMove = "d7d5"; }},
      {"another history", [](AnalysisOutput& o) { o.historyMoves = {"d2d4"}; }},
      {"no best move", [](AnalysisOutput& o) { o.bestMove.reset(); }},
  };
  for (const Case& c : cases) {
    AnalysisCache cache;
    AnalysisOutput spoilt = answer(withHistory);
    c.spoil(spoilt);
    cache.store(withHistory, spoilt);
    EXPECT_FALSE(cache.find(withHistory)) << c.fault;
    EXPECT_EQ(cache.size(), 0u) << c.fault;
    // Without history the same entry is served as stored.
    AnalysisRequest plain = search(kAfterE4);
    cache.store(plain, spoilt);
    EXPECT_TRUE(cache.find(plain)) << c.fault;
  }
  AnalysisCache cache;
  cache.store(withHistory, answer(withHistory));
  EXPECT_TRUE(cache.find(withHistory)) << "a complete answer with history is served";
}

}  // namespace
}  // namespace tarn
