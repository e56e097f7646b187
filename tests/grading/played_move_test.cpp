/*
 * Checks how gradePlayedMove turns an engine analysis of the position before a move and one of the
 * position after it into a verdict, and checks the isBrilliantSacrifice and isOnlyGoodMove helpers
 * directly. A Scenario holds the played move, the two fixture searches and the evidence, and
 * makeScenario fills them so that they agree on engine, settings and positions. A test then
 * changes one field and compares the verdict through describe's "kind loss" text. Table-driven
 * suites cover loss thresholds, gates that must give no verdict, and decided positions; single
 * tests cover book moves, mates, reused records, misses, cancellation and bonuses.
 */
#include <gtest/gtest.h>

#include <functional>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/played_move.h"
#include "grading/scores.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::fenAfter;
using testing_grading::describe;
using testing_grading::lc0Search;
using testing_grading::LineSpec;
using testing_grading::makeLine;
using testing_grading::Search;
using testing_grading::stockfishSearch;
using testing_grading::wdl;

// White rook and pawn against a lone king; the engine prefers Ra7.
constexpr const char* kRook = "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1";
// The engine's top line from kRook. Rows that play a1a7 play the best move; rows that play e2e4
// play a worse one.
const std::vector<std::string> kRookBest = {"a1a7", "e8f8", "a7a8"};

// Everything one played move is graded from.
struct Scenario {
  PlayedMove move;
  Search before;
  Search after;
  PlayedMoveEvidence evidence;
  GradingPreferences preferences;

  // Each call re-emplaces both analyses from the current searches, so edits made to before or
  // after after makeScenario are always seen. The last argument is an empty cancel token.
  std::optional<MoveVerdict> grade() {
    evidence.before.emplace(before.view());
    evidence.after.emplace(after.view());
    return gradePlayedMove(move, evidence, preferences, {});
  }
};

// The line after `played` that the engine shows when none is given.
std::vector<std::string> defaultReply(const std::string& fen, const std::string& played) {
  // kRook has fixed replies so that each after line replays: a1a7 continues e8f8 a7a8, and any
  // other move continues e8d7 a1a7. Other positions take the first move of legalMoves, in whatever
  // order it lists them.
  if (fen == kRook) return played == "a1a7" ? std::vector<std::string>{"e8f8", "a7a8"}
                                            : std::vector<std::string>{"e8d7", "a1a7"};
  const chess::Position after = chess::parseFen(fenAfter(fen, played));
  return {chess::moveToUci(chess::legalMoves(after)[0])};
}

enum class Engine { kStockfish, kLc0 };

Scenario makeScenario(const std::string& fen, const std::string& played, std::vector<LineSpec> before,
                      LineSpec afterTop, Engine engine = Engine::kStockfish) {
  // An empty after line gets a default reply, so that the after search still has a best move and a
  // line that replays.
  if (afterTop.pv.empty()) afterTop.pv = defaultReply(fen, played);
  const std::string afterFen = fenAfter(fen, played);
  Scenario s;
  // Both searches come from the same fixture builder, so their engine, request settings and engine
  // name match unless a test changes one.
  s.before = engine == Engine::kLc0 ? lc0Search(fen, before) : stockfishSearch(fen, before);
  s.after = engine == Engine::kLc0 ? lc0Search(afterFen, {afterTop}) : stockfishSearch(afterFen, {afterTop});
  s.move.before = chess::parseFen(fen);
  s.move.after = chess::parseFen(afterFen);
  s.move.mover = s.move.before.sideToMove;
  s.move.uci = played;
  // The best move is the first move of the first before line, so `before` must hold a line with a
  // non-empty pv.
  s.move.bestMove = before.front().pv.front();
  // Both rule flags start true; the gate tests clear one at a time.
  s.evidence.ruleState = RuleState{true, true};
  return s;
}

struct LossPathCase {
  const char* name;
  const char* played;
  LineSpec before;
  LineSpec after;  // from Black's view
  // Copied into preferences.blunderThresholdCp for that row.
  std::int32_t blunderThreshold;
  Engine engine;
  // The expected describe text, e.g. "good 21", or "none" when no verdict is given.
  const char* verdict;
};

// Lets gtest print the row's name instead of its bytes.
void PrintTo(const LossPathCase& c, std::ostream* os) { *os << c.name; }

class PlayedMoveVerdicts : public testing::TestWithParam<LossPathCase> {};

