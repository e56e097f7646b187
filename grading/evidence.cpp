/*
 * Decides how far the restricted search behind a pre-move hint can be trusted, as one
 * GradeEvidence value. gradeEvidence runs its tests in a fixed order and returns at the first that
 * fails: known rules, both searches present, provenance of the restricted search against the
 * baseline, search quality, a contradiction inside the restricted output, repetition history, then
 * the hint's own inconclusive flag. The quality and contradiction tests branch on the grading
 * scale. Centipawn output is judged by depths and scores, lc0's expected-score output by node
 * counts and win/draw/loss. When every test passes, the request's limits and the training flags
 * choose among four accepted kinds.
 */
#include "grading/evidence.h"

#include <algorithm>

#include "grading/analysis_checks.h"
#include "grading/candidates.h"
#include "grading/scores.h"

namespace tarn {
namespace {

// Indexed by the GradeEvidence value, so the entries must stay in the enum's order: 11 names for
// 11 enumerators.
constexpr std::string_view kEvidenceNames[] = {
    "withheld-rule-state",
    "unavailable-restricted-search",
    "withheld-provenance",
    "withheld-search-quality",
    "withheld-objective-contradiction",
    "withheld-repetition-history",
    "withheld-inconclusive",
    "accepted-training-fast-estimate",
    "accepted-fast-estimate",
    "accepted-training-approximation",
    "accepted",
};

constexpr std::size_t kMaxRestrictedMoves = 32;
constexpr std::int64_t kMinimumLc0Nodes = 64;
// A node-limited restricted lc0 search needs this many nodes per restricted move, so 4 moves need
// a limit of at least 256.
constexpr std::int64_t kNodesPerRestrictedMove = 64;
constexpr std::uint32_t kFastEstimateDepth = 10;
// lc0 lines with as many nodes as the top line may score at most this many centipawns above it.
constexpr std::int64_t kEqualNodesScoreTolerance = 20;
constexpr std::int32_t kEqualNodesExpectedToleranceUnits = 40;  // 0.02
constexpr std::int32_t kMatingMinExpectedUnits = 960;           // 0.48
constexpr std::int32_t kMatedMaxExpectedUnits = 1040;           // 0.52

// The searchmoves list sets the count; with none listed, the output's line count is used instead.
std::size_t restrictedMoveCount(const GradedAnalysis& restricted) {
  const std::size_t listed = restricted.request.searchmoves.size();
  return listed > 0 ? listed : restricted.output.lines.size();
}

// The restricted search asked for 1 to 32 moves, one line per move, and
// answered exactly that question.
bool restrictedConsistent(const GradedAnalysis& restricted) {
  const AnalysisRequest& request = restricted.request;
  const AnalysisOutput& output = restricted.output;
  const std::size_t count = request.searchmoves.size();
  // MultiPV must equal the number of searchmoves, so 3 searchmoves need MultiPV 3 and each move
  // gets its own line.
  if (count < 1 || count > kMaxRestrictedMoves || request.multiPv != static_cast<std::int32_t>(count)) return false;
  if (output.fen != request.fen || output.searchmoves != request.searchmoves || output.lines.empty()) return false;
  // Every line must begin with one of the requested moves; a line with an empty variation fails.
  return std::all_of(output.lines.begin(), output.lines.end(), [&](const AnalysisLine& line) {
    return !line.pv.empty() &&
           std::find(request.searchmoves.begin(), request.searchmoves.end(), line.pv.front()) != request.searchmoves.end();
  });
}

// The settings of both searches agree, apart from the line count that the
// restriction sets; lc0 may give the restricted search more nodes.
bool sameRestrictedSettings(const AnalysisRequest& base, const AnalysisRequest& restricted) {
  // Engine, hash, timeout and threads must match exactly; MultiPV is not compared.
  if (base.engine != restricted.engine || base.hashMb != restricted.hashMb ||
      base.timeoutMs != restricted.timeoutMs || base.threads != restricted.threads) {
    return false;
  }
  const bool baseLimited = base.nodes > 0;
  const bool restrictedLimited = restricted.nodes > 0;
  if (baseLimited != restrictedLimited) return false;
  // With node limits, lc0 accepts a restricted budget at least as large as the baseline's, such as
  // 800 against 400; other engines need equal budgets.
  if (baseLimited) return base.engine == EngineId::kLc0 ? restricted.nodes >= base.nodes : base.nodes == restricted.nodes;
  return base.depth == restricted.depth && base.moveTimeMs == restricted.moveTimeMs;
}

const AnalysisLine* lineStartingWith(const AnalysisOutput& output, const std::string& move) {
  for (const AnalysisLine& line : output.lines) {
    if (!line.pv.empty() && line.pv.front() == move) return &line;
  }
  return nullptr;
}

// Needs a non-null line, win/draw/loss and at least one node.
bool hasWdlAndNodes(const AnalysisLine* line) { return line != nullptr && line->hasWdl() && line->nodes.value_or(0) >= 1; }

bool stockfishQuality(const GradedAnalysis& baseline, const GradedAnalysis& restricted, const AnalysisLine& baseTop,
                      const AnalysisLine& restrictedTop) {
  // A node-limited search fails quality on the centipawn scale outright.
  if (restricted.request.nodes > 0) return false;
  const std::int32_t depth = requiredDepth(restricted.request);
  return baseTop.depth >= depth && restrictedTop.depth >= depth && baseline.output.depth >= depth &&
         restricted.output.depth >= depth;
}

bool lc0Quality(const GradedAnalysis& baseline, const GradedAnalysis& restricted, const AnalysisLine& baseTop,
                const AnalysisLine& restrictedTop) {
  const AnalysisOutput& base = baseline.output;
  const AnalysisOutput& narrow = restricted.output;
  if (!base.wdlCalibrated || !narrow.wdlCalibrated || !narrow.perPvCounters) return false;
  if (baseTop.pv.empty()) return false;
  // The restricted search must also hold a line for the baseline's best move.
  const AnalysisLine* matching = lineStartingWith(narrow, baseTop.pv.front());
  if (!hasWdlAndNodes(&baseTop) || !hasWdlAndNodes(&restrictedTop) || !hasWdlAndNodes(matching)) return false;
  const std::int64_t limit = restricted.request.nodes;
  // Without a node limit, a move-time request passes; otherwise all three lines and the restricted
  // output must reach the requested depth.
  if (limit < 1) {
    if (restricted.request.moveTimeMs > 0) return true;
    const auto depth = static_cast<std::int64_t>(restricted.request.depth);
    return baseTop.depth >= depth && restrictedTop.depth >= depth && matching->depth >= depth &&
           narrow.depth >= depth;
  }
  const auto k = static_cast<std::int64_t>(std::max<std::size_t>(restrictedMoveCount(restricted), 1));
  const std::int64_t minimum = minimumCandidateNodes(static_cast<std::int32_t>(limit), static_cast<std::size_t>(k));
  // The baseline needs 64 nodes in total and on its top line. The restricted top and matching
  // lines need the per-candidate minimum, and the restricted total needs k times it. The limit
  // needs 64 per move.
  return base.nodes >= kMinimumLc0Nodes && baseTop.nodes.value_or(0) >= kMinimumLc0Nodes &&
         restrictedTop.nodes.value_or(0) >= minimum && matching->nodes.value_or(0) >= minimum &&
         narrow.nodes >= minimum * k && limit >= kNodesPerRestrictedMove * k;
}

// An lc0 line whose score and win/draw/loss can be believed together: exact,
// with win/draw/loss, "cp" or a non-zero mate whose side the expected score
// agrees with.
bool lc0LineCoherent(const AnalysisLine& line) {
  if (!line.score.isExact() || !line.wdl) return false;
  // Centipawn scores pass as they are; only mate scores are checked against the expected score.
  if (line.score.isCp()) return true;
  if (!line.score.isMate() || line.score.value == 0) return false;
  const std::int32_t expected = *expectedScoreUnits(line, chess::kWhite, chess::kWhite);
  // A positive mate with an expected score of 950 units fails, and so does a negative mate with
  // 1100.
  return line.score.value > 0 ? expected >= kMatingMinExpectedUnits : expected <= kMatedMaxExpectedUnits;
}

bool lc0Contradicts(const AnalysisOutput& output, const AnalysisLine& top) {
  // An incoherent or unsearched top line counts as a contradiction.
  if (!lc0LineCoherent(top) || top.nodes.value_or(0) < 1) return true;
  const std::int64_t topNodes = *top.nodes;
  const std::int32_t topExpected = *expectedScoreUnits(top, chess::kWhite, chess::kWhite);
  for (const AnalysisLine& line : output.lines) {
    if (&line == &top || line.nodes.value_or(0) < 1) continue;
    if (!lc0LineCoherent(line)) return true;
    const std::int64_t nodes = *line.nodes;
    // A line with more nodes than the top contradicts it; one with fewer is ignored.
    if (nodes < topNodes) continue;
    if (nodes > topNodes) return true;
    // When node counts tie, a top line at 30 cp is contradicted by another line at 55 cp but not
    // by one at 50.
    if (line.score.isCp() && top.score.isCp() &&
        static_cast<std::int64_t>(line.score.value) > static_cast<std::int64_t>(top.score.value) + kEqualNodesScoreTolerance) {
      return true;
    }
    if (*expectedScoreUnits(line, chess::kWhite, chess::kWhite) > topExpected + kEqualNodesExpectedToleranceUnits) {
      return true;
    }
  }
  return false;
}

bool stockfishContradicts(const AnalysisOutput& output, const AnalysisLine& top) {
  // Any inexact score, or any line scoring above the top, contradicts. The top line compares equal
  // with itself and passes.
  if (!top.score.isExact()) return true;
  const std::int64_t topScore = moverScoreCp(top, chess::kWhite, chess::kWhite);
  return std::any_of(output.lines.begin(), output.lines.end(), [&](const AnalysisLine& line) {
    return !line.score.isExact() || moverScoreCp(line, chess::kWhite, chess::kWhite) > topScore;
  });
}

}  // namespace

std::string_view gradeEvidenceName(GradeEvidence evidence) {
  return kEvidenceNames[static_cast<std::size_t>(evidence)];
}

bool restrictedProvenanceHolds(const GradedAnalysis& baseline, const GradedAnalysis& restricted) {
  const AnalysisOutput& base = baseline.output;
  const AnalysisOutput& narrow = restricted.output;
  // An empty position never matches. The position, its history root and its moves must agree
  // between the two searches.
  if (base.fen.empty() || base.fen != narrow.fen || base.historyRootFen != narrow.historyRootFen ||
      base.historyMoves != narrow.historyMoves) {
    return false;
  }
  return sameEngineIdentity(base, narrow) && sameRestrictedSettings(baseline.request, restricted.request) &&
         restrictedConsistent(restricted);
}

bool restrictedSearchQualityHolds(const GradedAnalysis& baseline, const GradedAnalysis& restricted) {
  const AnalysisLine* baseTop = topLine(baseline.output);
  const AnalysisLine* restrictedTop = topLine(restricted.output);
  if (baseTop == nullptr || restrictedTop == nullptr) return false;
  const GradingScale scale = gradingScale(restricted.output);
  if (scale == GradingScale::kCentipawns) return stockfishQuality(baseline, restricted, *baseTop, *restrictedTop);
  if (scale == GradingScale::kExpectedScore) return lc0Quality(baseline, restricted, *baseTop, *restrictedTop);
  return false;
}

bool restrictedSearchContradicts(const AnalysisOutput& restricted) {
  const AnalysisLine* top = topLine(restricted);
  // A missing top line or an unknown scale counts as a contradiction, so the hint is withheld.
  if (top == nullptr) return true;
  const GradingScale scale = gradingScale(restricted);
  if (scale == GradingScale::kCentipawns) return stockfishContradicts(restricted, *top);
  if (scale == GradingScale::kExpectedScore) return lc0Contradicts(restricted, *top);
  return true;
}

GradeEvidence gradeEvidence(const EvidenceInput& input) {
  // Inexact rules are tolerated only for a training position.
  if (!input.exact && !input.trainingPosition) return GradeEvidence::kWithheldRuleState;
  if (!input.restricted || !input.baseline) return GradeEvidence::kUnavailableRestrictedSearch;
  const GradedAnalysis& baseline = *input.baseline;
  const GradedAnalysis& restricted = *input.restricted;
  // Provenance is checked first, so quality and contradiction only see a restricted search that
  // belongs to this hint and baseline.
  if (!input.restrictedBelongsToHint || !restrictedProvenanceHolds(baseline, restricted)) {
    return GradeEvidence::kWithheldProvenance;
  }
  if (!restrictedSearchQualityHolds(baseline, restricted)) return GradeEvidence::kWithheldSearchQuality;
  if (restrictedSearchContradicts(restricted.output)) return GradeEvidence::kWithheldObjectiveContradiction;
  // Unknown repetition history withholds the grade only when the hint's variation repeats a
  // position.
  if (!input.repetitionHistoryExact && pvRepeatsPosition(input.position, input.hintVariation)) {
    return GradeEvidence::kWithheldRepetitionHistory;
  }
  if (input.hintInconclusive) return GradeEvidence::kWithheldInconclusive;
  // A training position with exact rules and exact history is graded as a plain position.
  const bool training = input.trainingPosition && (!input.exact || !input.repetitionHistoryExact);
  // Any request without a node limit and with depth below 10 is a fast estimate, depth 0 included.
  const bool fastEstimate = restricted.request.nodes <= 0 && restricted.request.depth < kFastEstimateDepth;
  if (fastEstimate) {
    return training ? GradeEvidence::kAcceptedTrainingFastEstimate : GradeEvidence::kAcceptedFastEstimate;
  }
  return training ? GradeEvidence::kAcceptedTrainingApproximation : GradeEvidence::kAccepted;
}

}  // namespace tarn
