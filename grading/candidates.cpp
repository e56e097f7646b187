#include "grading/candidates.h"

#include <algorithm>
#include <limits>

#include "grading/analysis_checks.h"
#include "grading/played_move.h"
#include "grading/scores.h"
#include "tactics/replay_line.h"

namespace tarn {
namespace {

constexpr std::int64_t kMissMinLoss = 80;
constexpr std::int64_t kNodesPerRestrictedMove = 16;
constexpr std::int64_t kMinimumNodesFloor = 64;
constexpr std::int64_t kMinimumNodesCap = 512;

std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool startsWith(const AnalysisLine& line, const std::string& move) {
  return !move.empty() && !line.pv.empty() && line.pv.front() == move;
}

bool missFlag(CandidateContext& context, const AnalysisLine& candidate, std::int64_t loss, bool matingBefore) {
  if (loss < kMissMinLoss && !matingBefore) return false;
  if (!context.tacticSearched) {
    context.tactic = context.memo ? context.memo->verifiedTactic(*context.top, context.before, context.preferences,
                                                                 context.cancel)
                                  : findVerifiedTactic(*context.top, context.before, context.preferences, context.cancel);
    context.tacticSearched = true;
  }
  if (!context.tactic || candidate.pv.empty()) return false;
  const std::string& move = candidate.pv.front();
  const auto cached = context.missByMove.find(move);
  if (cached != context.missByMove.end()) return cached->second;
  const bool misses = context.memo ? context.memo->missesTactic(*context.tactic, context.before, move, context.cancel)
                                    : moveMissesTactic(*context.tactic, context.before, move, context.cancel);
  context.missByMove.emplace(move, misses);
  return misses;
}

std::optional<MoveVerdict> gradeBestCandidate(const CandidateContext& context, const AnalysisLine& candidate,
                                              bool isBook, std::int64_t loss) {
  const AnalysisLine& top = *context.top;
  if (top.score.kind != candidate.score.kind) return std::nullopt;
  const bool mates = top.score.isMate();
  if (mates && ((top.score.value > 0) != (candidate.score.value > 0))) return std::nullopt;
  if (isBook) return MoveVerdict{VerdictKind::kBook, std::nullopt};
  const std::optional<std::int32_t> kept = mates ? std::nullopt : std::optional(saturated(loss));
  if (isBrilliantSacrifice(context.before, candidate.pv, candidate, context.before.sideToMove, context.mover, loss)) {
    return MoveVerdict{VerdictKind::kBrilliant, kept};
  }
  const bool great = context.onlyGoodMove && startsWith(candidate, context.referenceMove);
  return MoveVerdict{great ? VerdictKind::kGreat : VerdictKind::kBest, kept};
}

}  // namespace

std::optional<MoveVerdict> gradeCandidateLine(CandidateContext& context, const AnalysisLine& candidate,
                                              std::int64_t loss, bool allowMiss) {
  if (context.top == nullptr || context.top->pv.empty() || candidate.pv.empty()) return std::nullopt;
  const AnalysisLine& top = *context.top;
  const bool isBest = candidate.pv.front() == top.pv.front();
  const bool isBook = std::find(context.bookMoves.begin(), context.bookMoves.end(), candidate.pv.front()) !=
                      context.bookMoves.end();

  const chess::Color sideToMove = context.before.sideToMove;
  const std::optional<std::int64_t> mateTop = moverMateValue(top, sideToMove, context.mover);
  const std::optional<std::int64_t> mateCandidate = moverMateValue(candidate, sideToMove, context.mover);
  const bool matingBefore = mateTop && *mateTop >= 1;
  const bool matedBefore = mateTop && *mateTop < 0;
  const bool matingAfter = mateCandidate && *mateCandidate >= 1;
  const bool matedAfter = mateCandidate && *mateCandidate < 0;

  if (isBest) return gradeBestCandidate(context, candidate, isBook, loss);

  // Both lines settle the game for the same side: the drop in expected
  // score grades the move, not the centipawns out there.
  const std::int64_t topCp = moverScoreCp(top, sideToMove, context.mover);
  const std::int64_t candidateCp = moverScoreCp(candidate, sideToMove, context.mover);
  // (A candidate escaping the top line's mate contradicts it, as below.)
  if (decidedOnOneSide(topCp, candidateCp) && !matedBefore && !(matingBefore && matingAfter)) {
    if (isBook) return MoveVerdict{VerdictKind::kBook, std::nullopt};
    const std::int64_t drop =
        std::max<std::int64_t>(context.expectedScoreLoss ? loss : expectedScoreDropPerMille(topCp, candidateCp), 0);
    if (drop >= kMissMinLoss && allowMiss && missFlag(context, candidate, drop, false)) {
      return MoveVerdict{VerdictKind::kMiss, saturated(drop)};
    }
    return verdictFromLoss(saturated(drop), context.preferences);
  }

  const auto miss = [&] { return allowMiss && missFlag(context, candidate, loss, matingBefore); };
  if (matedAfter) {
    return MoveVerdict{matedBefore ? VerdictKind::kMateLossPersists : VerdictKind::kBlunder, std::nullopt};
  }
  if (matingBefore && !matingAfter) {
    return miss() ? std::optional(MoveVerdict{VerdictKind::kMiss, std::nullopt}) : std::nullopt;
  }
  if (!mateTop && mateCandidate) return std::nullopt;
  if (matedBefore) return std::nullopt;
  if (!mateTop && !mateCandidate) {
    if (isBook) return MoveVerdict{VerdictKind::kBook, std::nullopt};
    if (loss >= kMissMinLoss && miss()) return MoveVerdict{VerdictKind::kMiss, saturated(loss)};
    return verdictFromLoss(saturated(loss), context.preferences);
  }
  return MoveVerdict{VerdictKind::kGood, std::nullopt};
}

std::int64_t candidateLoss(const AnalysisLine& top, const AnalysisLine& candidate, const AnalysisOutput& output,
                           chess::Color mover) {
  if (!top.pv.empty() && !candidate.pv.empty() && top.pv.front() == candidate.pv.front()) return 0;
  const chess::Color sideToMove = fenSideToMove(output.fen).value_or(mover);
  if (gradingScale(output) == GradingScale::kExpectedScore) {
    const std::optional<std::int32_t> expectedTop = expectedScoreUnits(top, sideToMove, mover);
    const std::optional<std::int32_t> expectedCandidate = expectedScoreUnits(candidate, sideToMove, mover);
    if (!expectedTop || !expectedCandidate) return 0;
    return std::max<std::int64_t>(0, roundedPerMille(static_cast<std::int64_t>(*expectedTop) - *expectedCandidate));
  }
  return std::max<std::int64_t>(0, moverScoreCp(top, sideToMove, mover) - moverScoreCp(candidate, sideToMove, mover));
}

bool candidateSkipped(const AnalysisLine& top, const AnalysisLine& candidate, const chess::Position& before,
                      bool repetitionHistoryExact) {
  if (!candidate.score.isExact() || candidate.depth <= 0 || candidate.depth != top.depth) return true;
  if (!repetitionHistoryExact && pvRepeatsPosition(before, candidate.pv)) return true;
  return !lineReplays(replayLine(before, candidate.pv, before.sideToMove), candidate.pv.size());
}

std::int64_t minimumCandidateNodes(std::int32_t nodeLimit, std::size_t restrictedMoves) {
  if (nodeLimit < 1) return 1;
  const auto moves = static_cast<std::int64_t>(std::max<std::size_t>(restrictedMoves, 1));
  return std::min(std::max(nodeLimit / (moves * kNodesPerRestrictedMove), kMinimumNodesFloor), kMinimumNodesCap);
}

bool candidateTrusted(const AnalysisLine& candidate, const std::string& provider, std::int32_t nodeLimit,
                      std::size_t restrictedMoves) {
  if (providerTraits(provider).grading != GradingScale::kExpectedScore) return true;
  return candidate.hasWdl() && candidate.nodes.value_or(0) >= minimumCandidateNodes(nodeLimit, restrictedMoves);
}

std::optional<MoveVerdict> gradeHintCandidate(CandidateContext& context, const AnalysisLine& candidate,
                                              const AnalysisOutput& output, const HintGradingOptions& options) {
  const MoveVerdict inconclusive{VerdictKind::kAnalysisInconclusive, std::nullopt};
  if (context.top == nullptr) return inconclusive;
  if (candidateSkipped(*context.top, candidate, context.before, options.repetitionHistoryExact)) return std::nullopt;
  if (!candidateTrusted(candidate, output.engine.id, output.nodeLimit, options.restrictedMoves)) return inconclusive;
  const std::int64_t loss = candidateLoss(*context.top, candidate, output, context.mover);
  context.expectedScoreLoss = gradingScale(output) == GradingScale::kExpectedScore;
  return gradeCandidateLine(context, candidate, loss, options.allowMiss).value_or(inconclusive);
}

}  // namespace tarn
