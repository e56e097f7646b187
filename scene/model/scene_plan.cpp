/*
 * Derives a ScenePlan from a request and the tracker's answer: the player colour and the gate
 * first, then the engine and which engine-backed families apply, each switch combining preferences
 * with whether Maia is the engine. The gate is computed from the resolved colour, so
 * resolvePlayerColor must run before gateOf.
 */
#include "scene/model/scene_plan.h"

#include "scene/request/analysis_settings.h"

namespace tarn::scene {
namespace {

// Gates are tested in order, so a pending board transition wins over an untracked or unverified
// side, and both win over an unresolved colour.
std::optional<Gate> gateOf(const TrackedScene& scene, const std::optional<chess::Color>& player) {
  if (scene.pendingDomTransition()) return Gate::kPositionTransitionPending;
  if (!scene.tracked || !scene.tracked->sideVerified) return Gate::kPositionSideUnverified;
  if (!player) return Gate::kPlayerColorUnresolved;
  return std::nullopt;
}

}  // namespace

ScenePlan planScene(const SceneRequest& request, const TrackedScene& scene) {
  const ScenePreferences& p = request.preferences;
  ScenePlan plan;
  plan.player = resolvePlayerColor(request, scene);
  plan.gate = gateOf(scene, plan.player);
  plan.engine = analysisEngine(request);
  const bool maia = plan.engine == EngineId::kMaia;
  plan.grading = gradingSwitchOn(p);
  plan.preMoveHints = p.showPreMoveBlunderHints && !maia;
  plan.riskValidation = p.showTacticalRiskIndicators && p.validateTacticalRisksWithEngine && !maia;
  // Risk markers under Maia need no engine: no validation search is made
  // for it, so nothing it answered would be read.
  plan.engineWork = p.enabled && (plan.grading || p.showForcedTacticalLine || plan.riskValidation ||
                                  (p.openingGuideEnabled && p.openingDeviationSuggestionLimit >= 1));

  const auto& selected = request.interaction.selectedSquare;
  if (plan.preMoveHints && scene.tracked && selected && scene.hintPiece == selected) {
    plan.hintedSelection = selected;
    const chess::Position& position = scene.tracked->position;
    const auto piece = position.board[*selected];
    if (piece && piece->color == position.sideToMove) plan.gradedPiece = selected;
  }
  // The read of scene.tracked is reached only when there is no gate, and gateOf grants that only
  // for a tracked, side-verified position.
  plan.playerToMove = !plan.gate && plan.player == scene.tracked->position.sideToMove;
  plan.forcedLine = p.showForcedTacticalLine && !maia && plan.playerToMove;
  return plan;
}

}  // namespace tarn::scene
