// scene/overlay: the primitives drawn without an engine.
//
// The overlay drawing vocabulary and the families a scene carries without an
// engine: legal destinations, king escapes, pressure labels and arrows, and
// tactical-risk badges.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"
#include "scene/analysis/analysis_state.h"
#include "scene/request/request.h"
#include "scene/model/scene.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "tactics/risks.h"

namespace tarn::scene {

// An arrow of `move`, numbered in its line when `sequence` is given.
Primitive moveArrow(PrimitiveRole role, PrimitiveStyle style, const chess::Move& move,
                    std::optional<std::int64_t> sequence = std::nullopt);
// En passant, castling, promotion with capture, promotion, capture or a
// plain move, tested in that order.
PrimitiveStyle moveKindStyle(const chess::Move& move);
// Moves whose piece type is enabled in the preferences.
std::size_t legalMoveCount(const chess::Position& position, const chess::MoveList& moves,
                           const ScenePreferences& preferences);

// What the engine-free families produce for one scene.
struct BaseScene {
  std::vector<Primitive> primitives;
  std::set<chess::Square> highlighted;
  std::size_t legalMoveCount = 0;
  std::vector<TacticalRisk> risks;  // those the scene shows: unconfirmed ones the engine rejected are left out
  std::size_t confirmedRiskCount = 0;
  std::size_t pendingRiskCount = 0;
  std::vector<ThreatTarget> threats;
};

struct VerdictBadges;

// The engine-free families in emission order for a verified, coherent
// tracked position, planned by `plan` (which resolved the player colour). The
// analysis decides which risks to the side not to move are shown. The
// verdict badges, when given, stand after the pressure arrows and before the
// risk badges, which leave out squares a pre-move verdict already marks.
BaseScene buildBaseScene(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                         const AnalysisState& analysis, const VerdictBadges* verdicts = nullptr);

}  // namespace tarn::scene
