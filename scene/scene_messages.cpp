#include "scene/scene_messages.h"

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/evidence_floor.h"
#include "openings/families.h"
#include "openings/guide.h"
#include "protocol/envelope.h"
#include "scene/primitives.h"
#include "scene/verdicts.h"
#include "text/card_sentences.h"
#include "text/labels.h"
#include "text/locale.h"

namespace tarn::scene {
namespace {

json::Value colorValue(std::optional<chess::Color> c) {
  if (!c) return json::Value();
  return json::Value(*c == chess::kWhite ? "white" : "black");
}

std::string columnText(const text::LabelTexts& texts, std::string_view locale) {
  return std::string(texts[text::labelLocaleIndex(locale)]);
}

json::Value section(std::string heading, std::vector<std::string> lines) {
  json::Array array;
  for (auto& l : lines) array.emplace_back(std::move(l));
  return json::Value(json::Object{{"heading", json::Value(std::move(heading))}, {"lines", json::Value(std::move(array))}});
}

json::Value moveLine(const chess::Position& before, const chess::Move& move, std::string_view role,
                     std::string_view locale) {
  return json::Value(json::Object{{"from", json::Value(chess::squareName(move.from))},
                                  {"to", json::Value(chess::squareName(move.to))},
                                  {"san", json::Value(chess::toSan(before, move))},
                                  {"uci", json::Value(chess::moveToUci(move))},
                                  {"role", json::Value(role)},
                                  {"roleLabel", json::Value(text::lineRoleLabel(locale, role))}});
}

// The last move the tracker applied, when it led to the current position.
const Transition* lastTransition(const TrackedScene& scene) {
  for (const auto* t : {&scene.ownTransition, &scene.opponentTransition}) {
    if (*t && (*t)->after == scene.tracked->position) return &**t;
  }
  return nullptr;
}

// The game-end card, when the side to move has no legal move.
std::optional<json::Value> gameEndCard(const TrackedScene& scene, std::string_view locale) {
  const chess::Position& p = scene.tracked->position;
  if (!chess::legalMoves(p).empty()) return std::nullopt;
  const bool mate = chess::isInCheck(p, p.sideToMove);
  const std::string kind = mate ? "checkmate" : "stalemate";
  json::Array moves, sections;
  const Transition* last = lastTransition(scene);
  if (last) moves.push_back(moveLine(last->before, last->move, "terminal", locale));
  if (mate) {
    const std::string result = last ? columnText(text::cards::kCheckmateLastMovePrefix, locale) +
                                          chess::toSan(last->before, last->move) + "."
                                    : columnText(text::cards::kCurrentPositionIsCheckmate, locale);
    sections.push_back(section(text::endingHeading(locale, 0), {result}));
    sections.push_back(section(text::endingHeading(locale, 1), {columnText(text::cards::kCheckmateExplanation, locale)}));
  } else {
    sections.push_back(section(text::endingHeading(locale, 0), {columnText(text::cards::kStalemateResult, locale)}));
    sections.push_back(section(text::endingHeading(locale, 1), {columnText(text::cards::kStalemateExplanation, locale)}));
  }
  return json::Value(json::Object{{"badgeLabels", json::Value(json::Array{json::Value(text::panelLabel(locale, kind))})},
                                  {"badges", json::Value(json::Array{json::Value(kind)})},
                                  {"kind", json::Value(kind)},
                                  {"moves", json::Value(std::move(moves))},
                                  {"sections", json::Value(std::move(sections))},
                                  {"title", json::Value(text::gameEndWord(locale, mate))}});
}

// The opening's name in the request's locale when the guide knows the
// position: the curated (Korean) name for Korean readers, its English name
// for everyone else, and the localised choice-stage heading before a line
// is named.
std::optional<std::string> localisedOpeningName(const chess::Position& position, std::string_view locale) {
  const openings::OpeningGuide guide = openings::lookupOpening(position);
  if (!guide.found) return std::nullopt;
  if (guide.name == openings::kOpeningChoiceStage) return text::panelHeading(locale, guide.name);
  return text::labelLocaleIndex(locale) == 0 ? guide.name : openings::englishOpeningName(guide.name);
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
  }
  if (analysis.restricted) runtime.set("restrictedReachedDepth", json::Value(analysis.restricted->output.depth));
}

json::Object sceneObject(const SceneRequest& request, const TrackedScene& scene, const AnalysisState& analysis) {
  json::Object runtime = baseRuntime(request, scene);
  json::Array primitives, panel;
  std::string positionKey;
  const auto gate = gateCode(request, scene);
  if (gate) {
    const bool playerUnresolved = *gate == "player_color_unresolved";
    runtime.set("available", json::Value(false));
    runtime.set("enPassantSquare", json::Value());
    runtime.set("resolvedPlayerColor", json::Value());
    runtime.set("targetColor", json::Value());
    runtime.set("error", json::Value(*gate));
    if (playerUnresolved) {
      setTracked(runtime, scene);
    } else {
      runtime.set("castlingRights", json::Value("-"));
      runtime.set("currentFen", json::Value());
      runtime.set("sideToMove", json::Value());
      runtime.set("metadataQuality", json::Value("unverified"));
      runtime.set("metadataSource", json::Value(*gate == "position_transition_pending" ? "dom-transition-quarantined"
                                                                                   : "side-to-move-unverified"));
    }
    const char* prefix = playerUnresolved ? "player-unresolved:"
                         : *gate == "position_transition_pending" ? "pending:" : "unverified:";
    positionKey = prefix + (scene.tracked ? chess::placementField(scene.tracked->position) : std::string());
  } else {
    const chess::Color player = *resolvePlayerColor(request, scene);
    const chess::Color target = request.preferences.targetScope == "opponent" ? chess::opposite(player) : player;
    const VerdictBadges verdicts = buildVerdictBadges(request, scene, analysis);
    BaseScene base = buildBaseScene(request, scene, player, analysis, &verdicts);
    primitives = std::move(base.primitives);
    if (auto card = gameEndCard(scene, request.preferences.locale)) panel.push_back(std::move(*card));
    std::int64_t critical = 0, warning = 0, notice = 0;
    for (const TacticalRisk& r : base.risks) {
      (r.severity == "critical" ? critical : r.severity == "warning" ? warning : notice) += 1;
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
    const auto& selected = request.interaction.selectedSquare;
    if (request.preferences.showPreMoveBlunderHints && selected && scene.hintPiece == selected) {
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

std::optional<std::string_view> gateCode(const SceneRequest& request, const TrackedScene& scene) {
  if (scene.pendingDomTransition()) return "position_transition_pending";
  if (!scene.tracked || !scene.tracked->sideVerified) return "position_side_unverified";
  if (!resolvePlayerColor(request, scene)) return "player_color_unresolved";
  return std::nullopt;
}

std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis) {
  if (!request.interaction.displayedPreMoveTokenPresent) return std::nullopt;
  const char* stage = !analysis.analysisRunning ? ":final"
                      : analysis.restricted   ? ":preview:restricted"
                      : analysis.baseline     ? ":preview:baseline"
                                              : ":preview:initial";
  return request.requestId + stage;
}

json::Value buildSceneResult(std::string_view messageId, const SceneRequest& request, const TrackedScene& scene,
                             const AnalysisState& analysis, const CancelCheck& cancelled) {
  if (cancelled && cancelled()) throw SceneBuildCanceled();
  json::Object message = messageHeader("scene.result", messageId, request);
  const auto token = presentationToken(request, analysis);
  message.set("preMovePresentationToken", token ? json::Value(*token) : json::Value());
  message.set("scene", json::Value(sceneObject(request, scene, analysis)));
  if (cancelled && cancelled()) throw SceneBuildCanceled();
  return json::Value(std::move(message));
}

json::Value buildScenePreview(std::string_view messageId, const SceneRequest& request, const TrackedScene& scene,
                              const AnalysisState& analysis, std::int64_t sequence) {
  json::Object message = messageHeader("scene.preview", messageId, request);
  const auto token = presentationToken(request, analysis);
  message.set("preMovePresentationToken", token ? json::Value(*token) : json::Value());
  message.set("previewSequence", json::Value(sequence));
  message.set("scene", json::Value(sceneObject(request, scene, analysis)));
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
