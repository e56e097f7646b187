/*
 * Tests gradeEvidence, which sorts the evidence behind a hint's grade into one of eleven
 * GradeEvidence values, named by gradeEvidenceName. Each case builds a passing scenario from a
 * baseline and a restricted search of one small rook ending, from the Stockfish or the Lc0
 * fixture. It then applies one change and expects the verdict that change should cause. Some cases
 * change two things, such as training with inexact rules or a shallow training search, to show
 * which combined verdict wins. The last test ties each enum value, in order, to its name.
 */
#include <gtest/gtest.h>

#include <functional>

#include "chess/fen.h"
#include "grading/evidence.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::lc0Search;
using testing_grading::LineSpec;
using testing_grading::Search;
using testing_grading::stockfishSearch;
using testing_grading::wdl;

// White king e1, rook a1 and pawn e2 against the black king on e8, with white's queenside castling
// right set.
constexpr const char* kRook = "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1";
const std::vector<std::string> kBest = {"a1a7", "e8f8", "a7a8"};
const std::vector<std::string> kHint = {"e2e4", "e8d7"};
const std::vector<std::string> kOther = {"e1d1", "e8d8"};

// A hint graded from a restricted search that passes every test.
struct EvidenceScenario {
  Search baseline;
  Search restricted;
  bool hasRestricted = true;
  bool exact = true;
  bool training = false;
  bool repetitionHistoryExact = true;
  bool belongs = true;
  bool inconclusive = false;
  std::vector<std::string> hintVariation = kHint;

  // The position is parsed afresh on each call; the baseline is always given, the restricted
  // search only when hasRestricted is set.
  std::string evaluate() const {
    EvidenceInput input;
    input.position = chess::parseFen(kRook);
    input.exact = exact;
    input.trainingPosition = training;
    input.repetitionHistoryExact = repetitionHistoryExact;
    input.baseline.emplace(baseline.view());
    if (hasRestricted) input.restricted.emplace(restricted.view());
    input.restrictedBelongsToHint = belongs;
    input.hintVariation = hintVariation;
    input.hintInconclusive = inconclusive;
    // Comparing names rather than enum values makes a failure print readable text.
    return std::string(gradeEvidenceName(gradeEvidence(input)));
  }
};

// Sets the same moves on both request and output, with multiPv equal to their count, so the search
// asks for one line per allowed move; an empty list gives multiPv 0, which NotRestricted expects
// to be refused.
void restrictTo(Search& s, std::vector<std::string> moves) {
  s.request.searchmoves = moves;
  s.request.multiPv = static_cast<std::int32_t>(moves.size());
  s.request.purpose = "scene-validation";
  s.output.searchmoves = std::move(moves);
}

// The hint scores 100 in both searches and tops the restricted search, which is limited to the
// hint move and e1d1.
EvidenceScenario stockfishScenario() {
  EvidenceScenario s;
  s.baseline = stockfishSearch(kRook, {LineSpec{kBest, "cp", 300}, LineSpec{kHint, "cp", 100}});
  s.restricted = stockfishSearch(kRook, {LineSpec{kHint, "cp", 100}, LineSpec{kOther, "cp", 50}});
  restrictTo(s.restricted, {"e2e4", "e1d1"});
  return s;
}

// Both searches carry the same two lines with WDL, but the restricted one is limited to a1a7 and
// e2e4, so it covers the baseline's best move as well as the hint.
EvidenceScenario lc0Scenario() {
  EvidenceScenario s;
  s.baseline = lc0Search(kRook, {LineSpec{kBest, "cp", 300, wdl(700, 250, 50), 8, 500},
                                 LineSpec{kHint, "cp", 100, wdl(300, 500, 200), 8, 300}});
  s.restricted = lc0Search(kRook, {LineSpec{kBest, "cp", 300, wdl(700, 250, 50), 8, 500},
                                   LineSpec{kHint, "cp", 100, wdl(300, 500, 200), 8, 300}});
  restrictTo(s.restricted, {"a1a7", "e2e4"});
  // Per-line counters are turned on here because NoPerMoveCounters shows that their absence fails
  // search quality.
  s.restricted.output.perPvCounters = true;
  return s;
}

// One case: a factory for a passing scenario, a change to break it, and the expected name.
struct EvidenceCase {
  const char* name;
  std::function<EvidenceScenario()> make;
  std::function<void(EvidenceScenario&)> change;
  const char* evidence;
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const EvidenceCase& c, std::ostream* os) { *os << c.name; }

