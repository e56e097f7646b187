// The engine phases of a scene on our fake engine: which searches run, what
// they ask, when previews go out, the cache, the cloud and the failures.
#include "scene/analysis/analysis_run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/engine_errors.h"
#include "engine/evidence_floor.h"
#include "protocol/errors.h"
#include "scene/analysis/analysis_requests.h"
#include "scene/request_fixture.h"
#include "support/installed_engines.h"
#include "wire/engine_failure_codes.h"

namespace tarn::scene {
namespace {

using testing_support::HostFolder;

// The standard start position, matching the FEN the tracker is first shown in `play`.
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Builds a request with every piece type enabled, grading and pre-move hints off and engine depth
// 4. Tests switch on only what they need.
SceneRequest observe(const std::string& fen, int revision, std::vector<std::string> lastMove = {}) {
  SceneRequest r = testing_support::observedBoard("s", revision, fen, lastMove);
  r.observation.orientation = "white";
  r.observation.detectedPlayerColor = chess::kWhite;
  r.preferences.enabledPieceTypes = {chess::kPawn, chess::kKnight, chess::kBishop, chess::kRook, chess::kQueen, chess::kKing};
  ScenePreferences& p2 = r.preferences;
  p2.showBlunderDetection = p2.showOpponentMoveEvaluation = p2.showPreMoveBlunderHints = false;
  p2.showForcedTacticalLine = true;
  p2.validateTacticalRisksWithEngine = false;
  p2.engine.depth = 4;
  p2.engine.hashMb = 16;
  p2.engine.timeoutMs = 20000;
  return r;
}

// Plays `moves` from the start through a tracker, one observation each,
// and returns the request and tracked scene of the last.
struct Played {
  SceneRequest request;
  TrackedScene scene;
};
// Every request passes through one tracker, so the returned scene holds the line recorded so far.
// Revisions start at 1 for the start position and rise by one per move, so after two moves the
// request is revision 3 and its base search id is "r3:base". `adjust` is applied to every request,
// not just the last.
Played play(const std::vector<std::string>& moves, const std::function<void(SceneRequest&)>& adjust = {}) {
  SceneTracker tracker;
  SceneRequest first = observe(kStart, 1);
  first.observation.fenCandidate = std::string(kStart);
  if (adjust) adjust(first);
  Played out{first, tracker.update(first)};
  chess::Position p = chess::parseFen(kStart);
  int revision = 1;
  for (const std::string& uci : moves) {
    p = chess::applyMove(p, *chess::parseUciMove(p, uci));
    // The last move is given as from and to squares, e.g. "e2e4" becomes {"e2", "e4"}.
    SceneRequest r = observe(chess::toFen(p), ++revision, {uci.substr(0, 2), uci.substr(2, 2)});
    if (adjust) adjust(r);
    out = Played{r, tracker.update(r)};
  }
  return out;
}

// A position where black to move can win material and a white knight is pinned.
std::string fenAfter(const std::vector<std::string>& moves) {
  // Replays the moves from the start and returns the FEN reached.
  chess::Position p = chess::parseFen(kStart);
  for (const std::string& uci : moves) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
  return chess::toFen(p);
}

// Records each move on the line while advancing a copy of the position, so every move is parsed in
// the position it is played from.
RecordedLine lineOf(const std::vector<std::string>& moves) {
  chess::Position p = chess::parseFen(kStart);
  RecordedLine line(p);
  for (const std::string& uci : moves) {
    const chess::Move m = *chess::parseUciMove(p, uci);
    line.play(m);
    p = chess::applyMove(p, m);
  }
  return line;
}

// The line returns to the start after four plies. Which visit counts depends on the ply stepped
// to: at ply 5 the start is cut at its latest visit, ply 4, giving four moves; at ply 0 it is the
// start itself, giving none. A position beyond the stepped-to ply is still found on the line. An
// unreached position gives no history, and the root FEN is empty whenever no moves are returned.
TEST(SearchHistory, TheRecordedLineIsCutWhereItReachesThePosition) {
  const std::vector<std::string> moves = {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"};
  struct Case {
    const char* label;
    std::vector<std::string> reach;
    std::size_t trackedPly;
    std::vector<std::string> expected;
  } cases[] = {
      {"after one move", {"g1f3"}, 5, {"g1f3"}},
      {"back at the start: its latest visit", {}, 5, {"g1f3", "g8f6", "f3g1", "f6g8"}},
      {"the end of the line", moves, 5, moves},
      {"stepped back to the start: the start itself", {}, 0, {}},
      {"stepped back, a later position still on the line", {"g1f3", "g8f6"}, 1, {"g1f3", "g8f6"}},
      {"never reached", {"d2d4"}, 5, {}},
  };
  for (const Case& c : cases) {
    RecordedLine line = lineOf(moves);
    line.stepTo(c.trackedPly);
    const SearchHistory history = historyFor(line, chess::parseFen(fenAfter(c.reach)));
    EXPECT_EQ(history.moves, c.expected) << c.label;
    EXPECT_EQ(history.rootFen, c.expected.empty() ? "" : kStart) << c.label;
  }
  EXPECT_TRUE(historyFor(RecordedLine(), chess::parseFen(kStart)).rootFen.empty()) << "no line, no history";
}

TEST(ValidationCandidates, HintedMovesOfTheSelectedPieceThenRiskMoves) {
  // White's bishop on g5 pins the knight on f6; the bishop, queen and king
  // can all step to the empty d2.
  const std::string fen = "r1bqk2r/pppp1ppp/2n2n2/4p1B1/1b2P3/2NP4/PPP2PPP/R2QKBNR w KQkq - 1 5";
  // Parses a square name; every name used here is valid, so the optional is dereferenced directly.
  auto square = [](const char* name) { return *chess::parseSquareName(name); };
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(fen), true, true};
  scene.hintPiece = square("g1");
  SceneRequest request = observe(fen, 1);
  request.interaction.selectedSquare = square("g1");
  request.preferences.showPreMoveBlunderHints = true;
  request.preferences.validateTacticalRisksWithEngine = true;
  // Expected order: the selected knight's hinted moves first, then captures taken from the risks'
  // attacker lists, such as g5f6 from the pin on f6, then moves onto other risk squares, here d2.
  // A pin or skewer as the second risk leaves out the quiet moves to d2. The hints go when
  // pre-move hints are off, when no hint piece is known or when the selected piece's side is not
  // to move. The risk moves go when validation or the risk markers are off.
  struct Case {
    const char* label;
    RiskKind secondKind;
    std::function<void(SceneRequest&, TrackedScene&)> change;
    std::vector<std::string> expected;
  } cases[] = {
      {"hints, then risk moves", RiskKind::kHanging, {}, {"g1h3", "g1f3", "g1e2", "g5f6", "d1d2", "e1d2", "g5d2"}},
      {"a quiet move is left out for a pin", RiskKind::kRelativePin, {}, {"g1h3", "g1f3", "g1e2", "g5f6"}},
      {"and for a skewer", RiskKind::kSkewer, {}, {"g1h3", "g1f3", "g1e2", "g5f6"}},
      {"no pre-move hints", RiskKind::kHanging,
       [](SceneRequest& r, TrackedScene&) { r.preferences.showPreMoveBlunderHints = false; }, {"g5f6", "d1d2", "e1d2", "g5d2"}},
      {"hint test failed", RiskKind::kHanging, [](SceneRequest&, TrackedScene& s) { s.hintPiece.reset(); }, {"g5f6", "d1d2", "e1d2", "g5d2"}},
      {"risks not validated", RiskKind::kHanging,
       [](SceneRequest& r, TrackedScene&) { r.preferences.validateTacticalRisksWithEngine = false; },
       {"g1h3", "g1f3", "g1e2"}},
      {"risk markers off", RiskKind::kHanging,
       [](SceneRequest& r, TrackedScene&) { r.preferences.showTacticalRiskIndicators = false; },
       {"g1h3", "g1f3", "g1e2"}},
      {"the selected piece's side is not to move", RiskKind::kHanging,
       [&](SceneRequest& r, TrackedScene& s) { r.interaction.selectedSquare = s.hintPiece = square("b8"); },
       {"g5f6", "d1d2", "e1d2", "g5d2"}},
  };
  for (const Case& c : cases) {
    SceneRequest r = request;
    TrackedScene s = scene;
    if (c.change) c.change(r, s);
    const std::vector<TacticalRisk> risks = {
        {square("f6"), RiskKind::kAbsolutePin, RiskSeverity::kWarning, "", {square("g5")}},
        {square("d2"), c.secondKind, RiskSeverity::kWarning, "", {}},
        {square("f6"), RiskKind::kHanging, RiskSeverity::kNotice, "", {}},  // the same capture again: listed once
    };
    EXPECT_EQ(validationCandidates(planScene(r, s), s, risks), c.expected) << c.label;
  }
}

TEST(ValidationCandidates, AtMostThirtyTwo) {
  // Two queens in the middle and every square named by a risk.
  const std::string fen = "7k/8/8/3QQ3/8/8/8/K7 w - - 0 1";
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(fen), true, true};
  SceneRequest request = observe(fen, 1);
  request.preferences.validateTacticalRisksWithEngine = true;
  std::vector<TacticalRisk> risks;
  // One risk on each of the 64 squares, so far more moves qualify than the cap allows.
  for (chess::Square s = 0; s < 64; ++s) risks.push_back({s, RiskKind::kHanging, RiskSeverity::kNotice, "", {}});
  const auto candidates = validationCandidates(planScene(request, scene), scene, risks);
  // The count is exactly the cap, while the position has more legal moves than that.
  EXPECT_EQ(candidates.size(), kMaxValidationCandidates);
  const std::size_t legal = chess::legalMoves(scene.tracked->position).size();
  ASSERT_GT(legal, kMaxValidationCandidates);
}

// Lc0's validation search gives every restricted move the 64 nodes grading
// requires, whatever lower limit the preferences set.
TEST(AnalysisSearches, Lc0ValidationGetsSixtyFourNodesPerRestrictedMove) {
  const std::string fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(fen), true, true};
  SceneRequest request = observe(fen, 1);
  request.preferences.engine.nativeEngine = EngineId::kLc0;
  request.preferences.engine.lc0NodeLimit = 100;
  request.preferences.showPreMoveBlunderHints = true;
  const AnalysisRequest base = baseSearch(request, planScene(request, scene), scene);
  // Without restriction the base search keeps the preference's 100 nodes.
  EXPECT_EQ(base.nodes, 100);
  std::vector<std::string> rookMoves;
  for (const char* to : {"a2", "a3", "a4", "a5", "a6", "a7", "a8", "b1", "c1", "d1"}) rookMoves.push_back(std::string("a1") + to);
  const auto validation = validationSearch(request, base, rookMoves);
  ASSERT_TRUE(validation);
  // Ten rook moves at 64 nodes each gives 640.
  EXPECT_EQ(validation->nodes, 640);
  AnalysisOutput baseline;
  baseline.bestMove = "e1e2";
  // The reference best move adds one more restricted move: 11 × 64 = 704.
  EXPECT_EQ(withReferenceMove(*validation, baseline).nodes, 704) << "the best move is searched too";
  request.preferences.showPreMoveBlunderHints = false;
  request.preferences.showBlunderDetection = false;
  request.preferences.showOpponentMoveEvaluation = false;
  request.preferences.validateTacticalRisksWithEngine = true;
  // With every grading feature off, only risk validation remains, and the 100-node limit is used
  // as set.
  EXPECT_EQ(validationSearch(request, base, rookMoves)->nodes, 100) << "without grading the limit stands";
}

