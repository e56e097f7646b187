// The verdict badges a scene draws from the session's slots and the graded
// hints, and the slots' grading rules, without an engine.
#include <gtest/gtest.h>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/grading_fixtures.h"
#include "scene/overlay/primitives.h"
#include "scene/request_fixture.h"
#include "scene/scene_text.h"
#include "scene/verdicts/verdicts.h"

namespace tarn::scene {
namespace {

// Every name passed in this file is a real board square such as "e5", so the parsed result is
// dereferenced without a check.
chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

// The session after 1.e4 e5 2.Qh5 Nc6 3.Qxe5+, White the player, the queen's
// capture its last move.
TrackedScene afterQueenCapture() {
  chess::Position p = chess::parseFen(chess::kStartFen);
  // Each UCI move is parsed against the position it is played in, so p ends after 2...Nc6 with
  // White to move.
  for (const char* uci : {"e2e4", "e7e5", "d1h5", "b8c6"}) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
  // The capture is parsed before it is applied so that the transition below can keep both the
  // position before it and the move itself.
  const chess::Move capture = *chess::parseUciMove(p, "h5e5");
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::applyMove(p, capture), true, true};
  scene.resolvedPlayerColor = chess::kWhite;
  // The transition's after-position is the tracked position, so a slot built from it matches the
  // scene until a case changes one side of that match.
  scene.ownTransition = Transition{p, capture, chess::kWhite, scene.tracked->position};
  return scene;
}

VerdictSlot slotFor(const Transition& t, VerdictKind kind) {
  // A slot is keyed by the FEN after the move, the destination square and the piece standing
  // there. For the queen's capture that is the White queen on e5, which is why removing the piece
  // from e5 hides the badge.
  return VerdictSlot{chess::toFen(t.after), t.move.to, t.after.board[t.move.to], kind};
}

// Each case starts from a blunder slot on the queen's capture and changes one thing. Only the
// unchanged case may draw a badge.
TEST(MoveVerdictBadge, StandsOnlyForTheSidesCurrentMoveWithItsPieceInPlace) {
  struct Case {
    const char* label;
    std::function<void(SceneRequest&, TrackedScene&)> change;
    bool shown;
  } cases[] = {
      {"the slot of the last move", [](SceneRequest&, TrackedScene&) {}, true},
      {"the player's switch off", [](SceneRequest& r, TrackedScene&) { r.preferences.showBlunderDetection = false; },
       false},
      {"the slot of an earlier move",
       [](SceneRequest&, TrackedScene& s) {
         // The FEN before the move makes the slot belong to another position than the one now
         // tracked.
         s.presentation.ownVerdict->fenAfter = chess::toFen(s.ownTransition->before);
       },
       false},
      {"the piece no longer there",
       [](SceneRequest&, TrackedScene& s) { s.tracked->position.board[sq("e5")].reset(); }, false},
      {"a kind that is never drawn",
       [](SceneRequest&, TrackedScene& s) { s.presentation.ownVerdict->kind = VerdictKind::kMateLossPersists; }, false},
      {"a slot graded without a badge",
       [](SceneRequest&, TrackedScene& s) { s.presentation.ownVerdict->square.reset(); }, false},
      {"the opponent's switch alone",
       [](SceneRequest& r, TrackedScene&) {
         // With the player's switch off and only the opponent's switch on, the player's own move
         // must still go without a badge.
         r.preferences.showBlunderDetection = false;
         r.preferences.showOpponentMoveEvaluation = true;
       },
       false},
  };
  for (const Case& c : cases) {
    // A fresh request and scene for each case keep one case's change from leaking into the next.
    SceneRequest request;
    TrackedScene scene = afterQueenCapture();
    scene.presentation.ownVerdict = slotFor(*scene.ownTransition, VerdictKind::kBlunder);
    c.change(request, scene);
    // An empty analysis state shows that the badge is drawn from the slot alone.
    const VerdictBadges badges = buildVerdictBadges(request, planScene(request, scene), scene, AnalysisState{});
    if (!c.shown) {
      EXPECT_TRUE(badges.moveVerdicts.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(badges.moveVerdicts.size(), 1u) << c.label;
    EXPECT_EQ(describe(badges.moveVerdicts[0]), "badge move-verdict blunder @e5 '?" "?'") << c.label;
  }
}

TEST(LastMoveGrading, AGradedPositionIsKeptAndMissingEvidenceLeavesTheSlotOpen) {
  const CancelToken never;
  SceneRequest request;
  // The same position graded before: kept as it was, not graded again.
  TrackedScene graded = afterQueenCapture();
  // The waiting case below shows that, without analyses, this move gets no verdict at all. A
  // kGreat that survives grading can therefore only be the kept slot.
  graded.presentation.ownVerdict = slotFor(*graded.ownTransition, VerdictKind::kGreat);
  gradeLastMoves(request, graded, AnalysisState{}, never);
  ASSERT_TRUE(graded.presentation.ownVerdict);
  EXPECT_EQ(graded.presentation.ownVerdict->kind, VerdictKind::kGreat);

  // Without the analyses around it the queen's capture waits for them.
  TrackedScene waiting = afterQueenCapture();
  gradeLastMoves(request, waiting, AnalysisState{}, never);
  // The slot is an optional and stays empty until the surrounding analyses exist.
  EXPECT_FALSE(waiting.presentation.ownVerdict);

  // A book move and a mate need no analysis: both fill the slot with the
  // piece on its square.
  struct Case {
    std::vector<std::string> before;
    const char* move;
    VerdictKind kind;
  } cases[] = {
      {{}, "e2e4", VerdictKind::kBook},
      {{"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6"}, "h5f7", VerdictKind::kBest},
  };
  for (const Case& c : cases) {
    chess::Position p = chess::parseFen(chess::kStartFen);
    for (const std::string& uci : c.before) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
    const chess::Move move = *chess::parseUciMove(p, c.move);
    TrackedScene scene;
    scene.tracked = TrackedPosition{chess::applyMove(p, move), true, true};
    scene.ownTransition = Transition{p, move, chess::kWhite, scene.tracked->position};
    gradeLastMoves(request, scene, AnalysisState{}, never);
    ASSERT_TRUE(scene.presentation.ownVerdict) << c.move;
    EXPECT_EQ(scene.presentation.ownVerdict->kind, c.kind) << c.move;
    EXPECT_EQ(scene.presentation.ownVerdict->square, move.to) << c.move;
    // The slot's FEN has to equal the tracked position's FEN for the move-verdict badge to match
    // it later.
    EXPECT_EQ(scene.presentation.ownVerdict->fenAfter, chess::toFen(scene.tracked->position)) << c.move;
    // The opponent's switch is off: its move is left alone.
    EXPECT_FALSE(scene.presentation.opponentVerdict);
  }
}

// After 1.e4 e5 the g1 knight selected, its three moves hinted.
struct KnightScene {
  SceneRequest request;
  TrackedScene scene;
  // The analysis is left default; each test fills in its own pre-move grading.
  AnalysisState analysis;
};
KnightScene knightSelected() {
  KnightScene k;
  chess::Position p = chess::parseFen(chess::kStartFen);
  for (const char* uci : {"e2e4", "e7e5"}) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
  k.scene.tracked = TrackedPosition{p, true, true};
  k.scene.hintPiece = sq("g1");
  k.request.interaction.selectedSquare = sq("g1");
  // After 1.e4 e5 the g1 knight reaches e2 (vacated by the pawn), f3 and h3, which are the three
  // hinted squares.
  for (const char* s : {"e2", "f3", "h3"}) k.request.observation.hints.push_back({sq(s), "move"});
  return k;
}

// Builds an accepted grading for the g1 knight in position p, keyed by its FEN. Each candidate is
// the knight's move to the given square, carrying that verdict.
PreMoveGrading graded(const chess::Position& p, std::vector<std::pair<const char*, VerdictKind>> verdicts) {
  PreMoveGrading g;
  g.fen = chess::toFen(p);
  g.piece = sq("g1");
  g.evidence = GradeEvidence::kAccepted;
  for (auto [square, kind] : verdicts) {
    // For example, "f3" gives the move "g1f3", which must be legal in p for the dereference to
    // hold.
    const chess::Move m = *chess::parseUciMove(p, std::string("g1") + square);
    g.candidates.push_back(GradedCandidate{m, chess::moveToUci(m), sq(square), MoveVerdict{kind, std::nullopt}, 0, {}});
  }
  return g;
}

// The rook's hinted move to b1 only shuffles back and forth: with the
// repetition history unknown, its line is withheld for that history rather
// than called inconclusive.
TEST(PreMoveEvidence, ARepeatingHintLineIsWithheldForItsHistory) {
  using testing_grading::LineSpec;
  const std::string fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  const LineSpec win{{"a1a7", "e8d8", "a7a8"}, "cp", 500};
  const LineSpec shuffle{{"a1b1", "e8d8", "b1a1", "d8e8"}, "cp", 0};
  // Both searches see the same two lines: the rook's win scored 500 cp and the b1 shuffle scored
  // 0.
  testing_grading::Search base = testing_grading::stockfishSearch(fen, {win, shuffle});
  testing_grading::Search narrow = testing_grading::stockfishSearch(fen, {win, shuffle});
  // The restricted search is limited to the two hinted rook moves, and its output reports the same
  // limit as its request.
  narrow.request.searchmoves = {"a1b1", "a1a7"};
  narrow.output.searchmoves = narrow.request.searchmoves;
  AnalysisState analysis;
  analysis.baseline = AnalysisRecord{base.request, base.output};
  analysis.restricted = AnalysisRecord{narrow.request, narrow.output};

  SceneRequest request = testing_support::whiteObserves(fen, 0);
  request.preferences.showPreMoveBlunderHints = true;
  request.interaction.selectedSquare = sq("a1");
  request.observation.hints = {PageHint{sq("b1"), "move"}, PageHint{sq("a7"), "move"}};
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(fen), true, true};
  scene.resolvedPlayerColor = chess::kWhite;
  scene.hintPiece = sq("a1");
  // This flag is what sets the b1 line apart. That line returns to the starting position, and
  // repetition cannot be judged without the exact history.
  scene.repetitionHistoryExact = false;
  for (const char* hovered : {"b1", "a7"}) {
    // Each hovered hint is graded on its own. b1 must come back withheld, and a7, whose line never
    // repeats, must come back accepted.
    request.interaction.hoveredHintSquare = sq(hovered);
    const std::optional<PreMoveGrading> grading =
        gradePreMoveHints(request, planScene(request, scene), scene, analysis, {});
    ASSERT_TRUE(grading);
    EXPECT_EQ(gradeEvidenceName(grading->evidence),
              std::string(hovered) == "b1" ? "withheld-repetition-history" : "accepted")
        << hovered;
  }
}

TEST(PreMoveBadges, EachGradedHintGetsItsStyleLabelAndEmphasis) {
  KnightScene k = knightSelected();
  // The German locale turns the labels into the expected German texts. The inconclusive verdict is
  // drawn with the neutral style.
  k.request.preferences.locale = "de";
  // Only the hovered hint, h3, is emphasised as hovered; the others stay normal.
  k.request.interaction.hoveredHintSquare = sq("h3");
  k.analysis.preMove = graded(k.scene.tracked->position, {{"e2", VerdictKind::kAnalysisInconclusive},
                                                          {"f3", VerdictKind::kBest},
                                                          {"h3", VerdictKind::kBlunder}});
  const VerdictBadges badges = buildVerdictBadges(k.request, planScene(k.request, k.scene), k.scene, k.analysis);
  std::vector<std::string> seen;
  for (const Primitive& b : badges.preMove) seen.push_back(describe(b));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "badge pre-move-verdict neutral @e2 'Analyse nicht eindeutig' normal",
                      "badge pre-move-verdict best @f3 'Bester Zug' normal",
                      "badge pre-move-verdict blunder @h3 'Grober Fehler' hovered",
                  }));
  // The square set lists every square that carries a pre-move verdict. The base scene uses it to
  // suppress competing marks, as the last test shows.
  EXPECT_EQ(badges.preMoveSquares, (std::set<chess::Square>{sq("e2"), sq("f3"), sq("h3")}));

  // Even with a grading present, turning the switch off leaves no pre-move badges.
  k.request.preferences.showPreMoveBlunderHints = false;
  EXPECT_TRUE(buildVerdictBadges(k.request, planScene(k.request, k.scene), k.scene, k.analysis).preMove.empty())
      << "switch off";
}

