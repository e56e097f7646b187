// A bounded cache whose entries expire: at most `capacity` entries, each
// found until it is older than its time to live, the least recently used
// one dropped to make room. Time is passed in by the caller, so one cache
// can serve callers on different clocks and tests can move time by hand.
// Not synchronised: its owner locks around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <utility>

namespace tarn {

// `Same` tells whether two keys name the same entry; a cache holds at most
// one entry per key.
template <typename Key, typename Value, typename Same = std::equal_to<Key>>
class ExpiringLru {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  struct Entry {
    Key key;
    Value value;
    TimePoint storedAt;
    Duration timeToLive;
  };

  // A capacity of 0 or a time to live below 1 ms keeps nothing.
  ExpiringLru(std::size_t capacity, Duration timeToLive, Same same = Same())
      : capacity_(capacity), timeToLive_(timeToLive), same_(std::move(same)) {}

  bool enabled() const { return capacity_ > 0 && timeToLive_ >= std::chrono::milliseconds(1); }
  std::size_t size() const { return entries_.size(); }

  // The entry for `key` that is still alive at `now`, which becomes the most
  // recently used one; nullptr when there is none. Drops every expired entry
  // first. The pointer is valid until the cache next changes.
  const Entry* find(const Key& key, TimePoint now) {
    dropExpired(now);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!same_(it->key, key)) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front();
    }
    return nullptr;
  }

  // Stores `value` under `key` as the most recently used entry, alive for the
  // cache's time to live from `now`, replacing the entry for the same key and
  // dropping the least recently used one when full. Drops every expired
  // entry first; does nothing while the cache is disabled.
  void store(Key key, Value value, TimePoint now) { store(std::move(key), std::move(value), now, timeToLive_); }

  // As above, alive for `timeToLive` instead; one below 1 ms stores nothing.
  void store(Key key, Value value, TimePoint now, Duration timeToLive) {
    if (!enabled()) return;
    dropExpired(now);
    if (timeToLive < std::chrono::milliseconds(1)) return;
    erase(key);
    entries_.push_front(Entry{std::move(key), std::move(value), now, timeToLive});
    while (entries_.size() > capacity_) entries_.pop_back();
  }

  // Drops the entry for `key`, if any.
  void erase(const Key& key) {
    entries_.remove_if([&](const Entry& entry) { return same_(entry.key, key); });
  }

  // Drops every entry older than its time to live at `now`.
  void dropExpired(TimePoint now) {
    entries_.remove_if([&](const Entry& entry) { return now - entry.storedAt > entry.timeToLive; });
  }

  void clear() { entries_.clear(); }

 private:
  std::size_t capacity_;
  Duration timeToLive_;
  Same same_;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace tarn
