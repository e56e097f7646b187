// Recent analyses kept for reuse: a request asked again within the time to
// live is answered without a search. Safe to share between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "engine/analysis.h"
#include "engine/expiring_lru.h"
#include "platform/mutex.h"

namespace tarn {

// Whether two requests would make the same search: every field that changes
// what an engine computes (not the id, purpose or deadline).
bool sameSearch(const AnalysisRequest& a, const AnalysisRequest& b);

// Whether `output` answers `request` completely: the asked position, history
// and restriction, a full set of exact lines ending in the best move.
bool isUsableAnswer(const AnalysisRequest& request, const AnalysisOutput& output);

class AnalysisCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kCapacity = 256;
  static constexpr std::chrono::milliseconds kTimeToLive{600000};

  // A capacity of 0 or a time to live below 1 ms keeps nothing.
  explicit AnalysisCache(std::size_t capacity = kCapacity, std::chrono::milliseconds timeToLive = kTimeToLive,
                         Now now = Clock::now);

  // The most recently used entry for the same search, which becomes the most
  // recently used one. An entry with history that no longer passes
  // isUsableAnswer is dropped instead.
  std::optional<AnalysisOutput> find(const AnalysisRequest& request) TARN_EXCLUDES(mutex_);
  // Replaces the entry for the same search or adds one, dropping the least
  // recently used entry when full.
  void store(const AnalysisRequest& request, const AnalysisOutput& output) TARN_EXCLUDES(mutex_);

  std::size_t size() const TARN_EXCLUDES(mutex_);
  bool enabled() const { return enabled_; }

 private:
  const Now now_;
  mutable Mutex mutex_;
  ExpiringLru<AnalysisRequest, AnalysisOutput, decltype(&sameSearch)> entries_ TARN_GUARDED_BY(mutex_);
  const bool enabled_;  // fixed at construction, read without the lock
};

}  // namespace tarn