TEST_P(PlayedMoveVerdicts, FromTheTwoAnalyses) {
  const LossPathCase& c = GetParam();
  LineSpec before = c.before;
  // The pv is forced to kRookBest, so bestMove is a1a7 in every row whatever the row's before spec
  // holds.
  before.pv = kRookBest;
  Scenario s = makeScenario(kRook, c.played, {before}, c.after, c.engine);
  s.preferences.blunderThresholdCp = c.blunderThreshold;
  EXPECT_EQ(describe(s.grade()), c.verdict);
}

// Specs with an empty pv, which makeScenario fills. A worked row: before cp(50), after cp(-30) for
// Black gives a loss of 50 + (−30) = 20, "excellent 20"; cp(-29) gives 21, "good 21"; cp(-76)
// gives −26, more than 25 better than the best, so no verdict.
LineSpec cp(std::int32_t score) { return LineSpec{{}, "cp", score}; }
LineSpec mate(std::int32_t moves) { return LineSpec{{}, "mate", moves}; }
// The depth 20 and nodes 1000 repeat the defaults. Worked lc0 row: before WDL 600/300/100 gives
// 2·600 + 300 = 1500 units; after 200/141/659 for Black gives 2000 − (400 + 141) = 1459, a drop of
// 41 units that rounds to 21 per mille, "good 21". With 139 draws the drop is 39, which rounds to
// 20.
LineSpec lc0(std::int32_t score, Wdl w) { return LineSpec{{}, "cp", score, w, 20, 1000}; }
LineSpec lc0Mate(std::int32_t moves, Wdl w) { return LineSpec{{}, "mate", moves, w, 20, 1000}; }

// The engine rates the position +50 for White before the move; after it,
// Black's view s gives a loss of 50 + s.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayedMoveVerdicts,
    testing::Values(
        LossPathCase{"Loss20IsExcellent", "e2e4", cp(50), cp(-30), 250, Engine::kStockfish, "excellent 20"},
        LossPathCase{"Loss21IsGood", "e2e4", cp(50), cp(-29), 250, Engine::kStockfish, "good 21"},
        LossPathCase{"Loss79IsGood", "e2e4", cp(50), cp(29), 250, Engine::kStockfish, "good 79"},
        LossPathCase{"Loss80IsInaccuracy", "e2e4", cp(50), cp(30), 250, Engine::kStockfish, "inaccuracy 80"},
        LossPathCase{"Loss149IsInaccuracy", "e2e4", cp(50), cp(99), 250, Engine::kStockfish, "inaccuracy 149"},
        LossPathCase{"Loss150IsMistake", "e2e4", cp(50), cp(100), 250, Engine::kStockfish, "mistake 150"},
        LossPathCase{"Loss249IsMistake", "e2e4", cp(50), cp(199), 250, Engine::kStockfish, "mistake 249"},
        LossPathCase{"Loss250IsBlunder", "e2e4", cp(50), cp(200), 250, Engine::kStockfish, "blunder 250"},
        LossPathCase{"Threshold100MakesLoss120ABlunder", "e2e4", cp(50), cp(70), 100, Engine::kStockfish,
                     "blunder 120"},
        LossPathCase{"TwentySixBetterThanBestIsNoVerdict", "e2e4", cp(50), cp(-76), 250, Engine::kStockfish, "none"},
        LossPathCase{"TwentyFiveBetterThanBestIsExcellent", "e2e4", cp(50), cp(-75), 250, Engine::kStockfish,
                     "excellent 0"},
        LossPathCase{"TheBestMoveIsBest", "a1a7", cp(50), cp(-20), 250, Engine::kStockfish, "best 0"},
        LossPathCase{"WalkingIntoMateIsABlunder", "e2e4", cp(50), mate(3), 250, Engine::kStockfish, "blunder"},
        LossPathCase{"StillBeingMated", "e2e4", mate(-3), mate(2), 250, Engine::kStockfish, "mate-loss-persists"},
        LossPathCase{"StillBeingMatedByTheBestMove", "a1a7", mate(-3), mate(2), 250, Engine::kStockfish, "best 0"},
        LossPathCase{"MateInThreeThenMateInFive", "e2e4", mate(3), mate(-5), 250, Engine::kStockfish, "excellent"},
        LossPathCase{"MateKeptByTheBestMove", "a1a7", mate(3), mate(-2), 250, Engine::kStockfish, "best"},
        LossPathCase{"EscapingAMateContradicts", "e2e4", mate(-3), cp(0), 250, Engine::kStockfish, "none"},
        LossPathCase{"AMateFoundOnlyAfterwardsContradicts", "e2e4", cp(50), mate(-4), 250, Engine::kStockfish,
                     "none"},
        // Lc0: the loss is the drop of the expected score in per mille; 1500
        // before, 2000 − (2 × win + draw) of Black's numbers after.
        LossPathCase{"Lc0HalfRoundsUpTo21", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(200, 141, 659)), 250,
                     Engine::kLc0, "good 21"},
        LossPathCase{"Lc0HalfRoundsUpTo20", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(200, 139, 661)), 250,
                     Engine::kLc0, "excellent 20"},
        LossPathCase{"Lc0Unchanged", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(200, 100, 700)), 250,
                     Engine::kLc0, "excellent 0"},
        LossPathCase{"Lc0MinusHalfRoundsToMinus26", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(200, 49, 751)),
                     250, Engine::kLc0, "none"},
        LossPathCase{"Lc0MinusHalfRoundsToMinus25", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(200, 51, 749)),
                     250, Engine::kLc0, "excellent 0"},
        LossPathCase{"Lc0Mistake", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(0, wdl(300, 200, 500)), 250,
                     Engine::kLc0, "mistake 150"},
        LossPathCase{"Lc0ScoreIgnoredForTheLoss", "e2e4", lc0(50, wdl(600, 300, 100)), lc0(-900, wdl(200, 100, 700)),
                     250, Engine::kLc0, "excellent 0"},
        LossPathCase{"Lc0WithoutWdlAfter", "e2e4", lc0(50, wdl(600, 300, 100)), LineSpec{{}, "cp", 0, {}, 20, 1000},
                     250, Engine::kLc0, "none"},
        LossPathCase{"Lc0WalkingIntoMate", "e2e4", lc0(50, wdl(600, 300, 100)), lc0Mate(2, wdl(990, 10, 0)), 250,
                     Engine::kLc0, "blunder"}));