TEST(PreMoveBadges, TheHoveredHintLoadsUntilGradedOrShowsWhatThePageDisplays) {
  struct Case {
    const char* label;
    bool pending;
    const char* hovered;
    std::optional<std::string> displayedToken;
    const char* rememberedFen;  // for the token "shown", nullptr: none remembered
    std::vector<std::string> wanted;  // role@square
  } cases[] = {
      {"running, hovered", true, "f3", std::nullopt, nullptr, {"pre-move-loading@f3"}},
      {"running, nothing hovered", true, nullptr, std::nullopt, nullptr, {}},
      {"finished without grades", false, "f3", std::nullopt, nullptr, {}},
      {"running, the page shows remembered grades", true, "f3", "shown", "current",
       {"pre-move-verdict@e2", "pre-move-verdict@f3"}},
      {"running, the token remembers another position", true, "f3", "shown", "other", {"pre-move-loading@f3"}},
      {"running, another token displayed", true, "f3", "elsewhere", "current", {"pre-move-loading@f3"}},
  };
  for (const Case& c : cases) {
    KnightScene k = knightSelected();
    k.analysis.preMoveAnalysisPending = c.pending;
    if (c.hovered) k.request.interaction.hoveredHintSquare = sq(c.hovered);
    k.request.interaction.displayedPreMoveToken = c.displayedToken;
    if (c.rememberedFen) {
      // "current" remembers the tracked position after 1.e4 e5. Any other value remembers the
      // start FEN, which can never match that position.
      const std::string fen = std::string(c.rememberedFen) == "current" ? chess::toFen(k.scene.tracked->position)
                                                                        : std::string(chess::kStartFen);
      // Remembered grades are drawn only when the page displays the token "shown" and the
      // remembered FEN is the current one. Otherwise the hovered hint shows that it is loading.
      k.scene.presentation.shownPreMoveVerdicts.push_back(
          ShownPreMoveVerdicts{"shown", fen, sq("g1"), {{sq("e2"), VerdictKind::kGood}, {sq("f3"), VerdictKind::kBest}}});
    }
    std::vector<std::string> seen;
    for (const Primitive& b :
         buildVerdictBadges(k.request, planScene(k.request, k.scene), k.scene, k.analysis).preMove) {
      // A primitive without a square is written as "-", so it still shows up in the comparison.
      seen.push_back(roleName(b) + "@" + (b.square ? chess::squareName(*b.square) : "-"));
    }
    EXPECT_EQ(seen, c.wanted) << c.label;
  }
}