// One move played with black as the player gives revision 2, so ids start "r2:". The history runs
// from the start FEN through e2e4.
TEST(AnalysisSearches, PhasesAskWhatTheSceneNeeds) {
  Played game = play({"e2e4"}, [](SceneRequest& r) {
    r.observation.detectedPlayerColor = chess::kBlack;
    r.preferences.engine.multiPv = 1;
    r.preferences.showBlunderDetection = true;
  });
  const AnalysisRequest base = baseSearch(game.request, planScene(game.request, game.scene), game.scene);
  EXPECT_EQ(base.id, "r2:base");
  EXPECT_EQ(base.purpose, "position");
  EXPECT_EQ(base.fen, fenAfter({"e2e4"}));
  EXPECT_EQ(base.sideToMove, chess::kBlack);
  EXPECT_EQ(base.historyRootFen, kStart);
  EXPECT_EQ(base.historyMoves, std::vector<std::string>{"e2e4"});
  // Blunder detection raises the preference's single line to two.
  EXPECT_EQ(base.multiPv, 2) << "grading asks for two lines";
  EXPECT_EQ(base.depth, 4u);
  EXPECT_EQ(base.nodes, 0);
  auto validation = validationSearch(game.request, base, {"e7e5", "d7d5", "g8f6"});
  ASSERT_TRUE(validation);
  EXPECT_EQ(validation->id, "r2:validation");
  EXPECT_EQ(validation->purpose, "scene-validation");
  EXPECT_EQ(validation->multiPv, 3) << "one line per candidate";
  EXPECT_EQ(validation->searchmoves, (std::vector<std::string>{"e7e5", "d7d5", "g8f6"}));
  // No candidates means no validation search, and a Maia base never gets one.
  EXPECT_FALSE(validationSearch(game.request, base, {}));
  AnalysisRequest maia = base;
  maia.engine = EngineId::kMaia;
  EXPECT_FALSE(validationSearch(game.request, maia, {"e7e5"})) << "never for Maia";
  // A recovery search for the start position carries no history moves.
  const AnalysisRequest recovery = recoverySearch(game.request, game.scene, chess::parseFen(kStart));
  EXPECT_EQ(recovery.id, "r2:move-grade-recovery");
  EXPECT_TRUE(recovery.historyMoves.empty());
}

