#include "wire/scene_json.h"

#include <string>

#include "chess/fen.h"
#include "protocol/envelope.h"

namespace tarn::wire {
namespace {

using scene::PanelCard;
using scene::Primitive;
using scene::RuntimeFacts;
using scene::Scene;

template <typename Table, typename Enum>
std::string_view nameIn(const Table& table, Enum value) {
  return table[static_cast<std::size_t>(value)];
}

json::Value colorValue(std::optional<chess::Color> c) {
  if (!c) return json::Value();
  return json::Value(*c == chess::kWhite ? "white" : "black");
}

json::Value squareValue(std::optional<chess::Square> square) {
  return square ? json::Value(chess::squareName(*square)) : json::Value();
}

json::Value stringArray(const std::vector<std::string>& texts) {
  json::Array array;
  for (const auto& t : texts) array.emplace_back(t);
  return json::Value(std::move(array));
}

json::Value toJson(const scene::CardMove& m) {
  json::Object line{{"from", json::Value(chess::squareName(m.from))},
                    {"to", json::Value(chess::squareName(m.to))},
                    {"san", json::Value(m.san)},
                    {"uci", json::Value(m.uci)},
                    {"role", json::Value(m.role)},
                    {"roleLabel", json::Value(m.roleLabel)},
                    {"text", json::Value(m.text)}};
  if (m.scoreCp) line.set("scoreCp", json::Value(*m.scoreCp));
  if (m.lossCp) line.set("lossCp", json::Value(*m.lossCp));
  if (m.verdict) line.set("verdict", json::Value(*m.verdict));
  if (m.verdictLabel) line.set("verdictLabel", json::Value(*m.verdictLabel));
  if (m.detailLabel) line.set("detailLabel", json::Value(*m.detailLabel));
  return json::Value(std::move(line));
}

json::Value toJson(const scene::CardSection& s) {
  return json::Value(json::Object{{"heading", json::Value(s.heading)}, {"lines", stringArray(s.lines)}});
}

json::Value evaluationValue(const scene::EvaluationFacts& e) {
  json::Object o;
  o.set("bound", json::Value(scoreBoundName(e.bound)));
  o.set("depth", json::Value(e.depth));
  o.set("mate", e.mate ? json::Value(*e.mate) : json::Value());
  o.set("perspective", colorValue(e.perspective));
  o.set("scoreCp", e.scoreCp ? json::Value(*e.scoreCp) : json::Value());
  return json::Value(std::move(o));
}

json::Value runtimeValue(const RuntimeFacts& r, const std::optional<scene::Gate>& gate) {
  json::Object o;
  o.set("available", json::Value(r.available));
  o.set("confirmedTacticalRiskCount", json::Value(r.confirmedRiskCount));
  o.set("criticalTacticalRiskCount", json::Value(r.criticalRiskCount));
  o.set("warningTacticalRiskCount", json::Value(r.warningRiskCount));
  o.set("noticeTacticalRiskCount", json::Value(r.noticeRiskCount));
  o.set("pendingTacticalRiskCount", json::Value(r.pendingRiskCount));
  o.set("detectedPlayerColor", colorValue(r.detectedPlayerColor));
  o.set("resolvedPlayerColor", colorValue(r.resolvedPlayerColor));
  o.set("targetColor", colorValue(r.targetColor));
  o.set("enPassantSquare", squareValue(r.enPassantSquare));
  o.set("highlightedSquareCount", json::Value(r.highlightedSquareCount));
  o.set("legalMoveCount", json::Value(r.legalMoveCount));
  o.set("metadataExact", json::Value(r.metadataExact));
  o.set("metadataQuality", json::Value(nameIn(scene::kMetadataQualityNames, r.metadataQuality)));
  o.set("metadataSource", json::Value(r.metadataSource));
  o.set("orientation", json::Value(r.orientation));
  o.set("orientationSource", json::Value(r.orientation == "unknown" ? "unresolved" : "dom-board-orientation"));
  o.set("pendingDomTransition", json::Value(r.pendingDomTransition));
  o.set("repetitionHistoryExact", json::Value(r.repetitionHistoryExact));
  if (r.reportedPosition) {
    o.set("castlingRights", json::Value(chess::castlingField(r.reportedPosition->castling)));
    o.set("currentFen", json::Value(chess::toFen(*r.reportedPosition)));
    o.set("sideToMove", colorValue(r.reportedPosition->sideToMove));
  } else {
    o.set("castlingRights", json::Value("-"));
    o.set("currentFen", json::Value());
    o.set("sideToMove", json::Value());
  }
  if (r.gradeEvidence) o.set("gradeEvidence", json::Value(*r.gradeEvidence));
  if (r.openingName) o.set("openingName", json::Value(*r.openingName));
  if (r.engine) {
    const scene::EngineFacts& e = *r.engine;
    o.set("activeThreads", json::Value(e.activeThreads));
    o.set("engineDepth", json::Value(e.depth));
    o.set("engineName", json::Value(e.engineName));
    o.set("nodes", json::Value(e.nodes));
    o.set("nps", e.nps ? json::Value(*e.nps) : json::Value());
    o.set("purpose", json::Value(e.purpose));
    o.set("requestedDepth", json::Value(e.requestedDepth));
    o.set("timeMs", json::Value(e.timeMs));
    if (e.evaluation) o.set("evaluation", evaluationValue(*e.evaluation));
  }
  if (r.restrictedReachedDepth) o.set("restrictedReachedDepth", json::Value(*r.restrictedReachedDepth));
  if (gate) {
    o.set("error", json::Value(scene::gateCodeName(*gate)));
  } else if (r.error) {
    o.set("error", json::Value(r.error->code));
    o.set("engineErrorRetryable", json::Value(r.error->retryable));
  }
  return json::Value(std::move(o));
}

json::Object messageHeader(std::string_view type, std::string_view messageId, const scene::SceneRequest& request) {
  json::Object m = makeEnvelope(type, messageId);
  m.set("requestId", json::Value(request.requestId));
  m.set("revision", json::Value(request.revision));
  m.set("sessionId", json::Value(request.sessionId));
  return m;
}

}  // namespace

std::string_view wireName(scene::PrimitiveKind kind) { return nameIn(scene::kPrimitiveKindNames, kind); }
std::string_view wireName(scene::PrimitiveRole role) { return nameIn(scene::kPrimitiveRoleNames, role); }
std::string_view wireName(scene::CardKind kind) { return nameIn(scene::kCardKindNames, kind); }
std::string_view wireName(const scene::StyleDetail& detail) {
  struct Names {
    std::string_view operator()(std::monostate) const { return {}; }
    std::string_view operator()(VerdictKind kind) const { return verdictKindName(kind); }
    std::string_view operator()(RiskKind kind) const { return riskKindName(kind); }
    std::string_view operator()(openings::OpeningChoiceRole role) const { return openings::openingChoiceRoleName(role); }
  };
  return std::visit(Names{}, detail);
}
std::string wireStyle(const Primitive& p) {
  return std::string(nameIn(scene::kPrimitiveStyleNames, p.style)) + std::string(wireName(p.styleDetail));
}

json::Value toJson(const Primitive& p) {
  json::Object o;
  o.set("kind", json::Value(wireName(p.kind())));
  o.set("role", json::Value(wireName(p.role)));
  o.set("style", json::Value(wireStyle(p)));
  if (p.square) o.set("square", json::Value(chess::squareName(*p.square)));
  if (p.from) o.set("from", json::Value(chess::squareName(*p.from)));
  if (p.to) o.set("to", json::Value(chess::squareName(*p.to)));
  if (p.text) o.set("text", json::Value(*p.text));
  if (p.primary) o.set("primary", json::Value(*p.primary));
  if (p.secondary) o.set("secondary", json::Value(*p.secondary));
  if (p.sequence) o.set("sequence", json::Value(*p.sequence));
  if (p.emphasis) o.set("emphasis", json::Value(nameIn(scene::kEmphasisNames, *p.emphasis)));
  return json::Value(std::move(o));
}

json::Value toJson(const PanelCard& card) {
  json::Array moves, sections;
  for (const scene::CardMove& m : card.moves) moves.push_back(toJson(m));
  for (const scene::CardSection& s : card.sections) sections.push_back(toJson(s));
  json::Object o{{"badgeLabels", stringArray(card.badgeLabels)},
                 {"badges", stringArray(card.badges)},
                 {"kind", json::Value(wireName(card.kind))},
                 {"moves", json::Value(std::move(moves))},
                 {"sections", json::Value(std::move(sections))},
                 {"title", json::Value(card.title)}};
  if (card.subtitle) o.set("subtitle", json::Value(*card.subtitle));
  return json::Value(std::move(o));
}

json::Value toJson(const Scene& scene) {
  json::Array primitives, panel;
  for (const Primitive& p : scene.primitives) primitives.push_back(toJson(p));
  if (scene.card) panel.push_back(toJson(*scene.card));
  return json::Value(json::Object{{"panel", json::Value(std::move(panel))},
                                  {"positionKey", json::Value(scene.positionKey)},
                                  {"primitives", json::Value(std::move(primitives))},
                                  {"runtime", runtimeValue(scene.runtime, scene.gate)}});
}

json::Value sceneMessage(std::string_view messageId, const scene::SceneRequest& request,
                         const scene::SceneMessage& message) {
  json::Object m = messageHeader(message.previewSequence ? "scene.preview" : "scene.result", messageId, request);
  const auto& token = message.presentationToken;
  m.set("preMovePresentationToken", token ? json::Value(*token) : json::Value());
  if (message.previewSequence) m.set("previewSequence", json::Value(*message.previewSequence));
  m.set("scene", toJson(message.scene));
  return json::Value(std::move(m));
}

json::Value sceneProgressMessage(std::string_view messageId, const scene::SceneRequest& request,
                                 const AnalysisProgress& p) {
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

}  // namespace tarn::wire
