// The engine-free scene: primitives with their gates, runtime metadata,
// blocked scenes and the game-end card.
#include <gtest/gtest.h>

#include <algorithm>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "scene/overlay/primitives.h"
#include "scene/scene_messages_fixture.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {
namespace {

// `revision` and `lastMove` default to a first observation with no move played.
SceneRequest observe(const std::string& fen, int revision = 0, const std::vector<std::string>& lastMove = {}) {
  return testing_support::whiteObserves(fen, revision, lastMove);
}

// Takes the caller's tracker so that consecutive observations share tracking state. The empty
// `AnalysisState` gives an engine-free scene.
json::Value sceneFor(const SceneRequest& request, SceneTracker& tracker) {
  TrackedScene scene = tracker.update(request);
  return *json::find(buildSceneResult("m", request, planScene(request, scene), scene, AnalysisState{}), "scene");
}

// Uses a fresh tracker for a standalone observation.
json::Value sceneFor(const SceneRequest& request) {
  SceneTracker tracker;
  return sceneFor(request, tracker);
}

// Flattens each primitive of `role` into "style key=value…" in the fixed key order from, to,
// square, text, sequence. Absent keys are skipped, and non-string values appear as JSON, so
// `sequence=1` has no quotes.
std::vector<std::string> primitives(const json::Value& scene, const std::string& role) {
  std::vector<std::string> out;
  for (const json::Value& p : json::find(scene, "primitives")->asArray()) {
    if (json::find(p, "role")->asString() != role) continue;
    std::string d = json::find(p, "style")->asString();
    for (const char* key : {"from", "to", "square", "text", "sequence"}) {
      if (const json::Value* v = json::find(p, key)) d += std::string(" ") + key + "=" + (v->isString() ? v->asString() : json::stringify(*v));
    }
    out.push_back(d);
  }
  return out;
}

const json::Value& runtime(const json::Value& scene) { return *json::find(scene, "runtime"); }
// The text is JSON, so a string keeps its quotes, as in "\"black\"".
std::string runtimeText(const json::Value& scene, const char* key) { return json::stringify(*json::find(runtime(scene), key)); }

TEST(LegalDestinations, OneMarkerPerSquareWithItsRepresentativeMove) {
  auto start = sceneFor(observe(std::string(chess::kStartFen)));
  auto markers = primitives(start, "legal-destination");
  // At the start there are 20 moves but 16 squares: each knight move lands on a3, c3, f3 or h3,
  // which a pawn also reaches. The counts below show both numbers.
  EXPECT_EQ(markers.size(), 16u);
  // a3 is reached by both a2a3 and b1a3. It is the first marker, and it names the knight.
  EXPECT_EQ(markers[0], "move from=b1 square=a3") << "the lower origin of two moves to one square";
  EXPECT_EQ(runtimeText(start, "highlightedSquareCount"), "16");
  EXPECT_EQ(runtimeText(start, "legalMoveCount"), "20");

  // Promotions, en passant and castling pick their kind; four promotions make one marker.
  auto special = sceneFor(observe("r3k3/1P6/8/3pP3/8/8/8/R3K2R w KQq d6 0 1"));
  auto all = primitives(special, "legal-destination");
  EXPECT_NE(std::find(all.begin(), all.end(), "en-passant from=e5 square=d6"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "castling from=e1 square=g1"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "promotion-capture from=b7 square=a8"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "promotion from=b7 square=b8"), all.end());
  // The four promotion pieces to b8 collapse into a single marker.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.find("square=b8") != std::string::npos; }), 1);
}

TEST(LegalDestinations, GatesAndPieceTypes) {
  SceneRequest onlyCaptures = observe("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  // With no piece types enabled, only the pawn capture e4xd5 is left; the pawn push and the king
  // moves are gone.
  onlyCaptures.preferences.enabledPieceTypes.clear();
  auto captures = primitives(sceneFor(onlyCaptures), "legal-destination");
  EXPECT_EQ(captures, std::vector<std::string>{"capture from=e4 square=d5"}) << "captures show for every piece";

  SceneRequest off = observe(std::string(chess::kStartFen));
  // With legal moves switched off, there are no markers and the highlighted count drops to 0.
  off.preferences.showLegalMoves = false;
  auto offScene = sceneFor(off);
  EXPECT_TRUE(primitives(offScene, "legal-destination").empty());
  EXPECT_EQ(runtimeText(offScene, "highlightedSquareCount"), "0");

  SceneRequest opponent = observe(std::string(chess::kStartFen));
  opponent.preferences.targetScope = TargetScope::kOpponent;
  auto theirs = sceneFor(opponent);
  // With the opponent as target, Black's moves at the start are shown; a5 is reached only from a7.
  EXPECT_EQ(primitives(theirs, "legal-destination")[0], "move from=a7 square=a5");
  EXPECT_EQ(runtimeText(theirs, "targetColor"), "\"black\"");
}

TEST(KingEscapes, OnlyForTheOpponentsKingInCheck) {
  // White (the player) gives check: black's king escapes are shown.
  auto check = primitives(sceneFor(observe("R3k3/8/8/8/8/8/8/4K3 b - - 0 1")), "checked-king-escape");
  // The a8 rook covers the whole eighth rank, which leaves the king d7, e7 and f7.
  EXPECT_EQ(check.size(), 3u);
  EXPECT_FALSE(check.empty());
  // `rfind` with position 0 is a prefix test, so every escape must start from e8.
  for (const auto& m : check) EXPECT_EQ(m.rfind("king-escape from=e8", 0), 0u) << m;
  // The player in check: none.
  EXPECT_TRUE(primitives(sceneFor(observe("r3k3/8/8/8/8/8/8/4K3 w - - 0 1")), "checked-king-escape").empty());
}

TEST(Pressure, LabelsAndHoverArrows) {
  // The black knight d5 is attacked by the e4 pawn and defended by the e6 pawn.
  SceneRequest r = observe("4k3/8/4p3/3n4/4P3/8/8/4K2B w - - 0 1");
  // Hovering d5 is what brings up the attack and defense arrows.
  r.interaction.hoveredSquare = *chess::parseSquareName("d5");
  auto scene = sceneFor(r);
  auto labels = primitives(scene, "piece-pressure");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "neutral square=d5 text=2 1"), labels.end()) << testing::PrintToString(labels);
  auto attacks = primitives(scene, "pressure-attack");
  auto defenses = primitives(scene, "pressure-defense");
  // The direct pawn attack is step 1 and the defense follows as step 2.
  EXPECT_NE(std::find(attacks.begin(), attacks.end(), "direct from=e4 to=d5 sequence=1"), attacks.end()) << testing::PrintToString(attacks);
  EXPECT_EQ(defenses, std::vector<std::string>{"defense from=e6 to=d5 sequence=2"});

