// The forced-line search: the engine's principal line for the player to
// move, kept when it mates or wins material, and what the grading verifiers
// prove about it (a forced mate, or a gain that holds against every reply).
#pragma once

#include <optional>

#include "chess/position.h"
#include "engine/analysis.h"
#include "grading/engine_line_gain.h"
#include "grading/verifiers.h"
#include "scene/analysis/analysis_state.h"
#include "scene/request/request.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {

// The least material a line must win to be shown, whatever the preferences.
inline constexpr std::int32_t kLeastForcedLineGainCp = kLeastEngineLineGainCp;

// The forced line of the top line of `baseline` (an analysis of `position`):
// exact, not empty and replaying legally; a mate for the mover, or a line
// that wins at least max(100, minimumTacticGainCp) centipawns by its end
// while the engine rates it at least 100 cp for the mover. The gain counts
// from before the exchange in progress: `lostOnLastMove` is the material the
// mover lost to the opponent's move that led to `position` (0 when it took
// nothing), so a recapture is no gain.
// A mate is proved by the forced-mate verifier; a gain holds when the
// material verifier keeps all of it against every reply.
// None otherwise, and none for a line in which the mover is mated. Throws
// Canceled when `cancel` is cancelled, or what its poll throws.
std::optional<ForcedLine> findForcedLine(const SceneRequest& request, const chess::Position& position,
                                         const AnalysisOutput& baseline, const CancelToken& cancel,
                                         std::int32_t lostOnLastMove = 0);

// The material the side to move of the tracked position lost on the
// opponent's move that led to it; 0 when that move is unknown or took nothing.
std::int32_t materialLostOnLastMove(const TrackedScene& scene);

// Runs the search once per scene, as soon as the baseline is there, when the
// plan wants a forced line (`plan.forcedLine`); the result goes into `state`.
void searchForcedLine(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                      AnalysisState& state, const CancelToken& cancel);

}  // namespace tarn::scene