class GradeEvidenceValues : public testing::TestWithParam<EvidenceCase> {};

// A fresh scenario comes from the factory each run, so one case's change never reaches another.
TEST_P(GradeEvidenceValues, FirstFailingTestDecides) {
  EvidenceScenario s = GetParam().make();
  GetParam().change(s);
  EXPECT_EQ(s.evaluate(), GetParam().evidence);
}

const auto kUnchanged = [](EvidenceScenario&) {};

INSTANTIATE_TEST_SUITE_P(
    Stockfish, GradeEvidenceValues,
    testing::Values(
        EvidenceCase{"Accepted", stockfishScenario, kUnchanged, "accepted"},
        EvidenceCase{"RuleStateUnknown", stockfishScenario, [](EvidenceScenario& s) { s.exact = false; },
                     "withheld-rule-state"},
        EvidenceCase{"NoRestrictedSearch", stockfishScenario, [](EvidenceScenario& s) { s.hasRestricted = false; },
                     "unavailable-restricted-search"},
        EvidenceCase{"SearchOfAnotherHint", stockfishScenario, [](EvidenceScenario& s) { s.belongs = false; },
                     "withheld-provenance"},
        EvidenceCase{"AnotherEngineBuild", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.engineName = "Stockfish 17"; },
                     "withheld-provenance"},
        EvidenceCase{"AnotherHashSize", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.request.hashMb = 16; }, "withheld-provenance"},
        EvidenceCase{"AnotherDepth", stockfishScenario, [](EvidenceScenario& s) { s.restricted.request.depth = 18; },
                     "withheld-provenance"},
        EvidenceCase{"AnotherPosition", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // Drops the castling right, which makes the position differ; the request
                       // FEN follows the output so that the two stay consistent with each other.
                       s.restricted.output.fen = "4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1";
                       s.restricted.request.fen = s.restricted.output.fen;
                     },
                     "withheld-provenance"},
        EvidenceCase{"LineCountUnlikeItsMoves", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.request.multiPv = 3; }, "withheld-provenance"},
        EvidenceCase{"AnswerForOtherMoves", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.searchmoves = {"e2e4", "e2e3"}; },
                     "withheld-provenance"},
        EvidenceCase{"LineOutsideTheRestriction", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[1].pv = {"e2e3"}; }, "withheld-provenance"},
        EvidenceCase{"NotRestricted", stockfishScenario,
                     [](EvidenceScenario& s) { restrictTo(s.restricted, {}); }, "withheld-provenance"},
        EvidenceCase{"RestrictedTopShortOfTheDepth", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[0].depth = 19; }, "withheld-search-quality"},
        EvidenceCase{"BaselineShortOfTheDepth", stockfishScenario,
                     [](EvidenceScenario& s) { s.baseline.output.depth = 19; }, "withheld-search-quality"},
        EvidenceCase{"MoveTimeCapsTheDepth", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // With a move time set, lines ending at depth 10 of an asked 30 are
                       // accepted, while RestrictedTopShortOfTheDepth and BaselineShortOfTheDepth
                       // refuse depth 19 when no move time is set.
                       for (Search* search : {&s.baseline, &s.restricted}) {
                         search->request.moveTimeMs = 200;
                         search->request.depth = 30;
                         for (AnalysisLine& line : search->output.lines) line.depth = 10;
                         search->output.depth = 10;
                       }
                     },
                     "accepted"},
        EvidenceCase{"RestrictedLineAboveItsTop", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[1].score.value = 101; },
                     "withheld-objective-contradiction"},
        EvidenceCase{"RestrictedLineIsABound", stockfishScenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[1].score.bound = ScoreBound::kLower; },
                     "withheld-objective-contradiction"},
        EvidenceCase{"RestrictedLineMatesAboveACentipawnTop", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // A mate in 9 outranks the 100 cp top line, so a lower line beats the top
                       // and is refused.
                       s.restricted.output.lines[1].score.kind = ScoreKind::kMate;
                       s.restricted.output.lines[1].score.value = 9;
                     },
                     "withheld-objective-contradiction"},
        EvidenceCase{"HintLineRepeatsWithoutExactHistory", stockfishScenario,
                     [](EvidenceScenario& s) {
                       s.repetitionHistoryExact = false;
                       // King shuffles that return to the same position; with exact history this
                       // line is accepted, without it the repetition verdict is given.
                       s.hintVariation = {"e1d1", "e8d8", "d1e1", "d8e8", "e1d1"};
                     },
                     "withheld-repetition-history"},
        EvidenceCase{"HintLineRepeatsWithExactHistory", stockfishScenario,
                     [](EvidenceScenario& s) { s.hintVariation = {"e1d1", "e8d8", "d1e1", "d8e8", "e1d1"}; },
                     "accepted"},
        EvidenceCase{"HintInconclusive", stockfishScenario, [](EvidenceScenario& s) { s.inconclusive = true; },
                     "withheld-inconclusive"},
        EvidenceCase{"TrainingWithoutExactRules", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // Training turns a missing rule state, or, in the next case, a missing
                       // repetition history, into the training approximation instead of a refusal.
                       s.exact = false;
                       s.training = true;
                     },
                     "accepted-training-approximation"},
        EvidenceCase{"TrainingWithoutExactHistory", stockfishScenario,
                     [](EvidenceScenario& s) {
                       s.training = true;
                       s.repetitionHistoryExact = false;
                     },
                     "accepted-training-approximation"},
        EvidenceCase{"TrainingFullyKnownIsPlainAccepted", stockfishScenario,
                     [](EvidenceScenario& s) { s.training = true; }, "accepted"},
        EvidenceCase{"ShallowSearchIsAFastEstimate", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // Depth 9 asked in both searches makes a Stockfish grade a fast estimate.
                       s.baseline.request.depth = 9;
                       s.restricted.request.depth = 9;
                     },
                     "accepted-fast-estimate"},
        EvidenceCase{"ShallowTrainingSearch", stockfishScenario,
                     [](EvidenceScenario& s) {
                       // Shallow depth plus training with inexact rules gives the combined
                       // training fast estimate rather than either verdict alone.
                       s.baseline.request.depth = 9;
                       s.restricted.request.depth = 9;
                       s.exact = false;
                       s.training = true;
                     },
                     "accepted-training-fast-estimate"}));