// A one-field change applied to a scenario that grades "excellent 20".
struct GateCase {
  const char* name;
  std::function<void(Scenario&)> change;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class PlayedMoveGates : public testing::TestWithParam<GateCase> {};

// A loss of 20 graded "excellent" until one thing about the move or the
// analyses is off.
TEST_P(PlayedMoveGates, AnyFailureGivesNoVerdict) {
  // The baseline must grade; the ASSERT stops the row early, since a "none" from an already
  // failing scenario would prove nothing.
  Scenario s = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}}, cp(-30));
  // A copy is graded, so s itself stays unchanged for the row's change.
  ASSERT_EQ(describe(Scenario(s).grade()), "excellent 20");
  GetParam().change(s);
  EXPECT_EQ(describe(s.grade()), "none");
}

// 65 legal plies of king walks for Black to move after e4.
std::vector<std::string> longWalk() {
  // The kings walk out and back, so every ply stays legal.
  const char* cycle[] = {"e8d8", "e1d1", "d8e8", "d1e1", "e8d8", "e1d1"};
  std::vector<std::string> moves;
  // 65 plies, one past the 64-ply limit that the gate's name refers to.
  for (int i = 0; i < 65; ++i) moves.push_back(cycle[i % 4]);
  return moves;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayedMoveGates,
    testing::Values(
        GateCase{"IllegalMove", [](Scenario& s) { s.move.uci = "e2e5"; }},
        GateCase{"AnotherPositionAfterTheMove",
                 [](Scenario& s) { s.move.after = chess::parseFen(fenAfter(kRook, "e2e3")); }},
        GateCase{"RulesNotKnown", [](Scenario& s) { s.evidence.ruleState.known = false; }},
        GateCase{"AnalysisOfAnotherPosition", [](Scenario& s) { s.before.output.fen = fenAfter(kRook, "e1d1"); }},
        GateCase{"AnotherEngineName", [](Scenario& s) { s.after.output.engineName = "Stockfish 17"; }},
        GateCase{"AnotherDepthSetting", [](Scenario& s) { s.after.request.depth = 18; }},
        GateCase{"AnotherMultiPv", [](Scenario& s) { s.after.request.multiPv = 3; }},
        GateCase{"AfterSearchShortOfTheDepth", [](Scenario& s) { s.after.output.lines[0].depth = 19; }},
        GateCase{"AfterLineIsABound", [](Scenario& s) { s.after.output.lines[0].score.bound = ScoreBound::kUpper; }},
        GateCase{"BeforeSearchNodeLimited", [](Scenario& s) {
                   // Both requests get the same node limit, so a mismatch between them is not what
                   // rejects the move.
                   s.before.request.nodes = 1000;
                   s.after.request.nodes = 1000;
                 }},
        GateCase{"TopLineIsNotMultiPvOne", [](Scenario& s) { s.before.output.lines[0].multipv = 2; }},
        GateCase{"BestMoveNotTheTopLines", [](Scenario& s) { s.move.bestMove = "e1d1"; }},
        GateCase{"NoBestMove", [](Scenario& s) { s.move.bestMove.clear(); }},
        GateCase{"BeforeLineDoesNotReplay", [](Scenario& s) { s.before.output.lines[0].pv = {"a1a7", "e8e9"}; }},
        GateCase{"AfterLineLongerThan64Plies",
                 [](Scenario& s) {
                   // bestMove is moved to the new line's first move so that the line still leads
                   // with it; only its length differs from the baseline.
                   s.after.output.lines[0].pv = longWalk();
                   s.after.output.bestMove = "e8d8";
                 }},
        GateCase{"RepeatingLineWithoutExactHistory",
                 [](Scenario& s) {
                   // The same six plies grade "excellent 20" in
                   // RepetitionIsFineWithAnExactHistory; here only the history flag differs.
                   s.after.output.lines[0].pv = {"e8d8", "e1d1", "d8e8", "d1e1", "e8d8", "e1d1"};
                   s.after.output.bestMove = "e8d8";
                   s.evidence.ruleState.repetitionHistoryExact = false;
                 }},
        GateCase{"WrongMover", [](Scenario& s) { s.move.mover = chess::kBlack; }},
        GateCase{"LossBetweenMixedProviders",
                 [](Scenario& s) {
                   // Only the provider id differs; engineName and the request still match the
                   // before search.
                   s.after.output.engine.id = "lichess-cloud";
                 }},
        GateCase{"NoAnalysisAfter", [](Scenario& s) {
                   // bestMove is reset along with the lines, so the after output is empty rather
                   // than pointing at a missing line.
                   s.after.output.lines.clear();
                   s.after.output.bestMove.reset();
                 }}));