TEST(PreMoveBadges, RiskBadgesAndPressureArrowsGiveWayToAVerdict) {
  // The knight on f3, pinned by the bishop on g4, carries a risk badge and
  // pressure arrows; with a verdict on f3 hovered, none of them is drawn.
  const std::string fen = "rn1qkbnr/ppp2ppp/3p4/4p3/4P1b1/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  SceneRequest request = testing_support::observedBoard("s", 1, fen);
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(fen), true, true};
  request.interaction.hoveredSquare = sq("f3");
  request.interaction.hoveredHintSquare = sq("f3");
  // Counts, by role, the primitives that sit on f3 or point at it, building the base scene with or
  // without the given badges.
  auto roles = [&](const VerdictBadges* badges) {
    std::map<std::string, int> count;
    for (const Primitive& p :
         buildBaseScene(request, planScene(request, scene), scene, AnalysisState{}, badges).primitives) {
      if (p.square == sq("f3") || p.to == sq("f3")) count[roleName(p)]++;
    }
    return count;
  };
  const std::map<std::string, int> plain = roles(nullptr);
  // This guards the fixture: without pressure on f3 to begin with, the checks below would pass
  // without proving anything.
  ASSERT_TRUE(plain.count("pressure-attack") && plain.count("tactical-risk")) << "the fixture shows pressure on f3";
  VerdictBadges badges;
  // Only the square set is filled and no badge is added, so the suppression has to come from the
  // set alone.
  badges.preMoveSquares.insert(sq("f3"));
  const std::map<std::string, int> withVerdict = roles(&badges);
  EXPECT_FALSE(withVerdict.count("pressure-attack"));
  EXPECT_FALSE(withVerdict.count("pressure-defense"));
  EXPECT_FALSE(withVerdict.count("tactical-risk"));
}

}  // namespace
}  // namespace tarn::scene