  // The d5 knight is Black's, so turning off the opponent-pressure switch removes its label.
  r.preferences.showOpponentPiecePressure = false;
  EXPECT_TRUE(primitives(sceneFor(r), "piece-pressure").empty());
}

// The page shows every destination of the selected piece as a hint, as it
// does when a piece is picked up, and no FEN: the hints tell the side.
SceneRequest withHintsFor(SceneRequest r, const std::string& from) {
  // The FEN is parsed before it is cleared; after clearing, the tracker has to infer the side from
  // the hints.
  const chess::Position p = chess::parseFen(*r.observation.fenCandidate);
  r.observation.fenCandidate.reset();
  const chess::Square square = *chess::parseSquareName(from);
  for (const chess::Move& m : chess::legalMoves(p)) {
    if (m.from != square) continue;
    // Promotions produce several moves to one square; only one hint is kept per destination.
    if (std::any_of(r.observation.hints.begin(), r.observation.hints.end(),
                    [&](const PageHint& h) { return h.square == m.to; })) {
      continue;
    }
    // The hint style depends only on whether the square is occupied, so an en-passant target gets
    // "move".
    r.observation.hints.push_back({m.to, p.board[m.to] ? "capture" : "move"});
  }
  r.interaction.selectedSquare = square;
  return r;
}