TEST(PlayedMoveGates, RepetitionIsFineWithAnExactHistory) {
  // The six-ply king walk repeats the position, and with both rule flags true it still grades like
  // the plain baseline.
  Scenario s = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}},
                            LineSpec{{"e8d8", "e1d1", "d8e8", "d1e1", "e8d8", "e1d1"}, "cp", -30});
  EXPECT_EQ(describe(s.grade()), "excellent 20");
}

TEST(PlayedMoveGates, MissingAnalysesGiveNoVerdict) {
  Scenario s = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}}, cp(-30));
  // Empty evidence: no analyses, no record, and e2e4 in kRook is neither a book move nor a mate.
  EXPECT_EQ(describe(gradePlayedMove(s.move, PlayedMoveEvidence{}, s.preferences, {})), "none");
}

TEST(PlayedMoveShortcuts, BookMoveNeedsNoEngine) {
  PlayedMove move;
  move.before = chess::parseFen(chess::kStartFen);
  // From the start position e2e4 is graded "book" with no loss and no engine evidence at all.
  move.after = chess::parseFen(fenAfter(std::string(chess::kStartFen), "e2e4"));
  move.uci = "e2e4";
  EXPECT_EQ(describe(gradePlayedMove(move, PlayedMoveEvidence{}, {}, {})), "book");
}

TEST(PlayedMoveShortcuts, MateDeliveredIsBestWithoutAnalyses) {
  constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
  PlayedMove move;
  move.before = chess::parseFen(kBackRank);
  // a1a8 mates on the back rank, so the verdict is "best" with no loss, from the positions alone.
  move.after = chess::parseFen(fenAfter(kBackRank, "a1a8"));
  move.uci = "a1a8";
  EXPECT_EQ(describe(gradePlayedMove(move, PlayedMoveEvidence{}, {}, {})), "best");
}

TEST(PlayedMoveShortcuts, AVerdictRecordIsReusedOnlyForTheSameMove) {
  Scenario s = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}}, cp(-30));
  // The record matches kRook, e2e4 and White and is reusable. Its mistake 170 differs from the
  // "excellent 20" that the analyses give, so the result shows which source was used.
  VerdictRecord record{kRook, "e2e4", chess::kWhite, true, MoveVerdict{VerdictKind::kMistake, 170}};
  s.evidence.previous = &record;
  EXPECT_EQ(describe(Scenario(s).grade()), "mistake 170");
  const std::function<void(VerdictRecord&)> changes[] = {
      [](VerdictRecord& r) { r.reusable = false; },
      [](VerdictRecord& r) { r.fen = fenAfter(kRook, "e1d1"); },
      [](VerdictRecord& r) { r.playedMove = "e2e3"; },
      [](VerdictRecord& r) { r.mover = chess::kBlack; },
  };
  // Each change alters one field of a copy. With the record not matching, the expected result is
  // "none", not a fallback to the analyses' "excellent 20".
  for (const auto& change : changes) {
    VerdictRecord other = record;
    change(other);
    Scenario t = s;
    t.evidence.previous = &other;
    EXPECT_EQ(describe(t.grade()), "none");
  }
}

