// The engine process kept between searches: reused while the engine and its
// start-up options stay the same, replaced when they change, and dropped
// after a failure so that the next search starts afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/analysis.h"
#include "engine/uci_session.h"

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
  // setup differ. EngineCanceled keeps the process; EngineFailure drops it
  // before propagating.
  AnalysisOutput analyze(const EngineDescriptor& descriptor, const AnalysisRequest& request,
                         const UciSession::CancelCheck& cancelled, const UciSession::ProgressCallback& progress);

  // The kept engine's process id; 0 when none runs.
  int processId() const { return session_ ? session_->processId() : 0; }
  // Stops the kept engine.
  void discard();

 private:
  std::uint32_t hardwareConcurrency_;
  std::unique_ptr<UciSession> session_;
  EngineSetup setup_;
};

}  // namespace tarn
