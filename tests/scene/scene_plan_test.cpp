// The plan of a request: what each switch, engine choice, selection and gate
// makes of the scene's engine work, read by every later step of the run.
#include "scene/model/scene_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chess/fen.h"
#include "chess/notation.h"
#include "scene/request_fixture.h"

namespace tarn::scene {
namespace {

// After 1.e4 e5 2.Nf3 Nc6, White to move.
constexpr const char* kItalianStart = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

// Prints "-" for an absent square, so the hinted and graded fields still appear in the summary
// when they are unset.
std::string square(const std::optional<chess::Square>& s) { return s ? chess::squareName(*s) : "-"; }

// The plan in one line, so that a table row shows every answer at once.
std::string summary(const ScenePlan& p) {
  // Renders each switch as "1" or "0", so that a whole row compares as one string.
  auto flag = [](bool b) { return b ? "1" : "0"; };
  // "-" when the plan has no gate; otherwise the gate's code name, such as
  // position_side_unverified.
  std::string out = "gate=" + std::string(p.gate ? gateCodeName(*p.gate) : "-");
  // "-" for an unresolved player; any colour other than kWhite prints as black.
  out += " player=" + std::string(!p.player ? "-" : *p.player == chess::kWhite ? "white" : "black");
  out += " engine=" + std::string(engineIdName(p.engine));
  out += " grading=" + std::string(flag(p.grading)) + " work=" + flag(p.engineWork);
  out += " hints=" + std::string(flag(p.preMoveHints)) + " hinted=" + square(p.hintedSelection) +
         " graded=" + square(p.gradedPiece);
  out += " risks=" + std::string(flag(p.riskValidation)) + " toMove=" + flag(p.playerToMove) +
         " forced=" + flag(p.forcedLine);
  return out;
}

// Turns off the three grading switches together, so that a case can show what still needs the
// engine when only the forced line, risk validation or the opening guide is left.
void gradingOff(SceneRequest& r) {
  ScenePreferences& p = r.preferences;
  p.showBlunderDetection = p.showOpponentMoveEvaluation = p.showPreMoveBlunderHints = false;
}

// The base request and scene give the "everything" row: White observes, White to move, the own
// knight on f3 selected and carrying the hints. Each case changes one or two inputs from there.
TEST(ScenePlan, EachRuleIsDecidedOnceFromTheRequestAndTheTrackedScene) {
  const chess::Square knight = *chess::parseSquareName("f3");
  const chess::Square blackKnight = *chess::parseSquareName("c6");
  SceneRequest request = testing_support::whiteObserves(kItalianStart, 1);
  request.interaction.selectedSquare = knight;
  // A limit of 0 keeps the opening guide from asking the engine; the case that raises it to 1 is
  // the only one where the guide alone turns work on.
  request.preferences.openingDeviationSuggestionLimit = 0;
  TrackedScene scene;
  // The tracked position is built with both of its flags set, so the only gates come from the
  // cases that clear one, drop the position, or add a pending change.
  scene.tracked = TrackedPosition{chess::parseFen(kItalianStart), true, true};
  scene.hintPiece = knight;

  // The row for the unchanged inputs, reused by the cases that must leave the plan exactly as it
  // was.
  const std::string everything =
      "gate=- player=white engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 risks=1 toMove=1 forced=1";
  // Each case has a label reported on failure, a change applied to copies of the base inputs, and
  // the expected summary.
  struct Case {
    const char* label;
    std::function<void(SceneRequest&, TrackedScene&)> change;
    std::string expected;
  } cases[] = {
      {"the player's own piece selected, the player to move", {}, everything},
      {"the opponent's piece selected: its hints are reported, not graded",
       [&](SceneRequest& r, TrackedScene& s) { r.interaction.selectedSquare = s.hintPiece = blackKnight; },
       "gate=- player=white engine=stockfish grading=1 work=1 hints=1 hinted=c6 graded=- risks=1 toMove=1 forced=1"},
      {"the hints belong to no piece", [](SceneRequest&, TrackedScene& s) { s.hintPiece.reset(); },
       "gate=- player=white engine=stockfish grading=1 work=1 hints=1 hinted=- graded=- risks=1 toMove=1 forced=1"},
      {"pre-move hints off", [](SceneRequest& r, TrackedScene&) { r.preferences.showPreMoveBlunderHints = false; },
       "gate=- player=white engine=stockfish grading=1 work=1 hints=0 hinted=- graded=- risks=1 toMove=1 forced=1"},
      {"the opponent to move: no forced line, the selected piece still graded",
       [](SceneRequest& r, TrackedScene&) { r.preferences.playerColorMode = PlayerColorMode::kBlack; },
       "gate=- player=black engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 risks=1 toMove=0 forced=0"},
      {"Maia with a grading switch searches on Stockfish",
       [](SceneRequest& r, TrackedScene&) { r.preferences.engine.nativeEngine = EngineId::kMaia; }, everything},
      {"Maia alone: training suggestions only",
       [](SceneRequest& r, TrackedScene&) {
         // Maia with every grading switch off keeps maia as the engine and still has work to do,
         // because the forced line is still on.
         r.preferences.engine.nativeEngine = EngineId::kMaia;
         gradingOff(r);
       },
       "gate=- player=white engine=maia grading=0 work=1 hints=0 hinted=- graded=- risks=0 toMove=1 forced=0"},
      {"Maia with only risk markers validated asks no engine",
       [](SceneRequest& r, TrackedScene&) {
         // With the forced line also off, Maia asks nothing, even though risk validation is still
         // requested: risks shows 0 under Maia.
         r.preferences.engine.nativeEngine = EngineId::kMaia;
         r.preferences.showForcedTacticalLine = false;
         gradingOff(r);
       },
       "gate=- player=white engine=maia grading=0 work=0 hints=0 hinted=- graded=- risks=0 toMove=1 forced=0"},
      {"Stockfish with only risk markers validated searches",
       [](SceneRequest& r, TrackedScene&) {
         // Under Stockfish the same switches leave risk validation on, so work stays 1.
         r.preferences.showForcedTacticalLine = false;
         gradingOff(r);
       },
       "gate=- player=white engine=stockfish grading=0 work=1 hints=0 hinted=- graded=- risks=1 toMove=1 forced=0"},
      {"nothing an engine answers",
       [](SceneRequest& r, TrackedScene&) {
         // With risk validation also off, no switch needs an engine and work drops to 0.
         r.preferences.showForcedTacticalLine = r.preferences.validateTacticalRisksWithEngine = false;
         gradingOff(r);
       },
       "gate=- player=white engine=stockfish grading=0 work=0 hints=0 hinted=- graded=- risks=0 toMove=1 forced=0"},
      {"the opening guide's recovery asks the engine",
       [](SceneRequest& r, TrackedScene&) {
         r.preferences.showForcedTacticalLine = r.preferences.validateTacticalRisksWithEngine = false;
         // Only the deviation limit now needs the engine, and it alone sets work back to 1.
         r.preferences.openingDeviationSuggestionLimit = 1;
         gradingOff(r);
       },
       "gate=- player=white engine=stockfish grading=0 work=1 hints=0 hinted=- graded=- risks=0 toMove=1 forced=0"},
      {"risk validation off",
       [](SceneRequest& r, TrackedScene&) { r.preferences.validateTacticalRisksWithEngine = false; },
       "gate=- player=white engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 risks=0 toMove=1 forced=1"},
      {"risk markers off", [](SceneRequest& r, TrackedScene&) { r.preferences.showTacticalRiskIndicators = false; },
       "gate=- player=white engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 risks=0 toMove=1 forced=1"},
      {"the overlay disabled", [](SceneRequest& r, TrackedScene&) { r.preferences.enabled = false; },
       "gate=- player=white engine=stockfish grading=1 work=0 hints=1 hinted=f3 graded=f3 risks=1 toMove=1 forced=1"},
      {"a board transition pending", [](SceneRequest&, TrackedScene& s) { s.pending = PendingChange{}; },
       "gate=position_transition_pending player=white engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 "
       "risks=1 toMove=0 forced=0"},
      {"the side to move unverified", [](SceneRequest&, TrackedScene& s) { s.tracked->sideVerified = false; },
       "gate=position_side_unverified player=white engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 "
       "risks=1 toMove=0 forced=0"},
      {"no tracked position", [](SceneRequest&, TrackedScene& s) { s.tracked.reset(); },
       "gate=position_side_unverified player=white engine=stockfish grading=1 work=1 hints=1 hinted=- graded=- "
       "risks=1 toMove=0 forced=0"},
      {"the player's colour unresolved",
       [](SceneRequest& r, TrackedScene&) { r.observation.detectedPlayerColor.reset(); },
       "gate=player_color_unresolved player=- engine=stockfish grading=1 work=1 hints=1 hinted=f3 graded=f3 "
       "risks=1 toMove=0 forced=0"},
  };
  // Every case starts from fresh copies, so a change in one case never carries over into the next.
  for (const Case& c : cases) {
    SceneRequest r = request;
    TrackedScene s = scene;
    // The first case has no change and checks the base inputs as they are.
    if (c.change) c.change(r, s);
    EXPECT_EQ(summary(planScene(r, s)), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace tarn::scene