INSTANTIATE_TEST_SUITE_P(
    Lc0, GradeEvidenceValues,
    testing::Values(
        EvidenceCase{"Accepted", lc0Scenario, kUnchanged, "accepted"},
        EvidenceCase{"NodeLimitedShallowSearchIsNoFastEstimate", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // For the node-limited Lc0 search an asked depth of 5 does not make a fast
                       // estimate, unlike the Stockfish depth 9 case.
                       s.baseline.request.depth = 5;
                       s.restricted.request.depth = 5;
                     },
                     "accepted"},
        EvidenceCase{"AnotherNetwork", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.engine.arguments = {"--weights=network.pb.gz"}; },
                     "withheld-provenance"},
        EvidenceCase{"MoreNodesForTheRestrictedSearch", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.request.nodes = 1600; }, "accepted"},
        EvidenceCase{"FewerNodesForTheRestrictedSearch", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.request.nodes = 400; }, "withheld-provenance"},
        EvidenceCase{"NoPerMoveCounters", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.perPvCounters = false; },
                     "withheld-search-quality"},
        EvidenceCase{"Uncalibrated", lc0Scenario,
                     [](EvidenceScenario& s) { s.baseline.output.wdlCalibrated = false; }, "withheld-search-quality"},
        EvidenceCase{"BaselineMoveMissingFromTheRestriction", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // The restriction becomes e1d1 and e2e4 with e1d1 on top, so the baseline's
                       // best move a1a7 is no longer searched.
                       s.restricted.output.lines[0].pv = {"e1d1"};
                       s.restricted.output.bestMove = "e1d1";
                       restrictTo(s.restricted, {"e1d1", "e2e4"});
                     },
                     "withheld-search-quality"},
        EvidenceCase{"RestrictedLineBelowItsShare", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[1].nodes = 63; }, "accepted"},
        EvidenceCase{"MatchingLineBelowItsShare", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[0].nodes = 63; },
                     "withheld-search-quality"},
        EvidenceCase{"RestrictedOutputBelowItsShare", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.nodes = 127; }, "withheld-search-quality"},
        EvidenceCase{"LimitBelow64PerMove", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // A limit of 100 is below the 128 that two restricted moves need at 64
                       // each.
                       s.baseline.request.nodes = 100;
                       s.restricted.request.nodes = 100;
                       s.restricted.output.nodeLimit = 100;
                     },
                     "withheld-search-quality"},
        EvidenceCase{"UnlimitedNeedsTheDepth", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // With no node limit, an asked depth of 9 is refused; the next case adds a
                       // move time and gets a fast estimate instead.
                       for (Search* search : {&s.baseline, &s.restricted}) {
                         search->request.nodes = 0;
                         search->output.nodeLimit = 0;
                         search->request.depth = 9;
                       }
                     },
                     "withheld-search-quality"},
        EvidenceCase{"UnlimitedWithMoveTime", lc0Scenario,
                     [](EvidenceScenario& s) {
                       for (Search* search : {&s.baseline, &s.restricted}) {
                         search->request.nodes = 0;
                         search->output.nodeLimit = 0;
                         search->request.depth = 9;
                         search->request.moveTimeMs = 300;
                       }
                     },
                     "accepted-fast-estimate"},
        EvidenceCase{"OtherLineWithMoreNodes", lc0Scenario,
                     [](EvidenceScenario& s) { s.restricted.output.lines[1].nodes = 501; },
                     "withheld-objective-contradiction"},
        EvidenceCase{"EqualNodes20Above", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // With equal nodes, a lower line may score up to 20 cp over the top's 300:
                       // 320 passes, 321 fails.
                       s.restricted.output.lines[1].nodes = 500;
                       s.restricted.output.lines[1].score.value = 320;
                     },
                     "accepted"},
        EvidenceCase{"EqualNodes21Above", lc0Scenario,
                     [](EvidenceScenario& s) {
                       s.restricted.output.lines[1].nodes = 500;
                       s.restricted.output.lines[1].score.value = 321;
                     },
                     "withheld-objective-contradiction"},
        EvidenceCase{"EqualNodesExpectedScoreAbove", lc0Scenario,
                     [](EvidenceScenario& s) {
                       s.restricted.output.lines[1].nodes = 500;
                       // Taking expected score as wins plus half the draws, the top has 700 + 125
                       // = 825; 720/250/30 gives 845, which is accepted, and 721/250/29 gives 846,
                       // which is refused.
                       s.restricted.output.lines[1].wdl = wdl(721, 250, 29);
                     },
                     "withheld-objective-contradiction"},
        EvidenceCase{"EqualNodesExpectedScoreWithinTolerance", lc0Scenario,
                     [](EvidenceScenario& s) {
                       s.restricted.output.lines[1].nodes = 500;
                       s.restricted.output.lines[1].wdl = wdl(720, 250, 30);
                     },
                     "accepted"},
        EvidenceCase{"MateDisagreesWithTheExpectedScore", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // Expected scores as above are 400 + 75 = 475 here, which is refused, and
                       // 400 + 80 = 480 in the next case, which is accepted, both against a mate
                       // in 3 for the mover.
                       s.restricted.output.lines[0].score.kind = ScoreKind::kMate;
                       s.restricted.output.lines[0].score.value = 3;
                       s.restricted.output.lines[0].wdl = wdl(400, 150, 450);
                     },
                     "withheld-objective-contradiction"},
        EvidenceCase{"MateAgreesWithTheExpectedScore", lc0Scenario,
                     [](EvidenceScenario& s) {
                       s.restricted.output.lines[0].score.kind = ScoreKind::kMate;
                       s.restricted.output.lines[0].score.value = 3;
                       s.restricted.output.lines[0].wdl = wdl(400, 160, 440);
                     },
                     "accepted"},
        EvidenceCase{"MateZeroIsNoScore", lc0Scenario,
                     [](EvidenceScenario& s) {
                       // Mate 0 on a lower line is refused.
                       s.restricted.output.lines[1].score.kind = ScoreKind::kMate;
                       s.restricted.output.lines[1].score.value = 0;
                     },
                     "withheld-objective-contradiction"}));

// The enum is cast from 0 to 10, so adding or reordering a value must keep this list in step.
TEST(GradeEvidenceNames, ElevenValuesInOrder) {
  const char* names[] = {"withheld-rule-state",
                         "unavailable-restricted-search",
                         "withheld-provenance",
                         "withheld-search-quality",
                         "withheld-objective-contradiction",
                         "withheld-repetition-history",
                         "withheld-inconclusive",
                         "accepted-training-fast-estimate",
                         "accepted-fast-estimate",
                         "accepted-training-approximation",
                         "accepted"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(gradeEvidenceName(static_cast<GradeEvidence>(i)), names[i]);
  }
}

}  // namespace
}  // namespace tarn
