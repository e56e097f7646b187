#include "engine/expiring_lru.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Cache = ExpiringLru<std::string, int>;
using TimePoint = Cache::TimePoint;

const TimePoint kStart = TimePoint(1000h);

// Which of `candidates` the cache finds at `now`, in their order.
std::vector<std::string> keptKeys(Cache& cache, const std::vector<std::string>& candidates, TimePoint now) {
  std::vector<std::string> found;
  for (const std::string& key : candidates) {
    if (cache.find(key, now) != nullptr) found.push_back(key);
  }
  return found;
}

TEST(ExpiringLru, KeepsTheMostRecentlyUsedWithinItsCapacity) {
  // Each step at the same moment: "+k" stores k, "?k" finds k.
  struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<std::string> steps;
    std::vector<std::string> kept;
  } cases[] = {
      {"under capacity", 3, {"+a", "+b"}, {"a", "b"}},
      {"the oldest store goes first", 3, {"+a", "+b", "+c", "+d"}, {"b", "c", "d"}},
      {"then the next oldest", 3, {"+a", "+b", "+c", "+d", "+e"}, {"c", "d", "e"}},
      {"a find refreshes", 3, {"+a", "+b", "+c", "?a", "+d"}, {"a", "c", "d"}},
      {"finds in turn", 3, {"+a", "+b", "+c", "?b", "?a", "+d", "+e"}, {"a", "d", "e"}},
      {"a miss changes nothing", 3, {"+a", "+b", "+c", "?x", "+d"}, {"b", "c", "d"}},
      {"a store replaces and refreshes", 3, {"+a", "+b", "+c", "+a", "+d"}, {"a", "c", "d"}},
      {"capacity one", 1, {"+a", "+b", "?a"}, {"b"}},
  };
  for (const Case& c : cases) {
    Cache cache(c.capacity, 10min);
    for (const std::string& step : c.steps) {
      const std::string key = step.substr(1);
      if (step[0] == '+') cache.store(key, 0, kStart);
      if (step[0] == '?') cache.find(key, kStart);
    }
    EXPECT_EQ(cache.size(), c.kept.size()) << c.name;
    EXPECT_EQ(keptKeys(cache, {"a", "b", "c", "d", "e", "x"}, kStart), c.kept) << c.name;
  }
}

TEST(ExpiringLru, AStoreReplacesTheValue) {
  Cache cache(4, 10min);
  cache.store("a", 1, kStart);
  cache.store("a", 2, kStart + 1min);
  ASSERT_NE(cache.find("a", kStart + 1min), nullptr);
  EXPECT_EQ(cache.find("a", kStart + 1min)->value, 2);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.find("a", kStart + 11min), nullptr) << "the replacement's time to live counts from its store";
  EXPECT_EQ(cache.find("a", kStart + 11min + 1ns), nullptr);
}

TEST(ExpiringLru, EntriesLiveThroughTheirTimeToLive) {
  struct Case {
    const char* name;
    Cache::Duration storedFor;  // 0: the cache's time to live, 10 min
    Cache::Duration age;
    bool found;
  } cases[] = {
      {"fresh", 0min, 0min, true},
      {"exactly its time to live", 0min, 10min, true},
      {"a tick older", 0min, 10min + Cache::Duration(1), false},
      {"own time to live, within", 24h, 23h, true},
      {"own time to live, past", 24h, 24h + 1ms, false},
      {"own time to live shorter than the cache's", 1min, 2min, false},
  };
  for (const Case& c : cases) {
    Cache cache(4, 10min);
    if (c.storedFor == 0min) {
      cache.store("a", 1, kStart);
    } else {
      cache.store("a", 1, kStart, c.storedFor);
    }
    EXPECT_EQ(cache.find("a", kStart + c.age) != nullptr, c.found) << c.name;
    EXPECT_EQ(cache.size(), c.found ? 1u : 0u) << c.name << ": an expired entry is dropped";
  }
}

TEST(ExpiringLru, EveryAccessDropsEveryExpiredEntry) {
  Cache cache(4, 10min);
  cache.store("shorter", 1, kStart, 30s);
  cache.store("long", 2, kStart);
  cache.store("short", 3, kStart, 1min);
  ASSERT_EQ(cache.size(), 3u);
  ASSERT_NE(cache.find("long", kStart + 31s), nullptr);
  EXPECT_EQ(cache.size(), 2u) << "less recently used than the hit as well";
  cache.store("new", 4, kStart + 2min);
  EXPECT_EQ(cache.size(), 2u);
  cache.dropExpired(kStart + 12min);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.find("new", kStart + 12min), nullptr);
}

TEST(ExpiringLru, ExpiredEntriesGoBeforeLiveOnesAreEvicted) {
  Cache cache(2, 10min);
  cache.store("live", 1, kStart);
  cache.store("brief", 2, kStart, 1min);
  cache.store("next", 3, kStart + 5min);
  EXPECT_EQ(keptKeys(cache, {"live", "brief", "next"}, kStart + 5min), (std::vector<std::string>{"live", "next"}));
}

TEST(ExpiringLru, NoCapacityOrNoTimeToLiveKeepsNothing) {
  struct Case {
    const char* name;
    std::size_t capacity;
    Cache::Duration timeToLive;
    bool enabled;
  } cases[] = {
      {"capacity 0", 0, 10min, false},
      {"time to live 0", 4, 0ms, false},
      {"time to live under 1 ms", 4, 999us, false},
      {"time to live 1 ms", 4, 1ms, true},
  };
  for (const Case& c : cases) {
    Cache cache(c.capacity, c.timeToLive);
    EXPECT_EQ(cache.enabled(), c.enabled) << c.name;
    cache.store("a", 1, kStart);
    cache.store("b", 1, kStart, 1h);
    EXPECT_EQ(cache.size(), c.enabled ? 2u : 0u) << c.name;
    EXPECT_EQ(cache.find("b", kStart) != nullptr, c.enabled) << c.name;
  }
  Cache cache(4, 10min);
  cache.store("a", 1, kStart, 0ms);
  EXPECT_EQ(cache.size(), 0u) << "an entry's own time to live under 1 ms stores nothing";
}

TEST(ExpiringLru, KeysAreTheSameByTheGivenRule) {
  auto sameIgnoringCase = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  ExpiringLru<std::string, int, decltype(sameIgnoringCase)> cache(4, 10min, sameIgnoringCase);
  cache.store("Key", 1, kStart);
  cache.store("KEY", 2, kStart);
  EXPECT_EQ(cache.size(), 1u) << "a store replaces the same key";
  ASSERT_NE(cache.find("key", kStart), nullptr);
  EXPECT_EQ(cache.find("key", kStart)->value, 2);
  EXPECT_EQ(cache.find("key", kStart)->key, "KEY");
  cache.erase("kEy");
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ExpiringLru, ClearForgetsEverything) {
  Cache cache(4, 10min);
  cache.store("a", 1, kStart);
  cache.store("b", 2, kStart);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("a", kStart), nullptr);
}

}  // namespace
}  // namespace tarn