// A legal move of `fen` other than `except`, as the engine's best line.
std::vector<std::string> otherMove(const std::string& fen, const std::string& except) {
  // Returns the first legal move in legalMoves order other than `except`; the result is empty if
  // `except` is the only legal move.
  for (const chess::Move& m : chess::legalMoves(chess::parseFen(fen))) {
    if (chess::moveToUci(m) != except) return {chess::moveToUci(m)};
  }
  return {};
}

struct DecidedCase {
  const char* name;
  const char* fen;
  const char* played;
  // Picks the before pv: the played move itself, or another legal move of the position.
  bool playedIsBest;
  LineSpec before;  // the best line's score, from the mover's view
  LineSpec after;   // from the opponent's view
  const char* verdict;
};

void PrintTo(const DecidedCase& c, std::ostream* os) { *os << c.name; }

class PlayedMoveDecided : public testing::TestWithParam<DecidedCase> {};

// Where both scores settle the game for one side, the drop in expected
// score grades the move; near equality the centipawn scale stays.
TEST_P(PlayedMoveDecided, GradesTheChangeOfTheOutcome) {
  const DecidedCase& c = GetParam();
  LineSpec before = c.before;
  // When the played move is best, the pv is just that move, so bestMove equals it.
  before.pv = c.playedIsBest ? std::vector<std::string>{c.played} : otherMove(c.fen, c.played);
  // The centipawn rows: cp(900) then cp(0) loses 900, a blunder; cp(600) then Black's cp(600)
  // loses 600 − (−600) = 1200, because the sides differ and the centipawn scale stays.
  Scenario s = makeScenario(c.fen, c.played, {before}, c.after);
  EXPECT_EQ(describe(s.grade()), c.verdict);
}

constexpr const char* kLostAnyway = "3rkr2/1p2qpQp/2B1b3/2P5/3R2P1/P1N1P1P1/5K1P/2BR4 b - - 0 25";
constexpr const char* kMatedByDeeperSearch = "N2k3r/1p1P1ppp/p1B1p3/4QbN1/1b1n4/2P3P1/PP1K1P1P/R1B4R b - - 4 21";

INSTANTIATE_TEST_SUITE_P(
    Table, PlayedMoveDecided,
    testing::Values(
        DecidedCase{"LostBeforeAndAfterIsNoBlunder", kLostAnyway, "d8d7", false, cp(-3400), cp(3700), "excellent 0"},
        DecidedCase{"WonBeforeAndAfterIsNoMiss", kRook, "e2e4", false, mate(3), cp(-3700), "excellent 0"},
        DecidedCase{"LostThenMatedIsNoBlunder", kRook, "e2e4", false, cp(-800), mate(3), "good 50"},
        DecidedCase{"TheEnginesMoveIntoADeeperMateIsBest", kMatedByDeeperSearch, "d8e7", true, cp(-2800), mate(4),
                    "best 0"},
        // 964.8 − 883.8 per mille of expected score.
        DecidedCase{"ADecidedDropStillCounts", kRook, "e2e4", false, cp(900), cp(-550), "inaccuracy 81"},
        DecidedCase{"AWinThrownToEqualityStaysOnCentipawns", kRook, "e2e4", false, cp(900), cp(0), "blunder 900"},
        DecidedCase{"OppositeSidesStayOnCentipawns", kRook, "e2e4", false, cp(600), cp(600), "blunder 1200"}));

// A move the analysis before rates within 20 cp of the engine's choice is
// never called an error, whatever the search after it says.
TEST(PlayedMoveNearBest, AMoveRatedNextToTheBestIsNoBlunder) {
  // A second before line rates e2e4 at 35, 15 below the best 50, so it grades "excellent 15" even
  // though the after search, at cp(300) for Black, implies a loss of 350.
  Scenario s = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}, LineSpec{{"e2e4", "e8d7"}, "cp", 35}},
                            cp(300));
  EXPECT_EQ(describe(s.grade()), "excellent 15");
  // At 29 the gap is 21, over the 20 cp margin, so the after search decides: 50 + 300 = 350, a
  // blunder.
  Scenario far = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}, LineSpec{{"e2e4", "e8d7"}, "cp", 29}},
                              cp(300));
  EXPECT_EQ(describe(far.grade()), "blunder 350");
}

