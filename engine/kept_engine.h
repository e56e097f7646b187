// The engine process kept between searches: reused while the engine and its
// start-up options stay the same, replaced when they change, and dropped
// after a failure so that the next search starts afresh. One search runs at
// a time: a second caller waits for the first search to end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/analysis.h"
#include "engine/uci_session.h"
#include "platform/mutex.h"

namespace tarn {

// What a kept process was set up with, beyond the engine itself: the thread
// request and the hash size. Searches that differ only in depth, lines or
// restriction share a process.
struct EngineSetup {
  std::int32_t threads = 0;
  std::uint32_t hashMb = 0;
  friend bool operator==(const EngineSetup&, const EngineSetup&) = default;
};

EngineSetup setupOf(const AnalysisRequest& request);

class KeptEngine {
 public:
  explicit KeptEngine(std::uint32_t hardwareConcurrency) : hardwareConcurrency_(hardwareConcurrency) {}

  // One search on the kept process, or on a new one when the descriptor or
  // setup differ. Canceled keeps the process; EngineFailure drops it
  // before propagating.
  AnalysisOutput analyze(const EngineDescriptor& descriptor, const AnalysisRequest& request, const CancelToken& cancel,
                         const UciSession::ProgressCallback& progress) TARN_EXCLUDES(mutex_);

  // The kept engine's process id; 0 when none runs. Waits for a running
  // search to end.
  int processId() const TARN_EXCLUDES(mutex_);
  // Stops the kept engine; waits for a running search to end.
  void discard() TARN_EXCLUDES(mutex_);

 private:
  const std::uint32_t hardwareConcurrency_;
  // Held for a whole search: the process speaks to one caller at a time.
  mutable Mutex mutex_;
  std::unique_ptr<UciSession> session_ TARN_GUARDED_BY(mutex_);
  EngineSetup setup_ TARN_GUARDED_BY(mutex_);
};

}  // namespace tarn
