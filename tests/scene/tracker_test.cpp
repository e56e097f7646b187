#include <gtest/gtest.h>

#include <random>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "protocol/errors.h"
#include "scene/request_fixture.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {
namespace {

using chess::parseFen;

// An observation of `fen`'s board, as the extension would send it.
SceneRequest observe(const std::string& session, int revision, const std::string& fen,
                     std::vector<std::string> lastMove = {}) {
  SceneRequest r = testing_support::observedBoard(session, revision, fen, lastMove);
  return r;
}

std::vector<std::string> gameFens(const std::vector<std::string>& moves) {
  std::vector<std::string> fens;
  chess::Position p = parseFen(chess::kStartFen);
  for (const auto& m : moves) {
    p = chess::applyMove(p, *chess::parseUciMove(p, m));
    fens.push_back(chess::toFen(p));
  }
  return fens;
}

const std::vector<std::string> kGame = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6", "d7c6", "e1g1", "f7f6",
                                        "d2d4", "e5d4", "f3d4", "c6c5", "d4e2", "d8d1", "f1d1"};

TEST(Tracker, FollowsAGameMoveByMoveExactly) {
  SceneTracker tracker;
  TrackedScene start = tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  EXPECT_EQ(start.metadataSource(), "initial-position");
  EXPECT_TRUE(start.tracked->exact && start.tracked->sideVerified && start.repetitionHistoryExact);
  EXPECT_EQ(chess::toFen(start.tracked->position), chess::kStartFen);
  const auto fens = gameFens(kGame);
  for (std::size_t i = 0; i < kGame.size(); ++i) {
    const std::string from = kGame[i].substr(0, 2), to = kGame[i].substr(2, 2);
    // Every other move comes without last-move squares: any single legal move is accepted.
    auto lastMove = i % 2 ? std::vector<std::string>{} : std::vector<std::string>{to, from};
    TrackedScene t = tracker.update(observe("s", static_cast<int>(i) + 1, fens[i], lastMove));
    ASSERT_EQ(chess::toFen(t.tracked->position), fens[i]) << "after " << kGame[i];
    EXPECT_EQ(t.metadataSource(), "native-legal-tracker");
    EXPECT_FALSE(t.pendingDomTransition());
    EXPECT_TRUE(t.repetitionHistoryExact);
  }
  TrackedScene last = tracker.update(observe("s", 100, fens.back()));
  EXPECT_EQ(last.recordedLine.uciMoves(), kGame);
  EXPECT_EQ(last.recordedLine.rootFen(), chess::kStartFen);
}

TEST(Tracker, TransitionsFollowThePlayerColour) {
  SceneTracker tracker;
  SceneRequest first = observe("s", 0, std::string(chess::kStartFen));
  first.observation.detectedPlayerColor = chess::kWhite;
  tracker.update(first);
  const auto fens = gameFens({"e2e4", "e7e5"});
  SceneRequest white = observe("s", 1, fens[0]);
  white.observation.detectedPlayerColor = chess::kWhite;
  TrackedScene a = tracker.update(white);
  ASSERT_TRUE(a.ownTransition);
  EXPECT_EQ(chess::moveToUci(a.ownTransition->move), "e2e4");
  EXPECT_FALSE(a.opponentTransition);
  SceneRequest black = observe("s", 2, fens[1]);
  black.observation.detectedPlayerColor = chess::kWhite;
  TrackedScene b = tracker.update(black);
  ASSERT_TRUE(b.opponentTransition);
  EXPECT_EQ(chess::moveToUci(b.opponentTransition->move), "e7e5");
  // A changed player colour clears both.
  SceneRequest flipped = observe("s", 3, fens[1]);
  flipped.observation.detectedPlayerColor = chess::kBlack;
  TrackedScene c = tracker.update(flipped);
  EXPECT_FALSE(c.ownTransition || c.opponentTransition);
  EXPECT_EQ(resolvePlayerColor(flipped, c), chess::kBlack);
}

TEST(Tracker, LastMoveSquaresThatDisagreeDoNotAdvance) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  TrackedScene t = tracker.update(observe("s", 1, gameFens({"e2e4"})[0], {"d2", "d4"}));
  EXPECT_TRUE(t.pendingDomTransition());
  EXPECT_EQ(chess::toFen(t.tracked->position), chess::kStartFen) << "the tracked position stands while quarantined";
}

