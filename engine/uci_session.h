// One engine spoken to over UCI: handshake, settings, searches with progress,
// deadlines and cancellation. The engine is kept running between searches.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/engine_process.h"
#include "engine/engine_traits.h"
#include "engine/uci_text.h"
#include "platform/cancel_token.h"

namespace tarn {

class UciSession {
 public:
  using ProgressCallback = std::function<void(const AnalysisProgress&)>;

  // How long one wait for an engine line lasts: the cancel check runs at
  // least this often, so a search makes way within about this time.
  static constexpr int kReadSliceMs = 10;
  static constexpr int kStopGraceMs = 1500;

  UciSession(EngineDescriptor descriptor, std::uint32_t hardwareConcurrency);
  ~UciSession();
  UciSession(const UciSession&) = delete;
  UciSession& operator=(const UciSession&) = delete;

  // Runs one search. Throws EngineFailure, or Canceled when `cancel` turned
  // cancelled before the search completed (engineReusable: the engine gave
  // its best move and can take the next search as it is).
  AnalysisOutput analyze(const AnalysisRequest& request, const CancelToken& cancel, const ProgressCallback& progress);

  // Whether the next search must start a new process because the last one
  // ended without the engine's best move.
  bool outOfStep() const { return outOfStep_; }
  // The engine's process id, 0 when none runs.
  int processId() const { return process_ ? process_->pid() : 0; }
  const EngineDescriptor& descriptor() const { return descriptor_; }
  const std::string& engineName() const { return engineName_; }
  // Stops the engine; the next search starts a new one.
  void close();

  // The thread count a request gets on `hardwareConcurrency` processors.
  static std::int32_t threadCount(std::uint32_t hardwareConcurrency, std::int32_t requested);

 private:
  struct Settings {
    std::vector<std::string> commands;
    bool threads = false, hash = false, multiPv = false, wdlShown = false;
    bool nodesAsPlayouts = false, perPvCounters = false, wdlCalibrated = false;
  };

  const EngineOption* findOption(std::string_view name, std::string_view type) const;
  void handshake(const CancelToken& cancel);
  void waitFor(std::string_view expected, int timeoutMs, const CancelToken& cancel);
  void readinessCheck(const CancelToken& cancel);
  Settings settingsFor(const AnalysisRequest& request, std::int32_t threads) const;
  AnalysisOutput search(const AnalysisRequest& request, const CancelToken& cancel, const ProgressCallback& progress,
                        const Settings& settings, std::int32_t threads);

  EngineDescriptor descriptor_;
  const EngineTraits& traits_;
  std::uint32_t hardwareConcurrency_;
  std::optional<EngineProcess> process_;
  std::string engineName_;
  std::vector<EngineOption> options_;
  std::optional<std::vector<std::string>> appliedSettings_;
  bool handshakeDone_ = false;
  bool positionSent_ = false;
  bool readyCheckPending_ = false;
  // A search was stopped and its best move never came: whatever the engine
  // still prints belongs to it, so the next search starts a new process.
  bool outOfStep_ = false;
};

// Whether `lines` form a complete cohort for `multiPv` lines ending in
// `bestMove`: every MultiPV number once, one depth, exact bounds, distinct
// first moves, line 1 starting with the best move, and with searchmoves
// exactly those moves.
bool isCompleteCohort(const std::vector<AnalysisLine>& lines, std::int32_t multiPv,
                      const std::optional<std::string>& bestMove, const std::vector<std::string>& searchmoves);

}  // namespace tarn