// Only destinations the opponent attacks get a label; the e2 knight's c1 and g1 get none. g3 is
// hit by the e5 bishop and covered by the c3 rook.
TEST(HintPressure, CountsTheLandedPieceAsTheThreatAnalysisDoes) {
  struct Case {
    const char* fen;
    const char* piece;
    std::vector<std::string> labels;
  } cases[] = {
      // Ng3 is taken by the bishop and retaken by the rook on c3.
      {"k7/8/8/4b3/8/2R5/4N3/K7 w - - 0 1", "e2",
       {"neutral square=g3 text=1 1", "neutral square=d4 text=1 0", "neutral square=f4 text=1 0"}},
      // The bishop g7 is pinned to its king: it may take on e5 and f6 along
      // the pin, never on h6, so h6 gets no label at all.
      {"7k/6b1/8/8/6N1/8/8/B3K3 w - - 0 1", "g4", {"neutral square=e5 text=1 1", "neutral square=f6 text=1 1"}},
  };
  for (const Case& c : cases) {
    // The page selects the piece and shows all of its destinations as hints, with no FEN.
    const SceneRequest r = withHintsFor(observe(c.fen), c.piece);
    EXPECT_EQ(primitives(sceneFor(r), "hint-pressure"), c.labels) << c.fen;
  }
}

TEST(HintPressure, NeedsTheSwitchAndThePlayerToMove) {
  SceneRequest r = withHintsFor(observe("k7/8/8/4b3/8/2R5/4N3/K7 w - - 0 1"), "e2");
  // The preview needs its switch, and it needs White, the player, to be the side to move.
  r.preferences.showHintPressurePreview = false;
  EXPECT_TRUE(primitives(sceneFor(r), "hint-pressure").empty());
  r.preferences.showHintPressurePreview = true;
  // White is still to move, so a Black player sees no preview.
  r.observation.detectedPlayerColor = chess::kBlack;
  EXPECT_TRUE(primitives(sceneFor(r), "hint-pressure").empty());
}

TEST(OpeningName, LocalisedWhenTheGuideKnowsThePosition) {
  const std::string najdorf = "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6";
  struct Case {
    std::string fen;
    const char* locale;
    std::string name;  // "null" when absent
  } cases[] = {
      {std::string(chess::kStartFen), "en", "\"Opening choices\""},
      {std::string(chess::kStartFen), "ko", "\"오프닝 선택\""},
      {najdorf, "en", "\"Sicilian Defense\""},
      {najdorf, "de-AT", "\"Sicilian Defense\""},
      {najdorf, "ko", "\"시실리안 디펜스\""},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "en", "null"},
  };
  // "de-AT" falls back to the English name. The bare rook ending has no name, so the member is
  // absent.
  for (const Case& c : cases) {
    SceneRequest r = observe(c.fen);
    r.preferences.locale = c.locale;
    const json::Value scene = sceneFor(r);
    const json::Value* name = json::find(runtime(scene), "openingName");
    // An absent member is reported as "null" by this test, not by the scene.
    EXPECT_EQ(name ? json::stringify(*name) : "null", c.name) << c.fen << " " << c.locale;
  }
}

TEST(RiskBadges, CarryTheirLabelsAndSide) {
  // The d4 knight is attacked by the e5 pawn and nothing defends it, so it is White's hanging
  // piece. The "de" locale picks the German label.
  SceneRequest r = observe("4k3/8/8/4p3/3N4/8/8/4K3 w - - 0 1");
  r.preferences.locale = "de";
  auto badges = primitives(sceneFor(r), "tactical-risk");
  ASSERT_FALSE(badges.empty());
  EXPECT_EQ(badges[0], "risk-own-hanging square=d4 text=Ungedeckte Figur");
  // Switching the indicators off removes every badge.
  r.preferences.showTacticalRiskIndicators = false;
  EXPECT_TRUE(primitives(sceneFor(r), "tactical-risk").empty());
}

