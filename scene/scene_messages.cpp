#include "scene/scene_messages.h"

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/evidence_floor.h"
#include "protocol/envelope.h"
#include "scene/panel_cards.h"
#include "scene/primitives.h"
#include "scene/verdicts.h"
#include "text/labels.h"
#include "text/locale.h"

namespace tarn::scene {
namespace {

json::Value colorValue(std::optional<chess::Color> c) {
  if (!c) return json::Value();
  return json::Value(*c == chess::kWhite ? "white" : "black");
}

// The graded hints that have a line of their own, as the pre-move card reads them.
std::vector<GradedPreMove> gradedPreMoves(const AnalysisState& analysis) {
  std::vector<GradedPreMove> out;
  if (!analysis.preMove) return out;
  for (const GradedCandidate& c : analysis.preMove->candidates) {
    if (!c.line) continue;
    out.push_back({c.hintSquare, c.move, std::string(verdictKindName(c.verdict.kind)), c.loss, {*c.line}});
  }
  return out;
}

json::Object baseRuntime(const SceneRequest& request, const TrackedScene& scene) {
  json::Object r;
  r.set("confirmedTacticalRiskCount", json::Value(0));
  r.set("criticalTacticalRiskCount", json::Value(0));
  r.set("detectedPlayerColor", colorValue(request.observation.detectedPlayerColor));
  r.set("highlightedSquareCount", json::Value(0));
  r.set("legalMoveCount", json::Value(0));
  r.set("metadataExact", json::Value(scene.tracked && scene.tracked->exact));
  r.set("noticeTacticalRiskCount", json::Value(0));
  r.set("orientation", json::Value(request.observation.orientation));
  r.set("orientationSource",
        json::Value(request.observation.orientation == "unknown" ? "unresolved" : "dom-board-orientation"));
  r.set("pendingDomTransition", json::Value(scene.pendingDomTransition()));
  r.set("pendingTacticalRiskCount", json::Value(0));
  r.set("repetitionHistoryExact", json::Value(scene.repetitionHistoryExact));
  r.set("warningTacticalRiskCount", json::Value(0));
  return r;
}

void setTracked(json::Object& runtime, const TrackedScene& scene) {
  const TrackedPosition& tracked = *scene.tracked;
  runtime.set("castlingRights", json::Value(chess::castlingField(tracked.position.castling)));
  runtime.set("currentFen", json::Value(chess::toFen(tracked.position)));
  runtime.set("sideToMove", colorValue(tracked.position.sideToMove));
  runtime.set("metadataQuality", json::Value(tracked.exact ? "tracked-exact" : "conservative"));
  runtime.set("metadataSource", json::Value(scene.metadataSource()));
}

// How far the pre-move grade of the selected piece's moves can be trusted:
// as its grading found, or before it is graded what the searches so far
// allow.
std::string_view gradeEvidence(const TrackedScene& scene, const AnalysisState& analysis) {
  if (analysis.preMove) return gradeEvidenceName(analysis.preMove->evidence);
  if (!scene.tracked->exact && !scene.trainingPosition) return "withheld-rule-state";
  if (!analysis.restricted) return "unavailable-restricted-search";
  const bool floorMet = analysis.baseline && meetsEvidenceFloor(analysis.baseline->request, analysis.baseline->output) &&
                        meetsRestrictedEvidenceFloor(analysis.restricted->request, analysis.restricted->output);
  return floorMet ? "withheld-inconclusive" : "withheld-search-quality";
}

// The baseline's best line as the position's evaluation: centipawns or mate
// in moves (one of them, the other null), from the view of `perspective`, the
// side to move of the searched position, as engines report scores.
json::Value evaluationOf(const AnalysisRequest& request, const AnalysisLine& best) {
  const bool mate = best.scoreKind == "mate";
  json::Object e;
  e.set("bound", json::Value(best.bound));
  e.set("depth", json::Value(best.depth));
  e.set("mate", mate ? json::Value(best.score) : json::Value());
  e.set("perspective", json::Value(request.sideToMove));
  e.set("scoreCp", mate ? json::Value() : json::Value(best.score));
  return json::Value(std::move(e));
}

// The engine's own facts about the baseline search, and the depth the
// restricted search reached.
void setEngineFacts(json::Object& runtime, const AnalysisState& analysis) {
  if (analysis.baseline) {
    const AnalysisOutput& out = analysis.baseline->output;
    runtime.set("activeThreads", json::Value(out.activeThreads));
    runtime.set("engineDepth", json::Value(out.depth));
    runtime.set("engineName", json::Value(out.engineName));
    runtime.set("nodes", json::Value(out.nodes));
    runtime.set("nps", out.timeMs >= 1 ? json::Value(out.nodes / out.timeMs * 1000 + out.nodes % out.timeMs * 1000 / out.timeMs)
                                       : json::Value());
    runtime.set("purpose", json::Value(analysis.baseline->request.purpose));
    runtime.set("requestedDepth", json::Value(static_cast<std::int64_t>(analysis.baseline->request.depth)));
    runtime.set("timeMs", json::Value(out.timeMs));
    if (!out.lines.empty()) runtime.set("evaluation", evaluationOf(analysis.baseline->request, out.lines.front()));
  }
  if (analysis.restricted) runtime.set("restrictedReachedDepth", json::Value(analysis.restricted->output.depth));
}

json::Object sceneObject(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                         const AnalysisState& analysis) {
  json::Object runtime = baseRuntime(request, scene);
  json::Array primitives, panel;
  std::string positionKey;
  const auto& gate = plan.gate;
  if (gate) {
    const bool playerUnresolved = *gate == Gate::kPlayerColorUnresolved;
    runtime.set("available", json::Value(false));
    runtime.set("enPassantSquare", json::Value());
    runtime.set("resolvedPlayerColor", json::Value());
    runtime.set("targetColor", json::Value());
    runtime.set("error", json::Value(gateCodeName(*gate)));
    if (playerUnresolved) {
      setTracked(runtime, scene);
    } else {
      runtime.set("castlingRights", json::Value("-"));
      runtime.set("currentFen", json::Value());
      runtime.set("sideToMove", json::Value());
      runtime.set("metadataQuality", json::Value("unverified"));
      runtime.set("metadataSource", json::Value(*gate == Gate::kPositionTransitionPending ? "dom-transition-quarantined"
                                                                                   : "side-to-move-unverified"));
    }
    const char* prefix = playerUnresolved ? "player-unresolved:"
                         : *gate == Gate::kPositionTransitionPending ? "pending:" : "unverified:";
    positionKey = prefix + (scene.tracked ? chess::placementField(scene.tracked->position) : std::string());
  } else {
    const chess::Color player = *plan.player;
    const chess::Color target = request.preferences.targetScope == TargetScope::kOpponent ? chess::opposite(player) : player;
    const VerdictBadges verdicts = buildVerdictBadges(request, plan, scene, analysis);
    BaseScene base = buildBaseScene(request, plan, scene, analysis, &verdicts);
    primitives = std::move(base.primitives);
    CardInputs inputs;
    inputs.player = player;
    inputs.plan = plan;
    inputs.base = &base;
    inputs.analysis = &analysis;
    inputs.preMoves = gradedPreMoves(analysis);
    for (const ConfirmedRisk& c : analysis.riskCheck.confirmed) inputs.confirmedRisks.emplace(c.risk.square, c.line);
    if (auto card = composePanelCard(scene, request, inputs, request.preferences.locale)) {
      panel.push_back(std::move(card->card));
      for (json::Value& arrow : card->primitives) primitives.push_back(std::move(arrow));
    }
    std::int64_t critical = 0, warning = 0, notice = 0;
    for (const TacticalRisk& r : base.risks) {
      (r.severity == RiskSeverity::kCritical ? critical : r.severity == RiskSeverity::kWarning ? warning : notice) += 1;
    }
    runtime.set("available", json::Value(request.preferences.enabled));
    runtime.set("confirmedTacticalRiskCount", json::Value(static_cast<std::int64_t>(base.confirmedRiskCount)));
    runtime.set("criticalTacticalRiskCount", json::Value(critical));
    runtime.set("warningTacticalRiskCount", json::Value(warning));
    runtime.set("noticeTacticalRiskCount", json::Value(notice));
    runtime.set("pendingTacticalRiskCount", json::Value(static_cast<std::int64_t>(base.pendingRiskCount)));
    const chess::Position& position = scene.tracked->position;
    runtime.set("enPassantSquare", position.enPassant ? json::Value(chess::squareName(*position.enPassant))
                                                      : json::Value());
    runtime.set("highlightedSquareCount", json::Value(static_cast<std::int64_t>(base.highlighted.size())));
    runtime.set("legalMoveCount", json::Value(static_cast<std::int64_t>(base.legalMoveCount)));
    runtime.set("resolvedPlayerColor", colorValue(player));
    runtime.set("targetColor", colorValue(target));
    setTracked(runtime, scene);
    if (plan.hintedSelection) {
      runtime.set("gradeEvidence", json::Value(gradeEvidence(scene, analysis)));
    }
    if (auto name = localisedOpeningName(position, request.preferences.locale)) {
      runtime.set("openingName", json::Value(std::move(*name)));
    }
    setEngineFacts(runtime, analysis);
    if (analysis.error) {
      runtime.set("error", json::Value(*analysis.error));
      runtime.set("engineErrorRetryable", json::Value(analysis.errorRetryable));
    }
    positionKey = chess::toFen(position);
  }
  return json::Object{{"panel", json::Value(std::move(panel))},
                      {"positionKey", json::Value(std::move(positionKey))},
                      {"primitives", json::Value(std::move(primitives))},
                      {"runtime", json::Value(std::move(runtime))}};
}

json::Object messageHeader(std::string_view type, std::string_view messageId, const SceneRequest& request) {
  json::Object m = makeEnvelope(type, messageId);
  m.set("requestId", json::Value(request.requestId));
  m.set("revision", json::Value(request.revision));
  m.set("sessionId", json::Value(request.sessionId));
  return m;
}

}  // namespace

std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis) {
  if (!request.interaction.displayedPreMoveTokenPresent) return std::nullopt;
  const char* stage = !analysis.analysisRunning ? ":final"
                      : analysis.restricted   ? ":preview:restricted"
                      : analysis.baseline     ? ":preview:baseline"
                                              : ":preview:initial";
  return request.requestId + stage;
}