// 1.e4 e5 2.Qh5 Nc6 3.Qxf7+: the king's capture is the only reply, so the
// search after the move asks for one line where the one before asked for two.
TEST(PlayedMoveMultiPv, ALineCappedByTheLegalMovesCountsAsTheSameMultiPv) {
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR w KQkq - 2 3";
  // Loss 30 + 800 = 830. The before search asks for two lines, but only one reply exists after
  // Qxf7+.
  Scenario s = makeScenario(fen, "h5f7", {LineSpec{{"f1c4", "g8f6"}, "cp", 30}}, LineSpec{{"e8f7"}, "cp", 800});
  // Set to one line to match what the position allows.
  s.after.request.multiPv = 1;
  EXPECT_EQ(describe(s.grade()), "blunder 830");
  // A MultiPV below what the position offers is a different search.
  Scenario other = makeScenario(kRook, "e2e4", {LineSpec{kRookBest, "cp", 50}}, cp(300));
  // After e2e4 in kRook Black has several replies, so a one-line request differs from the two-line
  // search before and gives no verdict.
  other.after.request.multiPv = 1;
  EXPECT_EQ(describe(other.grade()), "none");
}

// Stalemating instead of winning: the draw is exact, so the position after
// needs no analysis.
TEST(PlayedMoveStalemate, ThrowingAWinAwayIsGradedFromTheDraw) {
  const std::string fen = "7k/8/6Q1/8/8/8/8/6K1 w - - 0 1";
  // g6f7 leaves Black stalemated, so only the before analysis is emplaced and the after one stays
  // empty.
  Scenario s = makeScenario(fen, "g6f7", {LineSpec{{"g1f2"}, "mate", 5}}, LineSpec{{"h8g8"}, "cp", 0});
  s.evidence.before.emplace(s.before.view());
  // Only the "blunder " prefix is checked, because the loss depends on how the mate in 5 folds
  // into centipawns.
  EXPECT_EQ(describe(gradePlayedMove(s.move, s.evidence, s.preferences, {})).substr(0, 8), "blunder ");
  Scenario even = makeScenario(fen, "g6f7", {LineSpec{{"g1f2"}, "cp", 10}}, LineSpec{{"h8g8"}, "cp", 0});
  even.evidence.before.emplace(even.before.view());
  // Before cp(10) against the exact draw of 0 gives a loss of 10.
  EXPECT_EQ(describe(gradePlayedMove(even.move, even.evidence, even.preferences, {})), "excellent 10");
}

// Knight to e5, taken by the d6 pawn: the engine's move, still fine for White.
constexpr const char* kKnightSacrifice = "4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1";
// Bishop takes the c6 knight and the b7 pawn takes back: an even trade.
constexpr const char* kBishopTrade = "4k3/1p6/2n5/1B6/8/8/8/4K3 w - - 0 1";

TEST(PlayedMoveBonuses, KnightSacrificeIsBrilliantAndAnEvenTradeIsNot) {
  // Both scenarios share scores and WDL; they differ only in whether a pawn takes a knight (a
  // sacrifice) or a pawn takes back a bishop for a knight (an even trade).
  Scenario sacrifice = makeScenario(kKnightSacrifice, "f3e5", {LineSpec{{"f3e5", "d6e5"}, "cp", 30}},
                                    LineSpec{{"d6e5"}, "cp", 30, wdl(100, 700, 200)});
  EXPECT_EQ(describe(sacrifice.grade()), "brilliant 0");
  Scenario trade = makeScenario(kBishopTrade, "b5c6", {LineSpec{{"b5c6", "b7c6"}, "cp", 30}},
                                LineSpec{{"b7c6"}, "cp", 30, wdl(100, 700, 200)});
  EXPECT_EQ(describe(trade.grade()), "best 0");
}

TEST(PlayedMoveBonuses, TheOnlyGoodMoveIsGreat) {
  Scenario s = makeScenario(kRook, "a1a7",
                            {LineSpec{kRookBest, "cp", 300, wdl(700, 250, 50)},
                             LineSpec{{"e2e4", "e8d7"}, "cp", 150, wdl(400, 300, 300)}},
                            LineSpec{{"e8f8", "a7a8"}, "cp", -300});
  EXPECT_EQ(describe(s.grade()), "great 0");
  // The gap falls to 149, so the bonus is lost and a1a7 is plain "best".
  s.before.output.lines[1].score.value = 151;
  EXPECT_EQ(describe(s.grade()), "best 0");
}