TEST(BlockedScenes, CarryTheirPrefixCodeAndEmptyPrimitives) {
  SceneTracker tracker;
  // Revision 0 at the start position seeds the tracker with a trusted board.
  sceneFor(observe(std::string(chess::kStartFen)), tracker);
  // Two plies at once: quarantined.
  SceneRequest jump = observe("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 1);
  jump.observation.fenCandidate.reset();
  auto pending = sceneFor(jump, tracker);
  EXPECT_TRUE(json::find(pending, "primitives")->asArray().empty());
  EXPECT_EQ(json::find(pending, "positionKey")->asString(), "pending:rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(runtimeText(pending, "error"), "\"position_transition_pending\"");
  EXPECT_EQ(runtimeText(pending, "metadataQuality"), "\"unverified\"");
  EXPECT_EQ(runtimeText(pending, "metadataSource"), "\"dom-transition-quarantined\"");
  EXPECT_EQ(runtimeText(pending, "pendingDomTransition"), "true");
  EXPECT_EQ(runtimeText(pending, "currentFen"), "null");
  EXPECT_EQ(runtimeText(pending, "castlingRights"), "\"-\"");
  EXPECT_EQ(runtimeText(pending, "available"), "false");

  SceneRequest unverified = observe("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  // With no FEN and no history, the side to move is unknown. The key carries only the board
  // placement.
  unverified.observation.fenCandidate.reset();
  auto unsure = sceneFor(unverified);
  EXPECT_EQ(json::find(unsure, "positionKey")->asString(), "unverified:4k3/8/8/8/8/8/8/4K2R");
  EXPECT_EQ(runtimeText(unsure, "error"), "\"position_side_unverified\"");

  SceneRequest colourless = observe(std::string(chess::kStartFen));
  // Without a player colour the scene is blocked. `currentFen` is still reported, while
  // `resolvedPlayerColor` stays null.
  colourless.observation.detectedPlayerColor.reset();
  auto noColour = sceneFor(colourless);
  EXPECT_EQ(json::find(noColour, "positionKey")->asString(), "player-unresolved:rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(runtimeText(noColour, "error"), "\"player_color_unresolved\"");
  EXPECT_EQ(runtimeText(noColour, "currentFen"), "\"" + std::string(chess::kStartFen) + "\"");
  EXPECT_EQ(runtimeText(noColour, "resolvedPlayerColor"), "null");
}

TEST(GameEndCard, CheckmateWithItsLastMoveAndStalemate) {
  SceneTracker tracker;
  // Ra8 mates the g8 king behind its f7, g7 and h7 pawns.
  SceneRequest before = observe("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  sceneFor(before, tracker);
  // With no FEN, the tracker takes a1a8 as the move from the previous scene. The card shows it as
  // Ra8#.
  SceneRequest mate = observe("R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1", 1, {"a1", "a8"});
  mate.observation.fenCandidate.reset();
  auto scene = sceneFor(mate, tracker);
  const auto& panel = json::find(scene, "panel")->asArray();
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(json::stringify(panel[0]),
            R"({"badgeLabels":["Checkmate"],"badges":["checkmate"],"kind":"checkmate","moves":[{"from":"a1",)"
            R"("role":"terminal","roleLabel":"Final move","san":"Ra8#","text":"Ra8#","to":"a8","uci":"a1a8"}],"sections":[)"
            R"({"heading":"Game result","lines":["Final move delivering checkmate: Ra8#."]},{"heading":"Why the game )"
            R"(ended","lines":["The king is in check, and no legal move can capture, block, or escape it."]}],)"
            R"("title":"Checkmate"})");

  // Black's h8 king is not in check but has no move, boxed in by Qf7 and Kg6. No last move is
  // given, so the card lists no moves.
  SceneRequest stale = observe("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  stale.preferences.locale = "ko";
  auto stalemate = json::find(sceneFor(stale), "panel")->asArray();
  ASSERT_EQ(stalemate.size(), 1u);
  EXPECT_EQ(json::find(stalemate[0], "title")->asString(), "스테일메이트");
  EXPECT_TRUE(json::find(stalemate[0], "moves")->asArray().empty());
  EXPECT_EQ(json::stringify(*json::find(stalemate[0], "sections")),
            R"([{"heading":"게임 결과","lines":["스테일메이트로 무승부입니다."]},)"
            R"({"heading":"종료 이유","lines":["킹은 체크 상태가 아니지만, 둘 차례인 쪽에 합법 수가 없습니다."]}])");
}

// On a finished board nothing is attacked or won any more: no risk badges,
// pressure labels or arrows, only the verdicts and the game-end card.
TEST(GameEndScene, DrawsNoRisksOrPressure) {
  // These are the checkmate and stalemate boards from the game-end card test.
  for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
    SceneRequest finished = observe(fen);
    finished.preferences.showOwnPiecePressure = true;
    finished.preferences.showOpponentPiecePressure = true;
    finished.preferences.showTacticalRiskIndicators = true;
    finished.preferences.showAttackSourceHighlights = true;
    // The hover sits on the black king of each board (h8 in the stalemate, g8 in the mate), and
    // still no pressure arrows may appear.
    finished.interaction.hoveredSquare = *chess::parseSquareName(std::string(fen) == "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1" ? "h8" : "g8");
    const json::Value scene = sceneFor(finished);
    for (const char* role : {"tactical-risk", "piece-pressure", "pressure-attack", "pressure-defense"}) {
      EXPECT_TRUE(primitives(scene, role).empty()) << fen << " " << role;
    }
    EXPECT_EQ(runtimeText(scene, "criticalTacticalRiskCount"), "0") << fen;
  }
}