// Each case spoils one condition on a freshly played start scene; `baseSearch` must refuse it with
// the listed code and text.
TEST(AnalysisSearches, AGatedPositionIsRefused) {
  struct Case {
    const char* label;
    std::function<void(TrackedScene&, SceneRequest&)> change;
    const char* code;
    const char* message;
  } cases[] = {
      {"pending transition", [](TrackedScene& s, SceneRequest&) { s.pending = PendingChange{}; },
       "position_transition_pending", "Board transition is not yet coherent"},
      {"side unverified", [](TrackedScene& s, SceneRequest&) { s.tracked->sideVerified = false; }, "position_side_unverified",
       "Side to move is not established"},
      {"colour unresolved", [](TrackedScene&, SceneRequest& r) { r.observation.detectedPlayerColor.reset(); },
       "player_color_unresolved", "Auto player color is unavailable until the page identifies it"},
  };
  for (const Case& c : cases) {
    Played game = play({});
    c.change(game.scene, game.request);
    try {
      baseSearch(game.request, planScene(game.request, game.scene), game.scene);
      ADD_FAILURE() << c.label;
    } catch (const ProtocolError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The fake engines installed in a host folder, the services of a run over
// them, and what the run published.
class Rig {
  // Declared first, so the folder outlives the engine running from it (on
  // Windows an engine's open files keep the folder from being removed).
  HostFolder folder_{"phases"};
  DiscoveredEngines engines_;

 public:
  // The "log" mode makes the fake engines write the commands they receive. With `realStockfish`,
  // the installed Stockfish is used instead of the fake.
  explicit Rig(bool realStockfish = false) {
    folder_.fakeModes("log");
    engines_.stockfish = {realStockfish ? folder_.stockfish() : folder_.fakeEngine("stockfish", "stockfish")};
    engines_.lc0 = folder_.fakeEngine("lc0", "lc0");
    // Maia runs the fake lc0 program under its own id, display name and weights argument.
    engines_.maia = engines_.lc0;
    engines_.maia.id = "maia";
    engines_.maia.displayName = "Maia 1900";
    engines_.maia.arguments = {"--weights=maia-network.pb.gz"};
  }

  // The cancel token reads `cancel` on every check, and each progress report is recorded. With
  // `cancelOnProgress` set, the first report cancels the run from inside the search.
  AnalysisServices services() {
    return AnalysisServices{
        cache, engine, engines_, cloud, CancelToken([this] { return cancel; }), [this](const AnalysisProgress& p) {
          progress.push_back(p);
          if (cancelOnProgress) cancel = true;
        }};
  }
  // Runs the phases; returns the preview numbers published.
  std::vector<std::int64_t> run(const Played& game, const std::vector<TacticalRisk>& risks = {}) {
    // The state is reset so each call shows only what that run produced.
    state = AnalysisState{};
    std::vector<std::int64_t> previews;
    AnalysisServices s = services();
    runEnginePhases(s, game.request, planScene(game.request, game.scene), game.scene, risks, state,
                    [&](std::int64_t n) { previews.push_back(n); });
    return previews;
  }
  // The go commands the fake engines received so far.
  std::vector<std::string> searches() {
    // Only lines beginning "go " are kept, one per search started.
    std::ifstream in(folder_.engines() / "fake-engine.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("go ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  void modes(const std::string& words) { folder_.fakeModes(words); }

  AnalysisCache cache;
  KeptEngine engine{4};
  lichess::CloudEvaluator* cloud = nullptr;
  bool cancel = false;
  bool cancelOnProgress = false;
  std::vector<AnalysisProgress> progress;
  AnalysisState state;
};

// Adapts a preferences change to `play`'s per-request hook.
std::function<void(SceneRequest&)> prefs(std::function<void(ScenePreferences&)> change) {
  return [change](SceneRequest& r) { change(r.preferences); };
}

// The first run makes one search and one preview, numbered 0. The identical second run is served
// from the cache.
TEST(EnginePhases, BaselineOnlyThenTheSameRequestFromTheCache) {
  Rig rig;
  const Played game = play({"e2e4", "e7e5"});
  EXPECT_EQ(rig.run(game), std::vector<std::int64_t>{0});
  ASSERT_TRUE(rig.state.baseline);
  EXPECT_FALSE(rig.state.restricted);
  EXPECT_EQ(rig.state.baseline->output.fen, fenAfter({"e2e4", "e7e5"}));
  EXPECT_EQ(rig.state.baseline->output.depth, 4);
  EXPECT_FALSE(rig.state.error);
  EXPECT_EQ(rig.searches(), std::vector<std::string>{"go depth 4"});
  EXPECT_FALSE(rig.progress.empty());
  EXPECT_EQ(rig.progress.front().requestId, "r3:base");
  // A cached answer publishes no preview, yet the baseline is still filled in.
  EXPECT_EQ(rig.run(game), std::vector<std::int64_t>{}) << "no search, no preview";
  EXPECT_EQ(rig.searches().size(), 1u);
  EXPECT_TRUE(rig.state.baseline);
}

// The risk on f3 can be reached by Qf3, Nf3 and f3, so all three become restricted moves, searched
// in one go with one line each.
TEST(EnginePhases, ValidationSearchesEveryCandidateWithItsOwnLine) {
  Rig rig;
  const Played game = play({"e2e4", "e7e5"}, prefs([](ScenePreferences& p) {
                             p.showTacticalRiskIndicators = p.validateTacticalRisksWithEngine = true;
                           }));
  const std::vector<TacticalRisk> reachable = {{*chess::parseSquareName("f3"), RiskKind::kHanging, RiskSeverity::kNotice, "", {}}};
  EXPECT_EQ(rig.run(game, reachable), (std::vector<std::int64_t>{0, 1, 2}));
  ASSERT_TRUE(rig.state.restricted);
  const AnalysisRecord& restricted = *rig.state.restricted;
  EXPECT_EQ(restricted.request.searchmoves, (std::vector<std::string>{"d1f3", "g1f3", "f2f3"}));
  EXPECT_EQ(restricted.output.lines.size(), 3u);
  EXPECT_EQ(rig.searches(), (std::vector<std::string>{"go depth 4", "go depth 4 searchmoves d1f3 g1f3 f2f3"}));
  EXPECT_EQ(rig.run(game, reachable), std::vector<std::int64_t>{}) << "both from the cache";
}

TEST(EnginePhases, APlayedMoveIsGradedFromBothOfItsPositions) {
  Rig rig;
  // White played e4 and black answered: the own move's positions are the
  // start (searched for the grade) and after e4; the current one is after e5.
  const Played game = play({"e2e4", "e7e5"}, prefs([](ScenePreferences& p) {
                             p.showBlunderDetection = p.showOpponentMoveEvaluation = true;
                           }));
  // Three searches, the baseline and two recoveries; nothing is asked of the cloud because `cloud`
  // is null.
  EXPECT_EQ(rig.run(game), (std::vector<std::int64_t>{0, 1, 3, 4}));
  EXPECT_EQ(rig.searches().size(), 3u) << "baseline and two recoveries";
  ASSERT_EQ(rig.state.recoveries.size(), 2u);
  EXPECT_EQ(rig.state.recoveries[0].output.fen, kStart);
  EXPECT_EQ(rig.state.recoveries[1].output.fen, fenAfter({"e2e4"}));
  EXPECT_EQ(rig.state.recoveries[1].request.historyMoves, std::vector<std::string>{"e2e4"});
  EXPECT_EQ(rig.state.baseline->request.multiPv, 2) << "grading needs two lines";
  EXPECT_FALSE(rig.state.error);
  // Asked again, everything comes from the cache: no search and no preview.
  EXPECT_EQ(rig.run(game), std::vector<std::int64_t>{});
  EXPECT_EQ(rig.searches().size(), 3u);
  // The second run fetches the current position from the cache as a third recovery before taking
  // the baseline.
  ASSERT_EQ(rig.state.recoveries.size(), 3u) << "before the baseline, the current position comes from the cache too";
  EXPECT_EQ(rig.state.recoveries[2].output.fen, fenAfter({"e2e4", "e7e5"}));
}

TEST(EnginePhases, RecoveryThatCannotReachTheFloorEndsIncompleteButKeepsTheScene) {
  Rig rig;
  const Played game = play({"e2e4"}, prefs([](ScenePreferences& p) { p.showBlunderDetection = true; }));
  // A shallow answer for the start position sits in the cache: it is tried
  // once and never searched again.
  AnalysisRequest start = recoverySearch(game.request, game.scene, chess::parseFen(kStart));
  // A depth-1 answer is stored under the full-depth request's key, so the run finds it in the
  // cache instead of searching.
  AnalysisServices services = rig.services();
  AnalysisRequest shallow = start;
  shallow.depth = 1;
  AnalysisOutput out = runAnalysis(services, shallow, game.request, {.grading = true});
  rig.cache.store(start, out);
  rig.run(game);
  // The recovery stays below the evidence floor; the run ends incomplete and not retryable, but
  // the baseline is still produced.
  EXPECT_EQ(rig.state.error, kRecoveryIncomplete);
  EXPECT_FALSE(rig.state.errorRetryable);
  ASSERT_TRUE(rig.state.baseline);
  EXPECT_EQ(rig.searches().size(), 2u) << "the shallow one and the baseline only";
}

TEST(EnginePhases, ABaselineBelowTheFloorFailsWhenGrading) {
  Rig rig;
  const Played game = play({"e2e4"}, prefs([](ScenePreferences& p) { p.showBlunderDetection = true; }));
  const AnalysisRequest base = baseSearch(game.request, planScene(game.request, game.scene), game.scene);
  AnalysisRequest shallow = base;
  shallow.depth = 1;
  AnalysisServices services = rig.services();
  // The shallow answer sits under the base request's key, so the baseline comes from the cache
  // below the floor, and a grading run must throw.
  rig.cache.store(base, runAnalysis(services, shallow, game.request, {.grading = true}));
  try {
    rig.run(game);
    ADD_FAILURE() << "no failure";
  } catch (const EngineFailure& e) {
    EXPECT_EQ(e.kind(), EngineFailureKind::kBelowEvidenceFloor);
    EXPECT_STREQ(e.what(), "Current engine baseline did not reach the move-grade evidence floor");
    EXPECT_TRUE(e.retryable());
  }
}

TEST(EnginePhases, MaiaIsReplacedByStockfishWhenGrading) {
  struct Case {
    bool grading;
    const char* engine;
  } cases[] = {{false, "maia"}, {true, "stockfish"}};
  for (const Case& c : cases) {
    Rig rig;
    const Played game = play({"e2e4"}, prefs([&](ScenePreferences& p) {
                               p.engine.nativeEngine = EngineId::kMaia;
                               p.showBlunderDetection = c.grading;
                             }));
    rig.run(game);
    ASSERT_TRUE(rig.state.baseline);
    EXPECT_EQ(rig.state.baseline->output.engine.id, c.engine);
    // For grading, Stockfish is searched with two lines and no node limit; otherwise Maia gets one
    // line and a one-node limit.
    EXPECT_EQ(rig.state.baseline->request.multiPv, c.grading ? 2 : 1);
    EXPECT_EQ(rig.state.baseline->request.nodes, c.grading ? 0 : 1);
  }
}

TEST(EnginePhases, OneLegalMoveSearchesOneLine) {
  Rig rig;
  // Black's king on h8: the rook holds the g-file, so only Kh7 remains.
  SceneTracker tracker;
  const std::string fen = "7k/8/5K2/8/8/8/8/6R1 b - - 0 1";
  SceneRequest r = observe(fen, 1);
  r.observation.fenCandidate = fen;
  r.observation.detectedPlayerColor = chess::kBlack;
  r.preferences.showBlunderDetection = true;
  ASSERT_EQ(chess::legalMoves(chess::parseFen(fen)).size(), 1u);
  rig.run(Played{r, tracker.update(r)});
  // With only one legal move, the grading request for two lines drops back to one.
  EXPECT_EQ(rig.state.baseline->request.multiPv, 1);
}

class FixedCloud : public lichess::CloudEvaluator {
 public:
  // Records every request id asked. With no stored answer it returns a default result; otherwise
  // it returns a found result with the stored output, its FEN set to the request's.
  lichess::CloudEvalResult evaluate(const AnalysisRequest& request, const CancelToken&) override {
    asked.push_back(request.id);
    lichess::CloudEvalResult result;
    if (!answer) return result;
    result.kind = lichess::CloudEvalKind::Found;
    result.output = *answer;
    result.output->fen = request.fen;
    return result;
  }
  std::optional<AnalysisOutput> answer;
  std::vector<std::string> asked;
};

TEST(EnginePhases, TheCloudAnswersPlainSearchesItIsAllowedTo) {
  AnalysisOutput stored;
  stored.engine.id = "lichess-cloud";
  stored.depth = 30;
  stored.bestMove = "e7e5";
  AnalysisLine line;
  line.depth = 30;
  line.score.kind = ScoreKind::kCp;
  line.pv = {"e7e5"};
  stored.lines = {line};
  // `asked` means the cloud was consulted; `used` means the baseline came from it, so no engine
  // search ran. "Not deep enough" is asked, but its depth 30 falls short of 31, so the engine
  // searches.
  struct Case {
    const char* label;
    std::function<void(ScenePreferences&)> change;
    int depth;
    bool asked, used;
    std::vector<TacticalRisk> risks = {};
  } cases[] = {
      {"allowed", [](ScenePreferences&) {}, 30, true, true},
      {"a risk validation follows",
       [](ScenePreferences& p) { p.showTacticalRiskIndicators = p.validateTacticalRisksWithEngine = true; }, 30, false,
       false, {{*chess::parseSquareName("e5"), RiskKind::kHanging, RiskSeverity::kNotice, "", {}}}},
      {"risk markers on, nothing to validate",
       [](ScenePreferences& p) { p.showTacticalRiskIndicators = p.validateTacticalRisksWithEngine = true; }, 30, true,
       true},
      {"not deep enough", [](ScenePreferences& p) { p.engine.depth = 31; }, 30, true, false},
      {"user said no", [](ScenePreferences& p) { p.engine.useLichessCloudEval = false; }, 30, false, false},
      {"grading", [](ScenePreferences& p) { p.showBlunderDetection = true; }, 30, false, false},
      {"lc0", [](ScenePreferences& p) { p.engine.nativeEngine = EngineId::kLc0; }, 30, false, false},
      {"six lines", [](ScenePreferences& p) { p.engine.multiPv = 6; }, 30, false, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    FixedCloud cloud;
    cloud.answer = stored;
    rig.cloud = &cloud;
    // Without history: a page FEN of its own, no moves recorded.
    SceneTracker tracker;
    const std::string fen = fenAfter({"e2e4"});
    SceneRequest r = observe(fen, 1);
    r.observation.fenCandidate = fen;
    r.observation.detectedPlayerColor = chess::kBlack;
    r.preferences.engine.useLichessCloudEval = true;
    r.preferences.engine.depth = 4;
    c.change(r.preferences);
    if (c.label == std::string("not deep enough")) r.preferences.engine.depth = 31;
    const Played game{r, tracker.update(r)};
    rig.run(game, c.risks);
    // A restricted search runs only when a risk is given.
    EXPECT_EQ(rig.state.restricted.has_value(), !c.risks.empty()) << c.label;
    EXPECT_EQ(!cloud.asked.empty(), c.asked) << c.label;
    EXPECT_EQ(rig.state.baseline->output.engine.id == "lichess-cloud", c.used) << c.label;
    EXPECT_EQ(rig.searches().empty(), c.used) << c.label;
  }
}

// Needs the real Stockfish. The depth-60 search is cancelled at its first progress report, and the
// kept engine process must survive to answer the next search at depth 8.
TEST(EnginePhases, ACancelInsideTheSearchLeavesTheEngineReady) {
  TARN_REQUIRE_STOCKFISH();
  Rig rig(true);
  rig.cancelOnProgress = true;
  const Played deep = play({"e2e4"}, prefs([](ScenePreferences& p) { p.engine.depth = 60; }));
  EXPECT_THROW(rig.run(deep), Canceled);
  const int pid = rig.engine.processId();
  EXPECT_GT(pid, 0);
  rig.cancel = rig.cancelOnProgress = false;
  const Played game = play({"e2e4"}, prefs([](ScenePreferences& p) { p.engine.depth = 8; }));
  rig.run(game);
  EXPECT_EQ(rig.state.baseline->output.depth, 8);
  EXPECT_TRUE(rig.state.baseline);
  EXPECT_EQ(rig.engine.processId(), pid) << "the same process answers the next request";
}

TEST(EnginePhases, AnEngineFaultFailsTheRunAndTheNextRunStartsAFreshEngine) {
  struct Case {
    const char* modes;
    const char* code;
  } cases[] = {{"exit-on-go", "engine_exited"},
               {"oversized", "engine_protocol_error"},
               {"silent", "engine_protocol_error"}};
  for (const Case& c : cases) {
    Rig rig;
    rig.modes(c.modes);
    const Played game = play({"e2e4"});
    try {
      rig.run(game);
      ADD_FAILURE() << c.modes;
    } catch (const EngineFailure& e) {
      // Each fake mode maps to the listed wire error code.
      EXPECT_EQ(wire::errorCode(e.kind()), c.code) << c.modes;
    }
    // After a fault, the kept engine holds no process; a process id of 0 shows it was discarded.
    EXPECT_EQ(rig.engine.processId(), 0) << c.modes;
    // With the modes cleared, the next run starts a fresh engine and completes at depth 4.
    rig.modes("");
    rig.run(game);
    EXPECT_EQ(rig.state.baseline->output.depth, 4) << c.modes;
  }
}

}  // namespace
}  // namespace tarn::scene
