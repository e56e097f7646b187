/*
 * Builds one Scene value from a request, its plan, the tracked scene and the analysis so far.
 * buildScene checks cancellation first, fills the runtime facts common to every scene in
 * baseRuntime, then takes one of two paths. A gated plan gives buildBlocked, which only sets the
 * metadata facts and a prefixed placement key. An ungated plan gives buildDrawn, which builds
 * verdict badges, the base scene and the panel card and fills the counts, engine facts and FEN
 * key. Cancellation is checked again once the scene is assembled; presentationToken tags a token
 * with the analysis stage.
 */
#include "scene/coordinator/scene_build.h"

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "engine/evidence_floor.h"
#include "scene/cards/panel_cards.h"
#include "scene/overlay/primitives.h"
#include "scene/verdicts/verdicts.h"

namespace tarn::scene {
namespace {

// The graded hints that have a line of their own, as the pre-move card reads them.
std::vector<GradedPreMove> gradedPreMoves(const AnalysisState& analysis) {
  std::vector<GradedPreMove> out;
  // No pre-move grading gives an empty list; candidates without a line are skipped.
  if (!analysis.preMove) return out;
  for (const GradedCandidate& c : analysis.preMove->candidates) {
    if (!c.line) continue;
    out.push_back({c.hintSquare, c.move, std::string(verdictKindName(c.verdict.kind)), c.loss, {*c.line}});
  }
  return out;
}

RuntimeFacts baseRuntime(const SceneRequest& request, const TrackedScene& scene) {
  RuntimeFacts r;
  r.detectedPlayerColor = request.observation.detectedPlayerColor;
  // False when nothing is tracked, as well as when the tracked position is not exact.
  r.metadataExact = scene.tracked && scene.tracked->exact;
  r.orientation = request.observation.orientation;
  r.pendingDomTransition = scene.pendingDomTransition();
  r.repetitionHistoryExact = scene.repetitionHistoryExact;
  return r;
}

void setTracked(RuntimeFacts& runtime, const TrackedScene& scene) {
  // Dereferences scene.tracked, so callers must only use it when a position is tracked.
  const TrackedPosition& tracked = *scene.tracked;
  runtime.reportedPosition = tracked.position;
  runtime.metadataQuality = tracked.exact ? MetadataQuality::kTrackedExact : MetadataQuality::kConservative;
  runtime.metadataSource = scene.metadataSource();
}

// How far the pre-move grade of the selected piece's moves can be trusted:
// as its grading found, or before it is graded what the searches so far
// allow.
std::string_view gradeEvidence(const TrackedScene& scene, const AnalysisState& analysis) {
  // A finished grade wins; otherwise the checks run in this order, and the first one that fails
  // names why the grade is withheld.
  if (analysis.preMove) return gradeEvidenceName(analysis.preMove->evidence);
  if (!scene.tracked->exact && !scene.trainingPosition) return "withheld-rule-state";
  if (!analysis.restricted) return "unavailable-restricted-search";
  // The floor counts as met only with a baseline search, and both the baseline and the restricted
  // search must meet their floors.
  const bool floorMet = analysis.baseline && meetsEvidenceFloor(analysis.baseline->request, analysis.baseline->output) &&
                        meetsRestrictedEvidenceFloor(analysis.restricted->request, analysis.restricted->output);
  return floorMet ? "withheld-inconclusive" : "withheld-search-quality";
}

// The baseline's best line as the position's evaluation: centipawns or mate
// in moves (one of them), from the view of the side to move of the searched
// position, as engines report scores.
EvaluationFacts evaluationOf(const AnalysisRequest& request, const AnalysisLine& best) {
  EvaluationFacts e;
  e.bound = best.score.bound;
  e.depth = best.depth;
  (best.score.isMate() ? e.mate : e.scoreCp) = best.score.value;
  e.perspective = request.sideToMove;
  return e;
}

// The engine's own facts about the baseline search, and the depth the
// restricted search reached.
void setEngineFacts(RuntimeFacts& runtime, const AnalysisState& analysis) {
  if (analysis.baseline) {
    const AnalysisOutput& out = analysis.baseline->output;
    EngineFacts e;
    e.activeThreads = out.activeThreads;
    e.depth = out.depth;
    e.engineName = out.engineName;
    e.nodes = out.nodes;
    // Computes nodes * 1000 / timeMs without forming the large product, splitting it into quotient
    // and remainder. Example: 7 nodes in 3 ms gives 2 * 1000 + 1 * 1000 / 3 = 2333. Below 1 ms,
    // nps is left unset.
    if (out.timeMs >= 1) e.nps = out.nodes / out.timeMs * 1000 + out.nodes % out.timeMs * 1000 / out.timeMs;
    e.purpose = analysis.baseline->request.purpose;
    e.requestedDepth = static_cast<std::int64_t>(analysis.baseline->request.depth);
    e.timeMs = out.timeMs;
    // The first line is taken as the best one; a search with no lines leaves the evaluation unset.
    if (!out.lines.empty()) e.evaluation = evaluationOf(analysis.baseline->request, out.lines.front());
    runtime.engine = std::move(e);
  }
  if (analysis.restricted) runtime.restrictedReachedDepth = analysis.restricted->output.depth;
}

// A scene held at its gate: no primitives, no card, the placement behind
// the gate's prefix.
void buildBlocked(Scene& out, Gate gate, const TrackedScene& scene) {
  // An unresolved player colour still has a tracked position, so setTracked can run; the other
  // gates report the metadata as unverified instead.
  const bool playerUnresolved = gate == Gate::kPlayerColorUnresolved;
  if (playerUnresolved) {
    setTracked(out.runtime, scene);
  } else {
    out.runtime.metadataQuality = MetadataQuality::kUnverified;
    out.runtime.metadataSource =
        gate == Gate::kPositionTransitionPending ? "dom-transition-quarantined" : "side-to-move-unverified";
  }
  const char* prefix = playerUnresolved                           ? "player-unresolved:"
                       : gate == Gate::kPositionTransitionPending ? "pending:"
                                                                  : "unverified:";
  // With nothing tracked the key is the bare prefix, for example "pending:".
  out.positionKey = prefix + (scene.tracked ? chess::placementField(scene.tracked->position) : std::string());
}

void buildDrawn(Scene& out, const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                const AnalysisState& analysis) {
  RuntimeFacts& runtime = out.runtime;
  // An ungated plan is expected to have resolved the player, since it is dereferenced without a
  // check.
  const chess::Color player = *plan.player;
  const chess::Color target =
      request.preferences.targetScope == TargetScope::kOpponent ? chess::opposite(player) : player;
  const VerdictBadges verdicts = buildVerdictBadges(request, plan, scene, analysis);
  // The base scene keeps a pointer to the local verdicts, and inputs keep pointers to base and
  // analysis, so all of them stay valid only within this call.
  BaseScene base = buildBaseScene(request, plan, scene, analysis, &verdicts);
  out.primitives = std::move(base.primitives);
  CardInputs inputs;
  inputs.player = player;
  inputs.plan = plan;
  inputs.base = &base;
  inputs.analysis = &analysis;
  inputs.preMoves = gradedPreMoves(analysis);
  for (const ConfirmedRisk& c : analysis.riskCheck.confirmed) inputs.confirmedRisks.emplace(c.risk.square, c.line);
  if (auto card = composePanelCard(scene, request, inputs, request.preferences.locale)) {
    out.card = std::move(card->card);
    // The card's arrows are appended after the base primitives.
    for (Primitive& arrow : card->primitives) out.primitives.push_back(std::move(arrow));
  }
  // Each risk adds one to exactly one counter, chosen by its severity; any severity other than
  // critical or warning counts as a notice.
  for (const TacticalRisk& r : base.risks) {
    (r.severity == RiskSeverity::kCritical  ? runtime.criticalRiskCount
     : r.severity == RiskSeverity::kWarning ? runtime.warningRiskCount
                                            : runtime.noticeRiskCount) += 1;
  }
  runtime.available = request.preferences.enabled;
  runtime.confirmedRiskCount = static_cast<std::int64_t>(base.confirmedRiskCount);
  runtime.pendingRiskCount = static_cast<std::int64_t>(base.pendingRiskCount);
  const chess::Position& position = scene.tracked->position;
  runtime.enPassantSquare = position.enPassant;
  runtime.highlightedSquareCount = static_cast<std::int64_t>(base.highlighted.size());
  runtime.legalMoveCount = static_cast<std::int64_t>(base.legalMoveCount);
  runtime.resolvedPlayerColor = player;
  runtime.targetColor = target;
  setTracked(runtime, scene);
  // Grade evidence is reported only when the plan has a hinted selection.
  if (plan.hintedSelection) runtime.gradeEvidence = std::string(gradeEvidence(scene, analysis));
  runtime.openingName = localisedOpeningName(position, request.preferences.locale);
  setEngineFacts(runtime, analysis);
  if (analysis.error) runtime.error = RuntimeError{*analysis.error, analysis.errorRetryable};
  // A drawn scene is keyed by the full FEN, unlike the prefixed placement of a blocked scene.
  out.positionKey = chess::toFen(position);
}

}  // namespace

std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis) {
  if (!request.interaction.displayedPreMoveTokenPresent) return std::nullopt;
  // The stage follows how far the analysis has come: a finished analysis is always final, whatever
  // searches ran. Example: requestId "r1" with only a baseline so far gives "r1:preview:baseline".
  const char* stage = !analysis.analysisRunning ? ":final"
                      : analysis.restricted   ? ":preview:restricted"
                      : analysis.baseline     ? ":preview:baseline"
                                              : ":preview:initial";
  return request.requestId + stage;
}

Scene buildScene(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                 const AnalysisState& analysis, const CancelToken& cancel) {
  // Checked before any work and again after assembly, so a cancelled build returns nothing
  // partial.
  cancel.throwIfCancelled();
  Scene out;
  out.gate = plan.gate;
  out.runtime = baseRuntime(request, scene);
  if (plan.gate) {
    buildBlocked(out, *plan.gate, scene);
  } else {
    buildDrawn(out, request, plan, scene, analysis);
  }
  cancel.throwIfCancelled();
  return out;
}

}  // namespace tarn::scene