TEST(SceneMessages, TokensOrientationAndProgress) {
  SceneTracker tracker;
  SceneRequest r = observe(std::string(chess::kStartFen));
  // An unknown orientation is reported with the source "unresolved".
  r.observation.orientation = "unknown";
  TrackedScene scene = tracker.update(r);
  json::Value result = buildSceneResult("m7", r, planScene(r, scene), scene, AnalysisState{});
  EXPECT_EQ(json::stringify(*json::find(result, "preMovePresentationToken")), "null");
  EXPECT_EQ(json::find(result, "type")->asString(), "scene.result");
  EXPECT_EQ(json::find(result, "messageId")->asString(), "m7");
  EXPECT_EQ(runtimeText(*json::find(result, "scene"), "orientationSource"), "\"unresolved\"");
  // A token comes back only once the page reports a displayed pre-move token. It is tagged with
  // revision 0 and "final".
  r.interaction.displayedPreMoveTokenPresent = true;
  EXPECT_EQ(
      json::find(buildSceneResult("m", r, planScene(r, scene), scene, AnalysisState{}), "preMovePresentationToken")
          ->asString(),
      "r0:final");
  AnalysisState running;
  running.analysisRunning = true;
  // A preview while the analysis runs has sequence 0 and the "initial" preview token.
  json::Value preview = buildScenePreview("m", r, planScene(r, scene), scene, running, 0);
  EXPECT_EQ(json::find(preview, "type")->asString(), "scene.preview");
  EXPECT_EQ(json::find(preview, "previewSequence")->asInteger(), 0);
  EXPECT_EQ(json::find(preview, "preMovePresentationToken")->asString(), "r0:preview:initial");
  // A cancel token that always answers true makes the build throw `Canceled`.
  EXPECT_THROW(buildSceneResult("m", r, planScene(r, scene), scene, AnalysisState{}, CancelToken([] { return true; })),
               Canceled);

  // Fields left unset come out as one thread, 0 ms elapsed, a null engine name and a null nps.
  AnalysisProgress progress;
  progress.currentDepth = 7;
  progress.requestedDepth = 18;
  progress.nodes = 1000;
  json::Value p = buildSceneProgress("m", r, progress);
  EXPECT_EQ(json::stringify(*json::find(p, "progress")),
            R"({"activeThreads":1,"currentDepth":7,"elapsedMs":0,"engineName":null,"nodes":1000,"nps":null,)"
            R"("progressRatio":0,"requestedDepth":18})");

  // Ten tokens are committed for revision 1. After revision 2 only 8 are kept and the oldest are
  // dropped, so t0 and t1 are gone.
  SessionCommit published{tracker.prepare(observe(std::string(chess::kStartFen), 1)), {}};
  for (int i = 0; i < 10; ++i) published.presented.published.push_back({"t" + std::to_string(i), std::nullopt});
  tracker.commit(std::move(published));
  TrackedScene later = tracker.update(observe(std::string(chess::kStartFen), 2));
  EXPECT_EQ(later.presentation.presentationTokens.size(), 8u);
  EXPECT_EQ(later.presentation.presentationTokens.front(), "t2") << "the oldest goes first";
}