TEST(Tracker, UnexplainedJumpIsQuarantinedThenResolvedOnTheSecondSighting) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  const auto fens = gameFens({"e2e4", "e7e5", "g1f3"});
  // Two plies at once: held back first.
  TrackedScene first = tracker.update(observe("s", 1, fens[1]));
  EXPECT_TRUE(first.pendingDomTransition());
  EXPECT_EQ(chess::toFen(first.tracked->position), chess::kStartFen);
  // The same board again: the unique two-ply line explains it.
  TrackedScene second = tracker.update(observe("s", 2, fens[1]));
  EXPECT_FALSE(second.pendingDomTransition());
  EXPECT_EQ(chess::toFen(second.tracked->position), fens[1]);
  EXPECT_EQ(second.metadataSource(), "native-legal-resync");
  EXPECT_EQ(second.recordedLine.uciMoves(), (std::vector<std::string>{"e2e4", "e7e5"}));
  // Play continues by single moves.
  EXPECT_EQ(chess::toFen(tracker.update(observe("s", 3, fens[2])).tracked->position), fens[2]);
}

TEST(Tracker, AnIntermediateBoardShownBeforeCompletesAPath) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  const auto fens = gameFens({"e2e4", "e7e5"});
  // The board after 1.e4, but with last-move squares that do not fit: held back.
  TrackedScene held = tracker.update(observe("s", 1, fens[0], {"d2", "d4"}));
  EXPECT_TRUE(held.pendingDomTransition());
  // The next board is one move after the held one: the path through it is taken.
  TrackedScene resolved = tracker.update(observe("s", 2, fens[1], {"e7", "e5"}));
  EXPECT_FALSE(resolved.pendingDomTransition());
  EXPECT_EQ(chess::toFen(resolved.tracked->position), fens[1]);
  EXPECT_EQ(resolved.metadataSource(), "native-legal-resync");
  EXPECT_EQ(resolved.recordedLine.uciMoves(), (std::vector<std::string>{"e2e4", "e7e5"}));
}

TEST(Tracker, AJumpNoLineExplainsIsTakenAfreshOnTheSecondSighting) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  const auto fens = gameFens({"e2e4", "e7e5", "g1f3", "b8c6"});
  tracker.update(observe("s", 1, fens[0]));
  EXPECT_TRUE(tracker.update(observe("s", 2, fens[3])).pendingDomTransition());
  TrackedScene again = tracker.update(observe("s", 3, fens[3]));
  EXPECT_FALSE(again.pendingDomTransition());
  EXPECT_EQ(again.metadataSource(), "side-to-move-unverified") << "three plies: no line explains it";
  EXPECT_FALSE(again.tracked->sideVerified);
  EXPECT_FALSE(again.tracked->exact);
  EXPECT_EQ(boardOf(again.tracked->position), boardOf(parseFen(fens[3])));
}

TEST(Tracker, StepsBackThroughTheGameAsHistoryNavigation) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  const auto fens = gameFens(kGame);
  for (std::size_t i = 0; i < 8; ++i) tracker.update(observe("s", static_cast<int>(i) + 1, fens[i]));
  TrackedScene seen = tracker.update(observe("s", 20, fens[3]));
  EXPECT_TRUE(seen.pendingDomTransition());
  TrackedScene back = tracker.update(observe("s", 21, fens[3]));
  EXPECT_EQ(back.metadataSource(), "native-history-navigation");
  EXPECT_EQ(chess::toFen(back.tracked->position), fens[3]);
  EXPECT_FALSE(back.repetitionHistoryExact);
}

