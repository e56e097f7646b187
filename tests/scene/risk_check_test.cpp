// Which tactical risks a scene shows while the engine checks the ones the
// side to move could exploit at once, and the counts it reports for them.
#include "scene/analysis/risk_check.h"

#include <gtest/gtest.h>

#include "chess/fen.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "scene/scene_messages_fixture.h"
#include "scene/tracking/tracker.h"
#include "tactics/threats.h"

namespace tarn::scene {
namespace {

// White to move: the black knight on d5 hangs to the rook (the engine is
// asked about it); the white knight on c4 hangs to the bishop (White's own
// risk, never held back).
constexpr const char* kTwoHangingKnights = "4k3/8/b7/3n4/2N5/8/8/3RK3 w - - 0 1";

// Builds one engine line at a fixed depth of 12. The kind text must parse, because `.value()` is
// taken without a check.
AnalysisLine line(std::int32_t multipv, const char* kind, std::int32_t score, std::vector<std::string> pv) {
  AnalysisLine l;
  l.multipv = multipv;
  l.depth = 12;
  l.score.kind = parseScoreKind(kind).value();
  l.score.value = score;
  l.pv = std::move(pv);
  return l;
}

// Wraps the given lines as an engine output for `kTwoHangingKnights`. The lines keep the order
// they are passed in, so the `validationContext` test can hand over an unsorted set.
AnalysisOutput validationOf(std::vector<AnalysisLine> lines) {
  AnalysisOutput out;
  out.engine.id = "stockfish";
  out.fen = kTwoHangingKnights;
  out.lines = std::move(lines);
  return out;
}

// White is the player and the board is shown from White's side. Validation and risk badges are on,
// and grading and pre-move hints are off, so any change in engine gating comes only from a case's
// `change`.
SceneRequest observe(const std::string& fen) {
  SceneRequest r = testing_support::observedBoard("risk-check", 0, fen);
  r.observation.orientation = "white";
  r.observation.detectedPlayerColor = chess::kWhite;
  r.observation.fenCandidate = fen;
  r.preferences.validateTacticalRisksWithEngine = true;
  r.preferences.showTacticalRiskIndicators = true;
  r.preferences.showBlunderDetection = false;  // no grading: Maia stays Maia
  r.preferences.showPreMoveBlunderHints = false;
  return r;
}

// Scene-selection risks taken from the threat analysis of `p`. This is the same risk list that
// both tests hand to `checkRisks`.
std::vector<TacticalRisk> risksOf(const chess::Position& p) { return detectTacticalRisks(p, analyzeThreats(p), RiskSelection::kScene); }

// "style square" of every risk badge.
std::vector<std::string> badges(const json::Value& scene) {
  std::vector<std::string> out;
  // Keeps only primitives whose role is `tactical-risk`, in the order the scene lists them. The
  // expected vectors therefore check that order as well.
  for (const json::Value& p : json::find(scene, "primitives")->asArray()) {
    if (json::find(p, "role")->asString() != "tactical-risk") continue;
    out.push_back(json::find(p, "style")->asString() + " " + json::find(p, "square")->asString());
  }
  return out;
}

std::string count(const json::Value& scene, const char* key) {
  // Returns the runtime member as JSON text, so the counts are compared as strings such as "0" or
  // "1". The lookups are dereferenced without a check.
  return json::stringify(*json::find(*json::find(scene, "runtime"), key));
}

// Pending means the analysis is still running and `checkRisks` is not called. Validated means
// `checkRisks` gets the case's lines. NoValidationSearch means `checkRisks` gets a null output.
enum class Check { Pending, Validated, NoValidationSearch };

// `change` edits the request before tracking. `confirmed`, `pending` and `critical` are the
// expected JSON texts of the three runtime counts.
struct Case {
  const char* label;
  std::function<void(SceneRequest&)> change;
  Check check;
  std::vector<AnalysisLine> lines;
  std::vector<std::string> badges;
  const char* confirmed;
  const char* pending;
  const char* critical;
};

TEST(RiskCheck, RisksOfTheSideNotToMoveWaitForTheEngine) {
  const std::vector<std::string> both = {"risk-opponent-hanging d5", "risk-own-hanging c4"};
  const std::vector<std::string> ownOnly = {"risk-own-hanging c4"};
  // The same two moves, Rxd5 then Bxc4, scored 310 confirm the d5 risk, while scored 20 they
  // reject it.
  const std::vector<AnalysisLine> winning = {line(1, "cp", 310, {"d1d5", "a6c4"})};
  const std::vector<AnalysisLine> givenBack = {line(1, "cp", 20, {"d1d5", "a6c4"})};
  // Across the rows, the d5 badge shows while the check is pending, when it is confirmed, and when
  // no validation runs (validation off or Maia). It disappears when the engine rejects it or
  // nothing was searched. The critical count is 1 exactly when d5 shows.
  const Case cases[] = {
      {"check pending", {}, Check::Pending, {}, both, "0", "1", "1"},
      {"engine confirms", {}, Check::Validated, winning, both, "1", "0", "1"},
      {"engine rejects", {}, Check::Validated, givenBack, ownOnly, "0", "0", "0"},
      {"nothing searched", {}, Check::NoValidationSearch, {}, ownOnly, "0", "0", "0"},
      {"validation off", [](SceneRequest& r) { r.preferences.validateTacticalRisksWithEngine = false; },
       Check::Validated, givenBack, both, "0", "0", "1"},
      {"Maia analyses", [](SceneRequest& r) { r.preferences.engine.nativeEngine = EngineId::kMaia; }, Check::Validated,
       givenBack, both, "0", "0", "1"},
      {"Maia replaced for grading", [](SceneRequest& r) {
         r.preferences.engine.nativeEngine = EngineId::kMaia;
         r.preferences.showBlunderDetection = true;
       },
       Check::Validated, givenBack, ownOnly, "0", "0", "0"},
  };
  // Each case gets a fresh request and tracker, so no tracking state carries from one row to the
  // next.
  for (const Case& c : cases) {
    SceneRequest request = observe(kTwoHangingKnights);
    if (c.change) c.change(request);
    SceneTracker tracker;
    const TrackedScene scene = tracker.update(request);
    const chess::Position& position = scene.tracked->position;
    AnalysisState state;
    // Only this flag marks the d5 risk as pending; no `riskCheck` is set in that case.
    state.analysisRunning = c.check == Check::Pending;
    const AnalysisOutput validation = validationOf(c.lines);
    const ScenePlan plan = planScene(request, scene);
    // `riskCheck` is filled only when the plan asks for risk validation. In the "validation off"
    // and "Maia analyses" rows, d5 stays shown with zero confirmed and zero pending.
    if (c.check != Check::Pending && plan.riskValidation) {
      // A null output stands for a validation search that never ran, and it drops d5 just as a
      // rejecting line does.
      state.riskCheck =
          checkRisks(plan, position, risksOf(position), c.check == Check::Validated ? &validation : nullptr);
    }
    const json::Value result = buildSceneResult("m", request, plan, scene, state);
    const json::Value& built = *json::find(result, "scene");
    EXPECT_EQ(badges(built), c.badges) << c.label;
    EXPECT_EQ(count(built, "confirmedTacticalRiskCount"), c.confirmed) << c.label;
    EXPECT_EQ(count(built, "pendingTacticalRiskCount"), c.pending) << c.label;
    EXPECT_EQ(count(built, "criticalTacticalRiskCount"), c.critical) << c.label << ": counts follow the shown risks";
  }
}

TEST(RiskCheck, KeepsTheConfirmingLineReplayedForTheThreatCard) {
  SceneRequest request = observe(kTwoHangingKnights);
  SceneTracker tracker;
  const TrackedScene scene = tracker.update(request);
  // The FEN is parsed directly here; it is the same position the tracker builds from the request.
  const chess::Position position = chess::parseFen(kTwoHangingKnights);
  // The quiet king move does not concern the knight; the capture in the
  // second line confirms it.
  const AnalysisOutput validation =
      validationOf({line(1, "cp", 340, {"e1e2", "a6c4"}), line(2, "cp", 310, {"d1d5", "a6c4", "e1f2"})});
  const RiskCheck check = checkRisks(planScene(request, scene), position, risksOf(position), &validation);
  EXPECT_TRUE(check.settled);
  ASSERT_EQ(check.confirmed.size(), 1u);
  const ConfirmedRisk* knight = check.find(*chess::parseSquareName("d5"));
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(knight->risk.kind, RiskKind::kHanging);
  EXPECT_EQ(knight->line.multipv, 2);
  // Every move of the confirming line is replayed into SAN, including the third move, e1f2.
  ASSERT_EQ(knight->plies.size(), 3u);
  EXPECT_EQ(knight->plies[0].san, "Rxd5");
  EXPECT_EQ(knight->plies[1].san, "Bxc4");
  EXPECT_EQ(check.find(*chess::parseSquareName("c4")), nullptr) << "White's own risk is not the engine's to confirm";
}

TEST(RiskCheck, ValidationContextTakesTheFirstThreeLinesInMultiPvOrder) {
  const chess::Position position = chess::parseFen(kTwoHangingKnights);
  // The lines arrive out of order, and a fourth line with multipv 4 is included.
  const AnalysisOutput validation =
      validationOf({line(3, "cp", 10, {"e1f1"}), line(1, "mate", 4, {"d1d5"}), line(4, "cp", 5, {"e1f2"}),
                    line(2, "cp", 300, {"e1e2"})});
  const RiskConfirmationContext context = validationContext(position, validation);
  EXPECT_TRUE(context.analysisReady);
  // The best score comes from the multipv-1 mate line, not from the first entry of the vector
  // (multipv 3, scored 10).
  EXPECT_EQ(context.bestScoreCp, 99600);
  // Only multipv 1 to 3 are kept, sorted, so the multipv-4 line is dropped.
  ASSERT_EQ(context.referenceLines.size(), 3u);
  EXPECT_EQ(context.referenceLines[0].multipv, 1);
  EXPECT_EQ(context.referenceLines[2].multipv, 3);
  // An output with no lines leaves the context not ready.
  EXPECT_FALSE(validationContext(position, validationOf({})).analysisReady);
}

}  // namespace
}  // namespace tarn::scene