// The position's evaluation is the baseline's best line as the engine gave
// it, from the side to move's view, beside the engine facts it came with.
AnalysisLine scoredLine(const char* kind, int score, int depth, const char* bound) {
  // Builds a line with only its score, depth and bound set. Both the kind and bound texts must
  // parse.
  AnalysisLine line;
  line.score.kind = parseScoreKind(kind).value();
  line.score.value = score;
  line.depth = depth;
  line.score.bound = parseScoreBound(bound).value();
  return line;
}

TEST(SceneMessages, EvaluationIsTheBaselinesBestLineFromTheSideToMove) {
  // Black is to move against a white queen, so the scores are negative from Black's view.
  const std::string fen = "4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1";
  struct Case {
    const char* label;
    std::vector<AnalysisLine> lines;
    const char* evaluation;  // nullptr: no member
  } cases[] = {
      {"centipawns", {scoredLine("cp", -812, 14, "exact"), scoredLine("cp", -905, 14, "exact")},
       R"({"bound":"exact","depth":14,"mate":null,"perspective":"black","scoreCp":-812})"},
      {"mate", {scoredLine("mate", -3, 9, "upper")}, R"({"bound":"upper","depth":9,"mate":-3,"perspective":"black","scoreCp":null})"},
      {"no line", {}, nullptr},
  };
  for (const Case& c : cases) {
    SceneTracker tracker;
    SceneRequest r = observe(fen);
    TrackedScene scene = tracker.update(r);
    AnalysisState state;
    state.baseline = AnalysisRecord{};
    state.baseline->request.fen = fen;
    state.baseline->request.sideToMove = chess::kBlack;
    state.baseline->output.engineName = "Stockfish 15.1";
    state.baseline->output.depth = 14;
    // Only the first line sets the evaluation: -812 is used and -905 is ignored. A mate line
    // reports `mate` with `scoreCp` null and keeps its bound.
    state.baseline->output.lines = c.lines;
    const json::Value result = *json::find(buildSceneResult("m", r, planScene(r, scene), scene, state), "scene");
    const json::Value* evaluation = json::find(runtime(result), "evaluation");
    if (!c.evaluation) {
      // Without a line, no `evaluation` member is written.
      EXPECT_FALSE(evaluation) << c.label;
      continue;
    }
    ASSERT_TRUE(evaluation) << c.label;
    EXPECT_EQ(json::stringify(*evaluation), c.evaluation) << c.label;
    EXPECT_EQ(runtimeText(result, "engineName"), "\"Stockfish 15.1\"") << c.label << ": the members beside it stay";
  }
  // A scene with no baseline has no evaluation.
  EXPECT_FALSE(json::find(runtime(sceneFor(observe(fen))), "evaluation")) << "no engine, no evaluation";
}

}  // namespace
}  // namespace tarn::scene
