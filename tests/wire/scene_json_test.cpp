// The wire form of scene values: member names, wire names from the enum
// tables, absent members left out, and the runtime of blocked scenes.
#include <gtest/gtest.h>

#include "chess/fen.h"
#include "json/json.h"
#include "scene/model/scene.h"
#include "wire/scene_json.h"

namespace tarn::wire {
namespace {

using namespace tarn::scene;

chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

TEST(PrimitiveJson, WireNamesAndOnlyThePresentMembers) {
  Primitive verdict;
  verdict.role = PrimitiveRole::kPreMoveVerdict;
  verdict.style = PrimitiveStyle::kVerdict;
  verdict.styleDetail = VerdictKind::kBlunder;
  verdict.square = sq("h3");
  verdict.text = "Blunder";
  verdict.emphasis = Emphasis::kHovered;

  Primitive risk;
  risk.role = PrimitiveRole::kTacticalRisk;
  risk.style = PrimitiveStyle::kRiskOpponent;
  risk.styleDetail = RiskKind::kHanging;
  risk.square = sq("d5");

  Primitive label;
  label.role = PrimitiveRole::kPiecePressure;
  label.square = sq("c4");
  label.primary = "2";
  label.secondary = "1";
  label.text = "2 1";

  Primitive arrow;
  arrow.role = PrimitiveRole::kOpeningChoice;
  arrow.style = PrimitiveStyle::kOpeningChoice;
  arrow.styleDetail = openings::OpeningChoiceRole::kMain;
  arrow.from = sq("e2");
  arrow.to = sq("e4");

  Primitive line = arrow;
  line.role = PrimitiveRole::kForcedLine;
  line.style = PrimitiveStyle::kContinuation;
  line.styleDetail = {};
  line.sequence = 7;

  Primitive marker;
  marker.role = PrimitiveRole::kLegalDestination;
  marker.style = PrimitiveStyle::kPromotionCapture;
  marker.square = sq("a8");
  marker.from = sq("b7");

  const std::pair<Primitive, const char*> cases[] = {
      {verdict,
       R"({"emphasis":"hovered","kind":"badge","role":"pre-move-verdict","square":"h3","style":"blunder","text":"Blunder"})"},
      {risk, R"({"kind":"badge","role":"tactical-risk","square":"d5","style":"risk-opponent-hanging"})"},
      {label,
       R"({"kind":"label","primary":"2","role":"piece-pressure","secondary":"1","square":"c4","style":"neutral","text":"2 1"})"},
      {arrow, R"({"from":"e2","kind":"arrow","role":"opening-choice","style":"opening-main","to":"e4"})"},
      {line, R"({"from":"e2","kind":"arrow","role":"forced-line","sequence":7,"style":"continuation","to":"e4"})"},
      {marker, R"({"from":"b7","kind":"square-marker","role":"legal-destination","square":"a8","style":"promotion-capture"})"},
  };
  for (const auto& [primitive, expected] : cases) EXPECT_EQ(json::stringify(toJson(primitive)), expected);
}

TEST(PanelCardJson, MovesSectionsAndAnOptionalSubtitle) {
  PanelCard card;
  card.kind = CardKind::kPreMove;
  card.title = "Qxd5 · Blunder";
  card.badges = {"blunder"};
  card.badgeLabels = {"Blunder"};
  CardMove first;
  first.from = sq("d1");
  first.to = sq("d5");
  first.san = "Qxd5";
  first.uci = "d1d5";
  first.role = "principal";
  first.roleLabel = "Main line";
  first.scoreCp = -820;
  first.lossCp = 820;
  first.verdict = "blunder";
  first.verdictLabel = "Blunder";
  first.text = "Qxd5 · Blunder";
  CardMove reply;
  reply.from = sq("d8");
  reply.to = sq("d5");
  reply.san = "Rxd5";
  reply.uci = "d8d5";
  reply.role = "principal";
  reply.roleLabel = "Main line";
  reply.detailLabel = "Engine choice";
  reply.text = "Rxd5";
  card.moves = {first, reply};
  card.sections = {{"Heading", {"One.", "Two."}}};
  EXPECT_EQ(json::stringify(toJson(card)),
            R"({"badgeLabels":["Blunder"],"badges":["blunder"],"kind":"pre-move","moves":[{"from":"d1","lossCp":820,)"
            R"("role":"principal","roleLabel":"Main line","san":"Qxd5","scoreCp":-820,"text":"Qxd5 · Blunder",)"
            R"("to":"d5","uci":"d1d5","verdict":"blunder","verdictLabel":"Blunder"},{"detailLabel":"Engine choice",)"
            R"("from":"d8","role":"principal","roleLabel":"Main line","san":"Rxd5","text":"Rxd5","to":"d5",)"
            R"("uci":"d8d5"}],"sections":[{"heading":"Heading","lines":["One.","Two."]}],"title":"Qxd5 · Blunder"})");
  card.subtitle = "Sub";
  EXPECT_EQ(json::find(toJson(card), "subtitle")->asString(), "Sub");
}

TEST(PanelCardJson, EveryKindHasItsWireName) {
  const std::pair<CardKind, const char*> kinds[] = {
      {CardKind::kCheckmate, "checkmate"},         {CardKind::kStalemate, "stalemate"},
      {CardKind::kTrainingSuggestion, "training-suggestion"}, {CardKind::kPreMove, "pre-move"},
      {CardKind::kThreat, "threat"},               {CardKind::kForcedTactic, "forced-tactic"},
      {CardKind::kPrincipalTactic, "principal-tactic"}, {CardKind::kOpeningRecovery, "opening-recovery"},
      {CardKind::kOpening, "opening"}};
  for (const auto& [kind, name] : kinds) EXPECT_EQ(wireName(kind), name);
}

// A gated scene reports its gate as the error, never an engine error, and
// without a reported position the position members are "-" and null.
TEST(SceneJson, TheGateIsTheErrorOfABlockedScene) {
  Scene scene;
  scene.gate = Gate::kPositionTransitionPending;
  scene.positionKey = "pending:8/8/8/8/8/8/8/8";
  scene.runtime.orientation = "unknown";
  scene.runtime.metadataSource = "dom-transition-quarantined";
  scene.runtime.error = RuntimeError{"engine_timeout", true};
  const json::Value written = toJson(scene);
  const json::Value& runtime = *json::find(written, "runtime");
  EXPECT_EQ(json::find(runtime, "error")->asString(), "position_transition_pending");
  EXPECT_FALSE(json::find(runtime, "engineErrorRetryable"));
  EXPECT_EQ(json::find(runtime, "castlingRights")->asString(), "-");
  EXPECT_TRUE(json::find(runtime, "currentFen")->isNull());
  EXPECT_TRUE(json::find(runtime, "sideToMove")->isNull());
  EXPECT_EQ(json::find(runtime, "metadataQuality")->asString(), "unverified");
  EXPECT_EQ(json::find(runtime, "orientationSource")->asString(), "unresolved");
  EXPECT_EQ(json::stringify(*json::find(written, "panel")), "[]");

  scene.gate.reset();
  scene.runtime.reportedPosition = chess::parseFen(chess::kStartFen);
  const json::Value drawn = toJson(scene);
  const json::Value& facts = *json::find(drawn, "runtime");
  EXPECT_EQ(json::find(facts, "error")->asString(), "engine_timeout");
  EXPECT_TRUE(json::find(facts, "engineErrorRetryable")->asBool());
  EXPECT_EQ(json::find(facts, "castlingRights")->asString(), "KQkq");
  EXPECT_EQ(json::find(facts, "sideToMove")->asString(), "white");
  EXPECT_EQ(json::find(facts, "currentFen")->asString(), chess::kStartFen);
}

}  // namespace
}  // namespace tarn::wire