TEST(Tracker, AReplacedMoveRewritesTheRecordedLineOnceItsBoardIsConfirmed) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, std::string(chess::kStartFen)));
  const auto played = gameFens({"e2e4", "e7e5", "g1f3"});
  for (std::size_t i = 0; i < played.size(); ++i) tracker.update(observe("s", static_cast<int>(i) + 1, played[i]));
  // The page takes 2.Nf3 back and shows 2.Nc3 instead.
  const auto corrected = gameFens({"e2e4", "e7e5", "b1c3"});
  TrackedScene pending = tracker.update(observe("s", 10, corrected[2]));
  EXPECT_TRUE(pending.pendingDomTransition());
  // A board seen once does not rewrite the line the game may still go on with.
  EXPECT_EQ(pending.recordedLine.uciMoves(), (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
  EXPECT_EQ(chess::toFen(pending.tracked->position), played[2]) << "the board itself waits for a second sighting";
  TrackedScene confirmed = tracker.update(observe("s", 11, corrected[2]));
  EXPECT_FALSE(confirmed.pendingDomTransition());
  EXPECT_EQ(chess::toFen(confirmed.tracked->position), corrected[2]);
  EXPECT_EQ(confirmed.recordedLine.uciMoves(), (std::vector<std::string>{"e2e4", "e7e5", "b1c3"}));
}

TEST(Tracker, RevisionsResetsAndEviction) {
  SceneTracker tracker;
  tracker.update(observe("s", 5, std::string(chess::kStartFen)));
  auto refusal = [&](const SceneRequest& r) {
    try {
      tracker.update(r);
    } catch (const ProtocolError& e) {
      return e.code() + ": " + e.what();
    }
    return std::string();
  };
  EXPECT_EQ(refusal(observe("s", 5, std::string(chess::kStartFen))), "stale_revision: Scene revision is not newer");
  EXPECT_EQ(refusal(observe("s", 4, std::string(chess::kStartFen))), "stale_revision: Scene revision is not newer");
  EXPECT_EQ(refusal(observe("new", 0, std::string(chess::kStartFen))), "");

  // A reset with a new token starts over; the same token again is ignored.
  const auto fens = gameFens({"e2e4", "e7e5", "g1f3"});
  tracker.update(observe("s", 6, fens[0]));
  SceneRequest reset = observe("s", 7, fens[1]);
  reset.interaction.reset = true;
  reset.interaction.resetToken = "t1";
  TrackedScene afresh = tracker.update(reset);
  EXPECT_TRUE(afresh.recordedLine.uciMoves().empty());
  EXPECT_EQ(afresh.lastResetToken, "t1");
  SceneRequest again = observe("s", 8, fens[2]);
  again.interaction.reset = true;
  again.interaction.resetToken = "t1";
  EXPECT_EQ(tracker.update(again).recordedLine.uciMoves(), (std::vector<std::string>{"g1f3"}))
      << "the game goes on from the tracked position";

  SceneTracker many;
  for (int i = 0; i < 32; ++i) many.update(observe("k" + std::to_string(i), 0, std::string(chess::kStartFen)));
  many.update(observe("k0", 1, std::string(chess::kStartFen)));  // k0 becomes the most recent
  many.update(observe("k32", 0, std::string(chess::kStartFen)));
  EXPECT_EQ(many.sessionCount(), 32u);
  EXPECT_TRUE(many.hasSession("k0"));
  EXPECT_FALSE(many.hasSession("k1")) << "the least recently updated session goes";
}

TEST(Resolver, WitnessesForTheSideToMove) {
  // The last-move witness: the piece on one of the two squares moved there.
  SceneTracker tracker;
  TrackedScene witnessed = tracker.update(observe("a", 0, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", {"e2", "e4"}));
  EXPECT_EQ(witnessed.metadataSource(), "last-move-dom-witness");
  EXPECT_EQ(witnessed.tracked->position.sideToMove, chess::kBlack);
  EXPECT_EQ(witnessed.tracked->position.enPassant, *chess::parseSquareName("e3"));
  EXPECT_TRUE(witnessed.tracked->sideVerified);
  // Both squares occupied, or neither: no witness.
  TrackedScene none = tracker.update(observe("b", 0, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", {"e4", "e1"}));
  EXPECT_EQ(none.metadataSource(), "side-to-move-unverified");
  EXPECT_FALSE(none.tracked->sideVerified);
  // A training candidate.
  SceneRequest training = observe("c", 0, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
  training.observation.trainingPosition = true;
  training.observation.sideToMoveCandidate = chess::kBlack;
  TrackedScene trained = tracker.update(training);
  EXPECT_EQ(trained.metadataSource(), "training-position-side-witness");
  EXPECT_EQ(resolvePlayerColor(training, trained), chess::kBlack);
  // A training candidate that contradicts the last move.
  SceneRequest conflict = observe("d", 0, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", {"e2", "e4"});
  conflict.observation.trainingPosition = true;
  conflict.observation.sideToMoveCandidate = chess::kWhite;
  TrackedScene disputed = tracker.update(conflict);
  EXPECT_EQ(disputed.metadataSource(), "side-witness-conflict");
  EXPECT_FALSE(disputed.tracked->sideVerified);
  // A page FEN that matches the board.
  SceneRequest fen = observe("e", 0, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 20");
  fen.observation.fenCandidate = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 20";
  TrackedScene verified = tracker.update(fen);
  EXPECT_EQ(verified.metadataSource(), "page-fen-verified");
  EXPECT_TRUE(verified.tracked->exact);
  EXPECT_EQ(chess::toFen(verified.tracked->position), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 20");
}

TEST(Resolver, HintTestFindsTheSideAndThePiece) {
  // Black's knight g8 shows its two destinations.
  SceneRequest r = observe("h", 0, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  r.observation.hints = {{*chess::parseSquareName("f6"), "move"}, {*chess::parseSquareName("h6"), "move"}};
  SceneTracker tracker;
  TrackedScene t = tracker.update(r);
  EXPECT_EQ(t.metadataSource(), "selected-piece-legal-hint");
  EXPECT_EQ(t.tracked->position.sideToMove, chess::kBlack);
  EXPECT_EQ(t.hintPiece, *chess::parseSquareName("g8"));
  EXPECT_TRUE(t.tracked->sideVerified);
  // Hints that match no piece of either colour prove nothing.
  r.sessionId = "h2";
  r.observation.hints = {{*chess::parseSquareName("a5"), "move"}};
  TrackedScene unknown = tracker.update(r);
  EXPECT_EQ(unknown.metadataSource(), "side-to-move-unverified");
}

// The FEN after `moves` (UCI) from the initial position.
std::string at(const std::vector<std::string>& moves) {
  return moves.empty() ? std::string(chess::kStartFen) : gameFens(moves).back();
}

// A FEN without its clocks.
std::string ruleState(const chess::Position& p) {
  const std::string fen = chess::toFen(p);
  return fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
}
std::string ruleState(const std::string& fen) { return ruleState(parseFen(fen)); }

// One observation of a page: the board of `fen`, its last-move squares, and
// the FEN itself when the page shows it.
struct Sighting {
  std::string fen;
  std::vector<std::string> lastMove = {};
  bool pageFen = false;
};

// A sequence of observations and where the tracker must stand after it.
struct SequenceCase {
  const char* name;
  std::vector<Sighting> sightings;
  bool pending;
  const char* source;       // metadataSource of the tracked position
  bool exact;
  bool verified;
  std::string position;     // the tracked position without clocks; empty when not checked
};

class TrackingRule : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TrackingRule, EndsWhereThePageIs) {
  const SequenceCase& c = GetParam();
  SceneTracker tracker;
  TrackedScene t;
  int revision = 0;
  for (const Sighting& s : c.sightings) {
    SceneRequest r = observe("s", revision++, s.fen, s.lastMove);
    if (s.pageFen) r.observation.fenCandidate = s.fen;
    t = tracker.update(r);
  }
  ASSERT_TRUE(t.tracked);
  EXPECT_EQ(t.pendingDomTransition(), c.pending);
  EXPECT_EQ(t.metadataSource(), c.source);
  EXPECT_EQ(t.tracked->exact, c.exact);
  EXPECT_EQ(t.tracked->sideVerified, c.verified);
  if (!c.position.empty()) {
    EXPECT_EQ(ruleState(t.tracked->position), ruleState(c.position));
  }
}

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

const std::string kKingsStart = "8/8/8/3k4/8/8/3PK3/8 w - - 0 1";
const std::string kKingsAfter3 = "8/8/8/4k3/8/3K4/3P4/8 b - - 3 2";
const std::string kKingsBack = "8/8/8/3k4/8/8/3PK3/8 b - - 5 3";

// Built on first use: the move tables of the chess library are not ready
// while static objects of this file are initialised.
std::vector<SequenceCase> rules() {
  return {
  // The initial position over a line that starts there is a new game, not a step back.
  {"NewGameAfterAGame", {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {at({})}, {at({})}},
   false, "initial-position", true, true, std::string(chess::kStartFen)},
  // The recorded line (white to move) and a two-ply line (black to move) disagree: neither is taken;
  // the last-move witness decides, without the page's FEN only conservatively ...
  {"DisagreeingExplanationsWithAWitness",
   {{kKingsStart, {}, true}, {"8/8/8/3k4/8/4K3/3P4/8 b - - 1 1", {"e2", "e3"}}, {"8/8/8/4k3/8/4K3/3P4/8 w - - 2 2", {"d5", "e5"}},
    {kKingsAfter3, {"e3", "d3"}}, {kKingsBack, {"d3", "e2"}}, {kKingsBack, {"d3", "e2"}}},
   false, "last-move-dom-witness", false, true, "8/8/8/3k4/8/8/3PK3/8 b - - 0 1"},
  // ... and with nothing to decide the side stays unverified.
  {"DisagreeingExplanationsWithoutAWitness",
   {{kKingsStart, {}, true}, {"8/8/8/3k4/8/4K3/3P4/8 b - - 1 1"}, {"8/8/8/4k3/8/4K3/3P4/8 w - - 2 2"}, {kKingsAfter3},
    {kKingsBack}, {kKingsBack}},
   false, "side-to-move-unverified", false, false, ""},
  // The page's own FEN decides between them.
  {"DisagreeingExplanationsAndThePageFen",
   {{kKingsStart, {}, true}, {"8/8/8/3k4/8/4K3/3P4/8 b - - 1 1"}, {"8/8/8/4k3/8/4K3/3P4/8 w - - 2 2"}, {kKingsAfter3},
    {kKingsBack, {}, true}, {kKingsBack, {}, true}},
   false, "page-fen-verified", true, true, kKingsBack},
  // A found move proves who moved: a guessed side becomes verified ...
  {"AFoundMoveVerifiesAGuessedSide",
   {{"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}, {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"}},
   false, "observed-pieces-conservative", false, true, "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"},
  // ... and a wrong guess is corrected by the move the other side made.
  {"AFoundMoveCorrectsAWrongGuess",
   {{"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1"}, {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1"}},
   false, "observed-pieces-conservative", false, true, "4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1"},
  // A pending board is confirmed by a legal continuation of itself ...
  {"APendingBoardContinuedByALegalMove",
   {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5", "g1f3", "b8c6"})},
    {at({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}), {"f1", "b5"}}},
   false, "native-legal-tracker", true, true, at({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"})},
  // ... but a frame with a piece missing is not, and the board after it waits.
  {"AGarbageFrameIsNotConfirmed",
   {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKB1R w KQkq - 0 2"},
    {at({"e2e4", "e7e5", "g1f3", "b8c6"})}},
   true, "native-legal-tracker", true, true, at({"e2e4", "e7e5"})},
  // A move played after stepping back replaces the rest of the line; taking it back is found on the line.
  {"AMoveAfterSteppingBackCutsTheLine",
   {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5", "g1f3"})}, {at({"e2e4", "e7e5", "g1f3", "b8c6"})},
    {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5", "d2d4"})}, {at({"e2e4", "e7e5", "d2d4", "e5d4"})},
    {at({"e2e4", "e7e5", "d2d4"})}, {at({"e2e4", "e7e5", "d2d4"})}},
   false, "native-history-navigation", true, true, at({"e2e4", "e7e5", "d2d4"})},
  // A fresh position within a game keeps the castling rights its kings and rooks still allow ...
  {"CastlingRightsSurviveAFreshPosition",
   {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"}), {"f1", "c4"}},
    {at({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"}), {"f1", "c4"}}},
   false, "last-move-dom-witness", false, true, "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 1"},
  // ... and none that a king or rook away from home rules out.
  {"CastlingRightsTheBoardRulesOut",
   {{at({})}, {at({"e2e4"})}, {at({"e2e4", "e7e5"})}, {at({"e2e4", "e7e5", "e1e2", "g8f6", "g1f3"}), {"g1", "f3"}},
    {at({"e2e4", "e7e5", "e1e2", "g8f6", "g1f3"}), {"g1", "f3"}}},
   false, "last-move-dom-witness", false, true, "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPPKPPP/RNBQ1B1R b kq - 0 1"},
  };
}

INSTANTIATE_TEST_SUITE_P(Sequences, TrackingRule, ::testing::ValuesIn(rules()),
                         [](const ::testing::TestParamInfo<SequenceCase>& rule) { return std::string(rule.param.name); });

TEST(Tracker, AMoveFromTheMiddleOfTheLineCutsItAndAStepForwardKeepsIt) {
  SceneTracker tracker;
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6"};
  int revision = 0;
  tracker.update(observe("s", revision++, at({})));
  for (std::size_t i = 1; i <= game.size(); ++i) tracker.update(observe("s", revision++, at({game.begin(), game.begin() + static_cast<std::ptrdiff_t>(i)})));
  // Back to 1.e4 and forward again along the line: the line stays.
  tracker.update(observe("s", revision++, at({"e2e4"})));
  tracker.update(observe("s", revision++, at({"e2e4"})));
  TrackedScene forward = tracker.update(observe("s", revision++, at({"e2e4", "e7e5"})));
  EXPECT_EQ(forward.recordedLine.uciMoves(), game);
  EXPECT_EQ(forward.recordedLine.currentPly(), 2u);
  // A different move from there replaces the tail.
  TrackedScene replaced = tracker.update(observe("s", revision++, at({"e2e4", "e7e5", "d2d4"})));
  EXPECT_EQ(replaced.recordedLine.uciMoves(), (std::vector<std::string>{"e2e4", "e7e5", "d2d4"}));
  EXPECT_FALSE(replaced.pendingDomTransition());
}

TEST(Tracker, AReloadedPageRestartsItsRevisionsWithANewResetToken) {
  SceneTracker tracker;
  for (int revision = 0; revision < 4; ++revision) tracker.update(observe("s", revision, at({})));
  auto refusal = [&](int revision, std::optional<std::string> token) {
    SceneRequest r = observe("s", revision, at({}));
    r.interaction.reset = token.has_value();
    r.interaction.resetToken = token;
    try {
      tracker.update(r);
    } catch (const ProtocolError& e) {
      return e.code();
    }
    return std::string();
  };
  EXPECT_EQ(refusal(0, "reload-1"), "") << "a new token starts a new sequence";
  EXPECT_EQ(refusal(1, std::nullopt), "");
  EXPECT_EQ(refusal(1, std::nullopt), "stale_revision");
  EXPECT_EQ(refusal(0, "reload-1"), "stale_revision") << "a token already applied does not";
  EXPECT_EQ(refusal(0, std::nullopt), "stale_revision");
  EXPECT_EQ(refusal(0, "reload-2"), "");
}

TEST(Tracker, APreparedUpdateChangesNothingUntilItIsCommitted) {
  SceneTracker tracker;
  tracker.update(observe("s", 0, at({})));
  PreparedUpdate dropped = tracker.prepare(observe("s", 1, at({"e2e4"})));
  EXPECT_EQ(ruleState(dropped.session.tracked->position), ruleState(at({"e2e4"})));
  // Not committed (its job was cancelled): the same revision is still new, the session unchanged.
  PreparedUpdate kept = tracker.prepare(observe("s", 1, at({"d2d4"})));
  TrackedScene stored = tracker.commit({std::move(kept), {}});
  EXPECT_EQ(ruleState(stored.tracked->position), ruleState(at({"d2d4"})));
  EXPECT_THROW(tracker.prepare(observe("s", 1, at({"d2d4"}))), ProtocolError);
  // A new session fills the store only when committed.
  SceneTracker full;
  for (int i = 0; i < 32; ++i) full.update(observe("k" + std::to_string(i), 0, at({})));
  PreparedUpdate newcomer = full.prepare(observe("new", 0, at({})));
  EXPECT_TRUE(full.hasSession("k0"));
  full.commit({std::move(newcomer), {}});
  EXPECT_FALSE(full.hasSession("k0"));
  EXPECT_TRUE(full.hasSession("new"));
  EXPECT_EQ(full.sessionCount(), 32u);
}

// A commit stores what its request published beside the tracking: tokens in
// order (the shown verdicts of forgotten tokens go with them), the graded
// last moves, and a recovery suggestion once per position of the opening
// deviation. A reset forgets all of it, a new player colour the verdicts.
TEST(Tracker, ACommitStoresWhatItsRequestPublished) {
  SceneTracker tracker;
  int revision = 0;
  auto asWhite = [&](const std::vector<std::string>& moves) {
    SceneRequest r = observe("s", revision++, at(moves));
    r.observation.detectedPlayerColor = chess::kWhite;
    return r;
  };
  auto shownUnder = [](const char* token) { return ShownPreMoveVerdicts{token, "", 6, {{21, VerdictKind::kBest}}}; };
  auto tokens = [](const TrackedScene& t) {
    std::vector<std::string> out;
    for (const ShownPreMoveVerdicts& v : t.presentation.shownPreMoveVerdicts) out.push_back(v.token);
    return out;
  };

  // Black leaves the book with 3...h5: an opening deviation starts.
  const std::vector<std::string> left = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "h7h5"};
  for (std::size_t i = 0; i <= left.size(); ++i) {
    tracker.update(asWhite({left.begin(), left.begin() + static_cast<std::ptrdiff_t>(i)}));
  }
  SessionCommit first{tracker.prepare(asWhite(left)), {}};
  ASSERT_TRUE(first.update.session.openingDeviation);
  first.presented.published = {{"a:preview:initial", shownUnder("a:preview:initial")}, {"a:final", std::nullopt}};
  first.presented.lastMoves = GradedLastMoves{VerdictSlot{"fen", 28, std::nullopt, VerdictKind::kGood}, std::nullopt};
  first.presented.recoverySuggestedAt = "here";
  TrackedScene stored = tracker.commit(std::move(first));
  EXPECT_EQ(stored.presentation.presentationTokens, (std::vector<std::string>{"a:preview:initial", "a:final"}));
  EXPECT_EQ(tokens(stored), (std::vector<std::string>{"a:preview:initial"}));
  ASSERT_TRUE(stored.presentation.ownVerdict);
  EXPECT_EQ(stored.presentation.ownVerdict->kind, VerdictKind::kGood);
  EXPECT_EQ(stored.openingDeviation->suggestedAt, (std::vector<std::string>{"here"}));

  // Later requests: the same position counts once; tokens past the eighth
  // push out the oldest with its verdicts; a request that graded nothing
  // leaves the slots as they were.
  SessionCommit again{tracker.prepare(asWhite(left)), {}};
  again.presented.recoverySuggestedAt = "here";
  for (int i = 0; i < 7; ++i) again.presented.published.push_back({"b" + std::to_string(i), std::nullopt});
  stored = tracker.commit(std::move(again));
  EXPECT_EQ(stored.openingDeviation->suggestedAt, (std::vector<std::string>{"here"}));
  EXPECT_EQ(stored.presentation.presentationTokens.size(), 8u);
  EXPECT_EQ(stored.presentation.presentationTokens.front(), "a:final");
  EXPECT_TRUE(tokens(stored).empty());
  EXPECT_TRUE(stored.presentation.ownVerdict);

  // A new player colour forgets the verdicts and keeps the tokens.
  SceneRequest black = asWhite(left);
  black.observation.detectedPlayerColor = chess::kBlack;
  SessionCommit recoloured{tracker.prepare(black), {}};
  recoloured.presented.published = {{"c", shownUnder("c")}};
  stored = tracker.commit(std::move(recoloured));
  EXPECT_FALSE(stored.presentation.ownVerdict);
  EXPECT_EQ(stored.presentation.presentationTokens.front(), "b0");
  EXPECT_EQ(tokens(stored), (std::vector<std::string>{"c"}));

  // A reset forgets everything the session showed.
  SceneRequest reset = asWhite(left);
  reset.interaction.reset = true;
  reset.interaction.resetToken = "r";
  TrackedScene afresh = tracker.update(reset);
  EXPECT_TRUE(afresh.presentation.presentationTokens.empty());
  EXPECT_TRUE(afresh.presentation.shownPreMoveVerdicts.empty());
}

// Random games observed the way a noisy page shows them: plies skipped,
// boards repeated, pieces missing in flight, takebacks, stale or missing
// highlights, resets. Whatever comes, an update never fails and the session
// stays coherent: its position is valid and sits on its recorded line.
TEST(Tracker, NoisyPagesNeverBreakTheSession) {
  std::mt19937 random(20261213);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int game = 0; game < 12; ++game) {
    SceneTracker tracker;
    std::vector<chess::Position> history = {parseFen(chess::kStartFen)};
    std::optional<chess::Move> lastMove;
    int revision = 0;
    tracker.update(observe("s", revision++, std::string(chess::kStartFen)));
    for (int step = 0; step < 160; ++step) {
      chess::Position& p = history.back();
      const chess::MoveList moves = chess::legalMoves(p);
      if (moves.size() == 0) break;
      const chess::Move m = moves[pick(moves.size())];
      history.push_back(chess::applyMove(p, m));
      lastMove = m;
      const std::size_t noise = pick(10);
      chess::Position shown = history.back();
      if (noise == 0 && history.size() > 3) shown = history[history.size() - 1 - pick(3)];  // a takeback
      SceneRequest r = observe("s", revision++, chess::toFen(shown));
      if (noise == 1 && r.observation.pieces.size() > 2) {
        r.observation.pieces.erase(r.observation.pieces.begin() + static_cast<std::ptrdiff_t>(pick(r.observation.pieces.size())));
      }
      if (noise != 2 && lastMove) r.observation.lastMoveSquares = {lastMove->from, lastMove->to};
      if (noise == 3) r.observation.lastMoveSquares = {static_cast<chess::Square>(pick(64)), static_cast<chess::Square>(pick(64))};
      if (noise == 4) r.observation.fenCandidate = chess::toFen(history[pick(history.size())]);
      if (noise == 5 && pick(4) == 0) {
        r.interaction.reset = true;
        r.interaction.resetToken = "t" + std::to_string(revision);
      }
      const int repeats = noise == 6 ? 2 : 1;
      for (int i = 0; i < repeats; ++i) {
        r.revision = revision++;
        TrackedScene t;
        ASSERT_NO_THROW(t = tracker.update(r)) << "game " << game << " step " << step;
        if (!t.tracked) continue;
        EXPECT_EQ(chess::positionFault(t.tracked->position), nullptr);
        const auto along = t.recordedLine.positions();
        ASSERT_LT(t.recordedLine.currentPly(), along.size());
        EXPECT_EQ(chess::toFen(along[t.recordedLine.currentPly()]), chess::toFen(t.tracked->position))
            << "game " << game << " step " << step;
        EXPECT_LE(t.recordedLine.plies(), RecordedLine::kMaxPlies);
      }
    }
  }
}

TEST(Tracker, TheRecordedLineIsBoundedAndKeepsWhatRepetitionNeeds) {
  // Knights out and back: no capture or pawn move for as long as it goes on.
  auto shuffles = [](int plies) {
    const std::vector<std::string> cycle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string> moves;
    for (int i = 0; i < plies; ++i) moves.push_back(cycle[static_cast<std::size_t>(i) % cycle.size()]);
    return moves;
  };
  auto track = [](const std::vector<std::vector<std::string>>& parts) {
    SceneTracker tracker;
    int revision = 0;
    chess::Position p = parseFen(chess::kStartFen);
    TrackedScene t = tracker.update(observe("s", revision++, chess::toFen(p)));
    for (const auto& part : parts) {
      for (const std::string& uci : part) {
        p = chess::applyMove(p, *chess::parseUciMove(p, uci));
        t = tracker.update(observe("s", revision++, chess::toFen(p)));
      }
    }
    EXPECT_EQ(chess::toFen(t.tracked->position), chess::toFen(p));
    return t;
  };
  // 300 reversible plies: the oldest positions that could repeat are dropped.
  TrackedScene reversible = track({shuffles(300)});
  EXPECT_EQ(reversible.recordedLine.plies(), RecordedLine::kMaxPlies);
  EXPECT_FALSE(reversible.repetitionHistoryExact);
  // Pawn moves make the older positions unrepeatable: dropping them loses nothing.
  TrackedScene afterPawns = track({shuffles(200), {"e2e4", "e7e5"}, shuffles(100)});
  EXPECT_EQ(afterPawns.recordedLine.plies(), RecordedLine::kMaxPlies);
  EXPECT_TRUE(afterPawns.repetitionHistoryExact) << "every position since 2...e5 is still on the line";
  const auto along = afterPawns.recordedLine.positions();
  ASSERT_EQ(along.size(), RecordedLine::kMaxPlies + 1);
  EXPECT_EQ(chess::toFen(along.back()), chess::toFen(afterPawns.tracked->position));
  EXPECT_EQ(afterPawns.recordedLine.currentPly(), RecordedLine::kMaxPlies);
}

}  // namespace
}  // namespace tarn::scene