constexpr const char* kFork = "r3k3/8/8/3N4/8/8/8/7K w - - 0 1";
constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr const char* kBusy = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

TEST(PlayedMoveMisses, AMissedForkIsAMissWithItsLoss) {
  // Before 450 for White, after −200 for Black, so White keeps 200: a loss of 250 after missing
  // the fork.
  Scenario s = makeScenario(kFork, "h1g2", {LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450}},
                            LineSpec{{"a8a2"}, "cp", -200});
  EXPECT_EQ(describe(s.grade()), "miss 250");
  // Raising the minimum tactic gain past what the fork wins turns the miss back into an ordinary
  // blunder with the same loss.
  s.preferences.minimumTacticGainCp = 600;
  EXPECT_EQ(describe(s.grade()), "blunder 250") << "no tactic above the rook's value";
}

TEST(PlayedMoveMisses, AMissedMateIsAMissOnlyWhenTheVerifierRefutesTheMove) {
  // A missed mate in one grades "miss" with no cp loss, because the loss of a mate is not printed.
  Scenario missed = makeScenario(kBackRank, "g1g2", {LineSpec{{"a1a8"}, "mate", 1}}, LineSpec{{"g8f8"}, "cp", -400});
  EXPECT_EQ(describe(missed.grade()), "miss");
  // The claimed mate in four cannot be verified within the node budget.
  Scenario unverified = makeScenario(kBusy, "g2g3", {LineSpec{{"c4f7", "e8e7"}, "mate", 4}}, cp(-300));
  EXPECT_EQ(describe(unverified.grade()), "none");
}

TEST(PlayedMoveCancel, TheVerifierStopsTheGrading) {
  Scenario s = makeScenario(kFork, "h1g2", {LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450}},
                            LineSpec{{"a8a2"}, "cp", -200});
  // Full evidence is given so that grading reaches the verifier, as the fork case does in
  // AMissedForkIsAMissWithItsLoss.
  s.evidence.before.emplace(s.before.view());
  s.evidence.after.emplace(s.after.view());
  // A token that always reports cancellation makes gradePlayedMove throw Canceled instead of
  // returning a verdict.
  EXPECT_THROW(gradePlayedMove(s.move, s.evidence, s.preferences, CancelToken([] { return true; })), Canceled);
}

struct SacrificeCase {
  const char* name;
  const char* fen;
  std::vector<std::string> moves;
  LineSpec line;  // scored for Black, who moves after the sacrifice
  // The cp loss of the sacrificing move passed to isBrilliantSacrifice; 20 passes and 21 does not.
  std::int64_t loss;
  bool brilliant;
};

TEST(IsBrilliantSacrifice, Boundaries) {
  const std::vector<std::string> sac = {"f3e5", "d6e5"};
  const SacrificeCase cases[] = {
      {"Sacrifice", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 50, wdl(100, 700, 200)}, 0, true},
      {"ScoreMinus51", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 51, wdl(100, 700, 200)}, 0, false},
      {"ExpectedJustEnough", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0, wdl(200, 700, 100)}, 0, true},
      {"Expected0449", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0, wdl(200, 702, 98)}, 0, false},
      {"NoWdl", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0}, 0, false},
      {"Loss20", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0, wdl(100, 800, 100)}, 20, true},
      {"Loss21", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0, wdl(100, 800, 100)}, 21, false},
      {"MoverMates", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "mate", -7}, 0, true},
      {"MoverIsMated", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "mate", 7}, 0, false},
      {"InexactLine", kKnightSacrifice, sac, LineSpec{{"d6e5"}, "cp", 0, wdl(100, 800, 100), 20, 1, "lower"}, 0,
       false},
      {"OneMove", kKnightSacrifice, {"f3e5"}, LineSpec{{"d6e5"}, "cp", 0, wdl(100, 800, 100)}, 0, false},
      {"ReplyTakesSomethingElse", "4k3/8/3p4/2p5/8/5N2/8/4K3 w - - 0 1", {"f3e5", "d6d5"},
       LineSpec{{"d6d5"}, "cp", 0, wdl(100, 800, 100)}, 0, false},
      {"EvenTrade", kBishopTrade, {"b5c6", "b7c6"}, LineSpec{{"b7c6"}, "cp", 0, wdl(100, 800, 100)}, 0, false},
      {"IllegalReply", kKnightSacrifice, {"f3e5", "d6d4"}, LineSpec{{"d6e5"}, "cp", 0, wdl(100, 800, 100)}, 0,
       false},
  };
  // Boundaries, with Black's score: cp 50 passes and 51 fails. WDL 200/700/100 gives Black 0.55,
  // White 0.45, which passes; 200/702/98 gives White 0.449, which fails. Mate −7 means White mates
  // and passes. Lines without WDL, lower bounds, single moves, other captures, even trades and
  // illegal replies all fail.
  for (const SacrificeCase& c : cases) {
    const chess::Position before = chess::parseFen(c.fen);
    EXPECT_EQ(isBrilliantSacrifice(before, c.moves, makeLine(c.line, 1), chess::kBlack, chess::kWhite, c.loss),
              c.brilliant)
        << c.name;
  }
}