json::Value buildSceneResult(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                             const TrackedScene& scene, const AnalysisState& analysis, const CancelCheck& cancelled) {
  if (cancelled && cancelled()) throw SceneBuildCanceled();
  json::Object message = messageHeader("scene.result", messageId, request);
  const auto token = presentationToken(request, analysis);
  message.set("preMovePresentationToken", token ? json::Value(*token) : json::Value());
  message.set("scene", json::Value(sceneObject(request, plan, scene, analysis)));
  if (cancelled && cancelled()) throw SceneBuildCanceled();
  return json::Value(std::move(message));
}

json::Value buildScenePreview(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                              const TrackedScene& scene, const AnalysisState& analysis, std::int64_t sequence) {
  json::Object message = messageHeader("scene.preview", messageId, request);
  const auto token = presentationToken(request, analysis);
  message.set("preMovePresentationToken", token ? json::Value(*token) : json::Value());
  message.set("previewSequence", json::Value(sequence));
  message.set("scene", json::Value(sceneObject(request, plan, scene, analysis)));
  return json::Value(std::move(message));
}

json::Value buildSceneProgress(std::string_view messageId, const SceneRequest& request, const AnalysisProgress& p) {
  json::Object message = messageHeader("scene.progress", messageId, request);
  json::Object progress;
  progress.set("activeThreads", json::Value(p.activeThreads));
  progress.set("currentDepth", json::Value(p.currentDepth));
  progress.set("elapsedMs", json::Value(p.elapsedMs));
  progress.set("engineName", p.engineName.empty() ? json::Value() : json::Value(p.engineName));
  progress.set("nodes", json::Value(p.nodes));
  progress.set("nps", p.nps ? json::Value(*p.nps) : json::Value());
  progress.set("progressRatio", json::Value(p.progressRatio));
  progress.set("requestedDepth", json::Value(static_cast<std::int64_t>(p.requestedDepth)));
  message.set("progress", json::Value(std::move(progress)));
  return json::Value(std::move(message));
}

}  // namespace tarn::scene
