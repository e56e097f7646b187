// scene/analysis: engine searches for a scene, the tactical-risk check, the
// forced line and pre-move preparation.
//
// The engine phases of a scene: the baseline search of the position, the
// validation search of the candidate moves and the searches a played move's
// grade still lacks, each answered from the cache, the cloud or the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/analysis_cache.h"
#include "engine/engine_catalog.h"
#include "engine/kept_engine.h"
#include "lichess/cloud_eval.h"
#include "platform/cancel_token.h"
#include "scene/analysis/analysis_state.h"
#include "scene/model/scene_plan.h"
#include "scene/request/request.h"
#include "scene/tracking/tracker.h"
#include "tactics/risks.h"

namespace tarn::scene {

inline constexpr std::size_t kMaxCacheRecoveries = 4;
inline constexpr std::size_t kMaxRecoveryPasses = 6;
inline constexpr std::size_t kMaxRecoverySearches = 2;

inline constexpr const char* kRecoveryIncomplete =
    "move_grade_recovery_incomplete: exact transition evidence is not complete yet";

// What the analyses of a run use, owned by the coordinator.
struct AnalysisServices {
  AnalysisCache& cache;
  KeptEngine& engine;
  const DiscoveredEngines& engines;
  lichess::CloudEvaluator* cloud = nullptr;  // none: every search is local
  CancelToken cancel;
  std::function<void(const AnalysisProgress&)> progress;
};

// Where a search may be answered from besides the engine.
struct SearchSources {
  // The search grades moves, or a validation search is weighed against it:
  // the cloud never answers it.
  bool grading = false;
  // A cached answer may stand in for it.
  bool cacheAllowed = false;
};

// One search from the cache (when the sources allow it), the cloud (for
// plain Stockfish searches that do not grade, when the user allows it) or
// the engine, in that order. Fresh answers are stored in the cache.
AnalysisOutput runAnalysis(AnalysisServices& services, const AnalysisRequest& search, const SceneRequest& request,
                           SearchSources sources);

// One search on the kept engine process, with the engine `descriptor`.
AnalysisOutput analyzeWith(AnalysisServices& services, const EngineDescriptor& descriptor,
                           const SceneRequest& request, const AnalysisRequest& search);

// The next position around the graded played moves whose analysis is missing
// or below the evidence floor, as its recovery search; nullopt when none is.
std::optional<AnalysisRequest> nextRecovery(const SceneRequest& request, const TrackedScene& scene,
                                            const AnalysisState& state);

// Runs the phases for a verified position with legal moves, filling `state`.
// `preview(sequence)` publishes the scene as far as it got. Throws
// Canceled, EngineFailure (engine faults and searches below the
// evidence floor) and ProtocolError (a gated position).
// `plan` is the plan of `request` over `scene`.
void runEnginePhases(AnalysisServices& services, const SceneRequest& request, const ScenePlan& plan,
                     const TrackedScene& scene, const std::vector<TacticalRisk>& risks, AnalysisState& state,
                     const std::function<void(std::int64_t sequence)>& preview);

// A finished game is searched no further, but the move that ended it is
// graded from the analysis of the position before it: from the cache, or a
// recovery search when the cache lacks it. Fills `state.recoveries`.
void recoverForFinishedGame(AnalysisServices& services, const SceneRequest& request, const ScenePlan& plan,
                            const TrackedScene& scene, AnalysisState& state);

}  // namespace tarn::scene