struct OnlyMoveCase {
  const char* name;
  std::vector<LineSpec> lines;
  bool only;
};

TEST(IsOnlyGoodMove, Boundaries) {
  // Builders for the first and second lines with a given score, WDL and depth; the second line
  // plays e2e4.
  const auto top = [](std::int32_t score, std::optional<Wdl> w, std::int32_t depth = 20) {
    return LineSpec{kRookBest, "cp", score, w, depth};
  };
  const auto second = [](std::int32_t score, std::optional<Wdl> w, std::int32_t depth = 20) {
    return LineSpec{{"e2e4", "e8d7"}, "cp", score, w, depth};
  };
  // Gap 150 passes and 149 fails. Expected scores 825 against 625 per mille (a gap of 0.200) pass,
  // and 825 against 635 (0.190) fail. Depths may differ by one, and a duplicate move keeps its
  // higher score.
  const OnlyMoveCase cases[] = {
      {"Gap150AndExpected020", {top(300, wdl(700, 250, 50)), second(150, wdl(500, 250, 250))}, true},
      {"Gap149", {top(300, wdl(700, 250, 50)), second(151, wdl(500, 250, 250))}, false},
      {"Expected019", {top(300, wdl(700, 250, 50)), second(150, wdl(500, 270, 230))}, false},
      {"NoWdl", {top(300, std::nullopt), second(100, std::nullopt)}, false},
      {"DepthsTwoApart", {top(300, wdl(700, 250, 50), 20), second(100, wdl(100, 250, 650), 18)}, false},
      {"DepthsOneApart", {top(300, wdl(700, 250, 50), 20), second(100, wdl(100, 250, 650), 19)}, true},
      {"OnlyOneLine", {top(300, wdl(700, 250, 50))}, false},
      {"MateAgainstNoMate", {LineSpec{kRookBest, "mate", 3}, second(900, wdl(900, 100, 0))}, true},
      {"TwoMates", {LineSpec{kRookBest, "mate", 3}, LineSpec{{"e2e4", "e8d7"}, "mate", 5}}, false},
      {"OnlyMoveAvoidsMate", {top(-200, wdl(0, 500, 500)), LineSpec{{"e2e4", "e8d7"}, "mate", -4}}, true},
      {"MatedEitherWay", {LineSpec{kRookBest, "mate", -6}, LineSpec{{"e2e4", "e8d7"}, "mate", -4}}, false},
      {"TopLineNotFirstByScore", {top(100, wdl(700, 250, 50)), second(300, wdl(100, 250, 650))}, false},
      {"DuplicateKeepsTheHigherScore",
       {top(300, wdl(700, 250, 50)), second(100, wdl(100, 250, 650)), second(200, wdl(100, 250, 650))},
       false},
      {"DuplicateLowerIsIgnored",
       {top(300, wdl(700, 250, 50)), second(100, wdl(100, 250, 650)), second(50, wdl(100, 250, 650))},
       true},
  };
  const chess::Position before = chess::parseFen(kRook);
  for (const OnlyMoveCase& c : cases) {
    const Search s = stockfishSearch(kRook, c.lines);
    EXPECT_EQ(isOnlyGoodMove(s.output, before, chess::kWhite), c.only) << c.name;
  }
  // A position with a single legal move has no only-good move to praise.
  const char* forced = "k7/8/8/8/8/8/1r6/K1q5 w - - 0 1";
  const Search one = stockfishSearch(forced, {LineSpec{{"a1a2"}, "cp", -900}, LineSpec{{"a1b2"}, "cp", -2000}});
  EXPECT_FALSE(isOnlyGoodMove(one.output, chess::parseFen(forced), chess::kWhite));
}

}  // namespace
}  // namespace tarn
