/*
 * Turns a played move and the analyses of the positions before and after it into a MoveVerdict, or
 * into no verdict when the evidence falls short. gradePlayedMove first checks that the move
 * reproduces the position after. It then settles book moves, supplied earlier verdicts, checkmates
 * and stalemates, and only after that demands two comparable analyses with usable top lines.
 * PlayedMoveGrader compares the mover's scores before and after, preferring the drop in expected
 * score when both analyses use that scale, and adds bonus kinds and missed tactics. The grader
 * holds references to all its inputs, so they must outlive it.
 */
#include "grading/played_move.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/analysis_checks.h"
#include "grading/scores.h"
#include "openings/guide.h"
#include "tactics/replay_line.h"

namespace tarn {
namespace {

constexpr std::int64_t kMinimumLc0Nodes = 64;
// A loss below -25 means the played move looks more than 25 better than the engine's best, and it
// yields no verdict; a loss from -25 to 0 counts as zero.
constexpr std::int64_t kBetterThanBestTolerance = -25;
constexpr std::int64_t kBrilliantMaxLoss = 20;
// A sacrifice line must still score at least -50 centipawns and 900 expected-score units for the
// mover.
constexpr std::int64_t kSacrificeMinScore = -50;
constexpr std::int32_t kSacrificeMinExpectedUnits = 900;  // 0.45
// The reply that takes the given piece must show a materialGain of at most -150.
constexpr std::int32_t kSacrificeMaxBalance = -150;
// An only good move must beat the next candidate by 150 centipawns and by 400 expected-score
// units.
constexpr std::int64_t kOnlyMoveScoreGap = 150;
constexpr std::int32_t kOnlyMoveExpectedGapUnits = 400;  // 0.2
// A missed tactic is reported only once the loss reaches 80.
constexpr std::int64_t kMissMinLoss = 80;
constexpr std::int64_t kNearBestLoss = 20;

// Clamps to the int32 range before narrowing, so 3000000000 becomes 2147483647.
std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

MoveVerdict verdictOf(VerdictKind kind) { return MoveVerdict{kind, std::nullopt}; }
MoveVerdict verdictOf(VerdictKind kind, std::int64_t loss) { return MoveVerdict{kind, saturated(loss)}; }

bool reachesDepth(const AnalysisLine& top, const AnalysisOutput& output, std::int64_t depth) {
  return top.depth >= depth && output.depth >= depth;
}

bool enoughNodes(const AnalysisLine& top, const AnalysisOutput& output) {
  return output.nodes >= kMinimumLc0Nodes && top.nodes.value_or(0) >= kMinimumLc0Nodes;
}

bool leadsWithBestMove(const AnalysisLine& top, const AnalysisOutput& output) {
  return top.multipv == 1 && top.depth > 0 && !top.pv.empty() && output.bestMove && top.pv.front() == *output.bestMove;
}

bool isBadVerdict(VerdictKind kind) {
  return kind == VerdictKind::kBlunder || kind == VerdictKind::kMistake || kind == VerdictKind::kMiss ||
         kind == VerdictKind::kInaccuracy || kind == VerdictKind::kAllowsMate || kind == VerdictKind::kMissedMate;
}

// The grading of one played move once its gates are passed: the verified
// tactic is looked for at most once.
class PlayedMoveGrader {
 public:
  // playedIsBest_ compares UCI strings, so it holds only when the played move is spelled exactly
  // like the reported best move.
  PlayedMoveGrader(const PlayedMove& move, const AnalysisOutput& before, const AnalysisLine& topBefore,
                   const AnalysisLine& topAfter, const GradingPreferences& preferences, const CancelToken& cancel)
      : move_(move),
        before_(before),
        topBefore_(topBefore),
        topAfter_(topAfter),
        preferences_(preferences),
        cancel_(cancel),
        playedIsBest_(move.uci == move.bestMove) {}

  std::optional<MoveVerdict> grade(const AnalysisOutput& after) {
    std::optional<MoveVerdict> verdict = gradeScores(after);
    // A move the analysis before rates within the excellent margin of the
    // engine's own choice is no error, whatever the search after it found.
    if (verdict && isBadVerdict(verdict->kind)) {
      // The engine's own move is never an error: it becomes kBest with loss 0.
      if (playedIsBest_) return verdictOf(VerdictKind::kBest, 0);
      if (const std::optional<std::int64_t> margin = marginToBest()) return verdictOf(VerdictKind::kExcellent, *margin);
    }
    return verdict;
  }

  // A move that ends the game in stalemate: the position after is worth a
  // draw exactly, so no analysis of it is needed.
  std::optional<MoveVerdict> gradeStalemate() {
    if (playedIsBest_) return verdictOf(VerdictKind::kBest, 0);
    std::int64_t loss = 0;
    // On the expected-score scale, the loss is the expected score before minus a draw's half
    // scale, in per mille. Without win/draw/loss there is no verdict.
    if (gradingScale(before_) == GradingScale::kExpectedScore) {
      const std::optional<std::int32_t> expectedBefore = expectedScoreUnits(topBefore_, move_.mover, move_.mover);
      if (!expectedBefore) return std::nullopt;
      loss = roundedPerMille(static_cast<std::int64_t>(*expectedBefore) - kExpectedScoreScale / 2);
    } else {
      // In centipawns a draw is worth 0, so the loss is the mover's score before: +120 gives a
      // loss of 120.
      loss = moverScoreCp(topBefore_, move_.mover, move_.mover);
    }
    // The draw is exact: scoring it above the engine's estimate is no fault.
    const std::int64_t kept = std::max<std::int64_t>(loss, 0);
    const MoveVerdict verdict = verdictFromLoss(saturated(kept), preferences_);
    if (isBadVerdict(verdict.kind)) {
      if (const std::optional<std::int64_t> margin = marginToBest()) return verdictOf(VerdictKind::kExcellent, *margin);
    }
    return verdict;
  }

 private:
  std::optional<MoveVerdict> gradeScores(const AnalysisOutput& after) {
    const chess::Color opponent = chess::opposite(move_.mover);
    // Mates are read from the mover's side; the before line has the mover to move, the after line
    // the opponent.
    const std::optional<std::int64_t> mateBefore = moverMateValue(topBefore_, move_.mover, move_.mover);
    const std::optional<std::int64_t> mateAfter = moverMateValue(topAfter_, opponent, move_.mover);
    const bool matingBefore = mateBefore && *mateBefore >= 1;
    const bool matedBefore = mateBefore && *mateBefore < 0;
    const bool matingAfter = mateAfter && *mateAfter >= 1;
    const bool matedAfter = mateAfter && *mateAfter < 0;

    // Mated before and still mated after: the best move stays best, and any other move keeps the
    // lost mate.
    if (matedAfter && matedBefore) {
      return playedIsBest_ ? verdictOf(VerdictKind::kBest, 0) : verdictOf(VerdictKind::kMateLossPersists);
    }
    if (matingBefore && matingAfter) {
      // A non-best move passes a loss of 20, which is below kMissMinLoss, so no bonus applies and
      // it is graded kExcellent.
      const std::optional<VerdictKind> bonus = bonusKind(playedIsBest_ ? 0 : kNearBestLoss);
      if (bonus) return verdictOf(*bonus);
      return verdictOf(playedIsBest_ ? VerdictKind::kBest : VerdictKind::kExcellent);
    }
    // Both scores settle the game for the same side: centipawns out there
    // say little about the result, so the drop in expected score grades.
    const std::int64_t scoreBefore = moverScoreCp(topBefore_, move_.mover, move_.mover);
    const std::int64_t scoreAfter = moverScoreCp(topAfter_, opponent, move_.mover);
    // Escaping a mate the search before saw contradicts it (below).
    if (decidedOnOneSide(scoreBefore, scoreAfter) && !(matedBefore && !matedAfter)) {
      std::optional<std::int64_t> loss = expectedLoss(after);
      if (!loss) loss = expectedScoreDropPerMille(scoreBefore, scoreAfter);
      return gradeLoss(*loss);
    }
    // Being mated after a move, when the mover was not mated before, is a blunder with no loss
    // recorded.
    if (matedAfter) return verdictOf(VerdictKind::kBlunder);
    // Losing a forced mate is a miss only when a verified tactic shows the move missed it;
    // otherwise there is no verdict.
    if (matingBefore) return missesTactic() ? std::optional(verdictOf(VerdictKind::kMiss)) : std::nullopt;
    if (matedBefore || !topBefore_.score.isCp() || !topAfter_.score.isCp()) return std::nullopt;

    std::optional<std::int64_t> loss = expectedLoss(after);
    // Centipawn analyses grade by the plain score drop, so +80 before and +20 after give 60. An
    // lc0 pair without win/draw/loss gives no verdict.
    if (!lc0Pair(after)) loss = scoreBefore - scoreAfter;
    if (!loss) return std::nullopt;
    return gradeLoss(*loss);
  }

  std::optional<MoveVerdict> gradeLoss(std::int64_t loss) {
    // The best move gets loss 0 whatever was computed, though a brilliant or great bonus replaces
    // kBest.
    if (playedIsBest_) return verdictOf(bonusKind(0).value_or(VerdictKind::kBest), 0);
    // A loss of -30 gives no verdict, while -10 is kept as 0.
    if (loss < kBetterThanBestTolerance) return std::nullopt;
    const std::int64_t kept = std::max<std::int64_t>(loss, 0);
    if (const std::optional<VerdictKind> bonus = bonusKind(kept)) return verdictOf(*bonus, kept);
    return verdictFromLoss(saturated(kept), preferences_);
  }

  bool lc0Pair(const AnalysisOutput& after) const {
    return gradingScale(before_) == GradingScale::kExpectedScore && gradingScale(after) == GradingScale::kExpectedScore;
  }

  // For two lc0 analyses the drop in expected score in per mille; none
  // otherwise, or when either line lacks win/draw/loss.
  std::optional<std::int64_t> expectedLoss(const AnalysisOutput& after) const {
    if (!lc0Pair(after)) return std::nullopt;
    const chess::Color opponent = chess::opposite(move_.mover);
    const std::optional<std::int32_t> expectedBefore = expectedScoreUnits(topBefore_, move_.mover, move_.mover);
    const std::optional<std::int32_t> expectedAfter = expectedScoreUnits(topAfter_, opponent, move_.mover);
    if (!expectedBefore || !expectedAfter) return std::nullopt;
    return roundedPerMille(static_cast<std::int64_t>(*expectedBefore) - *expectedAfter);
  }

  // How far the analysis before rates the played move below its best line,
  // when it has an exact line for the move at the top line's depth and that
  // line is within the excellent margin; none otherwise.
  std::optional<std::int64_t> marginToBest() const {
    for (const AnalysisLine& line : before_.lines) {
      // Only an exact line for the played move at the top line's depth can vouch for the move, and
      // the first such line decides.
      if (!line.score.isExact() || line.pv.empty() || line.pv.front() != move_.uci || line.depth != topBefore_.depth) {
        continue;
      }
      std::int64_t margin = 0;
      if (gradingScale(before_) == GradingScale::kExpectedScore) {
        const std::optional<std::int32_t> best = expectedScoreUnits(topBefore_, move_.mover, move_.mover);
        const std::optional<std::int32_t> own = expectedScoreUnits(line, move_.mover, move_.mover);
        if (!best || !own) return std::nullopt;
        margin = roundedPerMille(static_cast<std::int64_t>(*best) - *own);
      } else {
        margin = moverScoreCp(topBefore_, move_.mover, move_.mover) - moverScoreCp(line, move_.mover, move_.mover);
      }
      // Negative margins clamp to 0. A top line at +100 and the move's line at +85 give 15, which
      // is within 20; +70 gives 30 and no margin.
      margin = std::max<std::int64_t>(margin, 0);
      if (margin <= kNearBestLoss) return margin;
      return std::nullopt;
    }
    return std::nullopt;
  }

  // Brilliant sacrifice, only good move, or a missed tactic, in that order.
  std::optional<VerdictKind> bonusKind(std::int64_t loss) {
    if (playedIsBest_) {
      // The played move is put in front of the after line, so the sacrifice check sees the
      // opponent's reply as the second ply.
      std::vector<std::string> line;
      line.reserve(topAfter_.pv.size() + 1);
      line.push_back(move_.uci);
      line.insert(line.end(), topAfter_.pv.begin(), topAfter_.pv.end());
      if (isBrilliantSacrifice(move_.before, line, topAfter_, chess::opposite(move_.mover), move_.mover, loss)) {
        return VerdictKind::kBrilliant;
      }
      if (isOnlyGoodMove(before_, move_.before, move_.mover)) return VerdictKind::kGreat;
    }
    // A miss needs a loss of at least 80 and a verified tactic that the move fails to play.
    if (loss >= kMissMinLoss && missesTactic()) return VerdictKind::kMiss;
    return std::nullopt;
  }

  bool missesTactic() {
    if (playedIsBest_) return false;
    // The tactic search runs at most once per grader, even when gradeScores and bonusKind both ask
    // for it.
    if (!tacticSearched_) {
      tactic_ = findVerifiedTactic(topBefore_, move_.before, preferences_, cancel_);
      tacticSearched_ = true;
    }
    return tactic_ && moveMissesTactic(*tactic_, move_.before, move_.uci, cancel_);
  }

  const PlayedMove& move_;
  const AnalysisOutput& before_;
  const AnalysisLine& topBefore_;
  const AnalysisLine& topAfter_;
  const GradingPreferences& preferences_;
  const CancelToken& cancel_;
  const bool playedIsBest_;
  bool tacticSearched_ = false;
  std::optional<VerifiedTactic> tactic_;
};

// The position's own checks: sides to move, exact top lines, a legal best
// move leading the line before, and both variations replaying.
bool linesUsable(const PlayedMove& move, const AnalysisLine& topBefore, const AnalysisLine& topAfter) {
  if (move.before.sideToMove != move.mover || move.after.sideToMove != chess::opposite(move.mover)) return false;
  if (!topBefore.score.isExact() || !topAfter.score.isExact() || topBefore.pv.empty() || topAfter.pv.empty()) {
    return false;
  }
  if (move.bestMove.empty() || move.bestMove != topBefore.pv.front()) return false;
  if (!chess::parseUciMove(move.before, move.bestMove)) return false;
  // Both variations must replay in full from their own positions.
  return lineReplays(replayLine(move.before, topBefore.pv, move.mover), topBefore.pv.size()) &&
         lineReplays(replayLine(move.after, topAfter.pv, move.mover), topAfter.pv.size());
}

// One candidate per first move, holding the mover's score, expected score, mate and depth from the
// best line that starts with it.
struct OnlyMoveCandidate {
  std::string move;
  std::int64_t score = 0;
  std::optional<std::int32_t> expected;
  std::optional<std::int64_t> mate;
  std::int32_t depth = 0;
};

std::vector<OnlyMoveCandidate> onlyMoveCandidates(const AnalysisOutput& analysis, chess::Color sideToMove,
                                                  chess::Color mover) {
  std::vector<OnlyMoveCandidate> candidates;
  for (const AnalysisLine& line : analysis.lines) {
    if (!line.score.isExact() || line.pv.empty()) continue;
    OnlyMoveCandidate candidate{line.pv.front(), moverScoreCp(line, sideToMove, mover),
                                expectedScoreUnits(line, sideToMove, mover), moverMateValue(line, sideToMove, mover),
                                line.depth};
    const auto same = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const OnlyMoveCandidate& c) { return c.move == candidate.move; });
    // A repeated first move keeps its higher-scoring entry: e2e4 at 30 and then at 45 keeps 45.
    if (same == candidates.end()) {
      candidates.push_back(std::move(candidate));
    } else if (candidate.score > same->score) {
      *same = std::move(candidate);
    }
  }
  // Sorted best score first; ties are broken by move text so the order does not vary.
  std::sort(candidates.begin(), candidates.end(), [](const OnlyMoveCandidate& a, const OnlyMoveCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.move < b.move;
  });
  return candidates;
}

// The number of lines a search of `request` can deliver: its position's
// legal moves (at least 1).
std::int32_t linesAvailable(const AnalysisRequest& request) {
  try {
    return std::max(static_cast<std::int32_t>(chess::legalMoves(chess::parseFen(request.fen)).size()), 1);
  } catch (const chess::Error&) {
    // An unreadable position yields the int32 maximum, so no MultiPV below it is taken as capped.
    return std::numeric_limits<std::int32_t>::max();
  }
}

// The same settings, where a MultiPV capped at the number of legal moves of
// its position counts as the larger MultiPV of the other side.
bool sameSettingsAcrossMove(const AnalysisRequest& before, const AnalysisRequest& after) {
  if (sameSearchSettings(before, after)) return true;
  const AnalysisRequest& smaller = before.multiPv < after.multiPv ? before : after;
  // Only a MultiPV equal to its position's legal move count may be widened. With 2 legal moves
  // after the move and MultiPV 2 against 5 before, the after request is compared as MultiPV 5.
  if (smaller.multiPv != linesAvailable(smaller)) return false;
  AnalysisRequest widened = smaller;
  widened.multiPv = std::max(before.multiPv, after.multiPv);
  return &smaller == &before ? sameSearchSettings(widened, after) : sameSearchSettings(before, widened);
}

// The analysis before is usable on its own: known rules, the position it
// names, complete, of a grading provider, deep enough or with enough nodes,
// and led by its best move.
bool analysisBeforeUsable(const GradedAnalysis& before, const PlayedMove& move, const RuleState& ruleState) {
  if (!ruleState.known) return false;
  const AnalysisOutput& output = before.output;
  if (output.fen != chess::toFen(move.before) || !isAnalysisComplete(before.request, output)) return false;
  const AnalysisLine* top = topLine(output);
  if (top == nullptr) return false;
  const bool lc0 = gradingScale(output) == GradingScale::kExpectedScore;
  if (!lc0 && gradingScale(output) != GradingScale::kCentipawns) return false;
  // Node-limited analyses count only from lc0, with at least 64 nodes in total and on the top
  // line.
  if (before.request.nodes > 0 && (!lc0 || !enoughNodes(*top, output))) return false;
  // The depth check applies only when neither nodes nor move time limit the search.
  if (before.request.nodes == 0 && before.request.moveTimeMs == 0 &&
      !reachesDepth(*top, output, static_cast<std::int64_t>(before.request.depth))) {
    return false;
  }
  if (!leadsWithBestMove(*top, output)) return false;
  // With unknown repetition history, a top line that repeats a position makes the analysis
  // unusable.
  return ruleState.repetitionHistoryExact || !pvRepeatsPosition(move.before, top->pv);
}

}  // namespace

bool analysesComparable(const GradedAnalysis& before, const GradedAnalysis& after, const PlayedMove& move,
                        const RuleState& ruleState) {
  if (!ruleState.known) return false;
  const AnalysisOutput& outBefore = before.output;
  const AnalysisOutput& outAfter = after.output;
  if (outBefore.fen != chess::toFen(move.before) || outAfter.fen != chess::toFen(move.after)) return false;
  if (!sameEngineIdentity(outBefore, outAfter) || !sameSettingsAcrossMove(before.request, after.request)) return false;
  if (!isAnalysisComplete(before.request, outBefore) || !isAnalysisComplete(after.request, outAfter)) return false;
  const AnalysisLine* topBefore = topLine(outBefore);
  const AnalysisLine* topAfter = topLine(outAfter);
  if (topBefore == nullptr || topAfter == nullptr) return false;

  const GradingScale scale = gradingScale(outBefore);
  // Both analyses must share a grading scale, and kNone is refused.
  if (gradingScale(outAfter) != scale || scale == GradingScale::kNone) return false;
  const bool lc0 = scale == GradingScale::kExpectedScore;
  const bool nodeLimited = before.request.nodes > 0 || after.request.nodes > 0;
  if (nodeLimited && (!lc0 || !enoughNodes(*topBefore, outBefore) || !enoughNodes(*topAfter, outAfter))) {
    return false;
  }
  // The before request's depth is required on both sides.
  if (!nodeLimited && before.request.moveTimeMs == 0) {
    const auto depth = static_cast<std::int64_t>(before.request.depth);
    if (!reachesDepth(*topBefore, outBefore, depth) || !reachesDepth(*topAfter, outAfter, depth)) return false;
  }
  if (!leadsWithBestMove(*topBefore, outBefore) || !leadsWithBestMove(*topAfter, outAfter)) return false;
  return ruleState.repetitionHistoryExact ||
         (!pvRepeatsPosition(move.before, topBefore->pv) && !pvRepeatsPosition(move.after, topAfter->pv));
}

std::optional<MoveVerdict> gradePlayedMove(const PlayedMove& move, const PlayedMoveEvidence& evidence,
                                           const GradingPreferences& preferences, const CancelToken& cancel) {
  const std::optional<chess::Move> played = chess::parseUciMove(move.before, move.uci);
  // The move must parse and reproduce the stored position after it; otherwise there is no verdict.
  if (!played || chess::applyMove(move.before, *played) != move.after) return std::nullopt;
  if (openings::isBookMove(move.before, move.uci)) return verdictOf(VerdictKind::kBook);
  // A supplied earlier verdict is the only source. It is reused when position, move and mover all
  // match; otherwise there is no verdict and no fresh grading.
  if (evidence.previous != nullptr) {
    const VerdictRecord& record = *evidence.previous;
    if (record.reusable && record.fen == chess::toFen(move.before) && record.playedMove == move.uci &&
        record.mover == move.mover) {
      return record.verdict;
    }
    return std::nullopt;
  }
  // Checkmate is graded best without consulting any analysis.
  if (chess::isCheckmate(move.after)) return verdictOf(VerdictKind::kBest);
  if (chess::isStalemate(move.after)) {
    // A stalemate needs only the analysis before, and its top line gets the same checks
    // linesUsable gives a before line.
    if (!evidence.before || !analysisBeforeUsable(*evidence.before, move, evidence.ruleState)) return std::nullopt;
    const AnalysisLine& topBefore = *topLine(evidence.before->output);
    if (move.before.sideToMove != move.mover || !topBefore.score.isExact() || move.bestMove != topBefore.pv.front() ||
        !lineReplays(replayLine(move.before, topBefore.pv, move.mover), topBefore.pv.size())) {
      return std::nullopt;
    }
    // topBefore also fills the after-line slot, since gradeStalemate reads only the before line.
    PlayedMoveGrader grader(move, evidence.before->output, topBefore, topBefore, preferences, cancel);
    return grader.gradeStalemate();
  }
  if (!evidence.before || !evidence.after) return std::nullopt;
  if (!analysesComparable(*evidence.before, *evidence.after, move, evidence.ruleState)) return std::nullopt;

  const AnalysisLine& topBefore = *topLine(evidence.before->output);
  const AnalysisLine& topAfter = *topLine(evidence.after->output);
  if (!linesUsable(move, topBefore, topAfter)) return std::nullopt;
  PlayedMoveGrader grader(move, evidence.before->output, topBefore, topAfter, preferences, cancel);
  return grader.grade(evidence.after->output);
}

bool isBrilliantSacrifice(const chess::Position& before, std::span<const std::string> moves,
                          const AnalysisLine& line, chess::Color sideToMove, chess::Color mover, std::int64_t loss) {
  // Needs an exact score, a loss of at most 20, and at least the move plus one reply.
  if (loss > kBrilliantMaxLoss || !line.score.isExact() || moves.size() < 2) return false;
  // A mate score must be a mate for the mover; a centipawn score must meet both sacrifice
  // thresholds.
  if (line.score.isMate()) {
    const std::optional<std::int64_t> mate = moverMateValue(line, sideToMove, mover);
    if (!mate || *mate < 1) return false;
  } else {
    if (!line.score.isCp() || moverScoreCp(line, sideToMove, mover) < kSacrificeMinScore) return false;
    const std::optional<std::int32_t> expected = expectedScoreUnits(line, sideToMove, mover);
    if (!expected || *expected < kSacrificeMinExpectedUnits) return false;
  }
  const std::vector<std::string> list(moves.begin(), moves.end());
  const std::vector<ReplayedPly> plies = replayLine(before, list, mover);
  if (!lineReplays(plies, list.size()) || plies.size() < 2) return false;

  const chess::Move& first = plies[0].move;
  const std::optional<chess::Piece> origin = before.board[first.from];
  if (!origin || origin->color != mover) return false;
  // Reads the piece standing on the target square after the move, which must still be the mover's.
  const std::optional<chess::Piece> given = chess::applyMove(before, first).board[first.to];
  if (!given || given->color != mover) return false;
  const ReplayedPly& reply = plies[1];
  // The reply must capture on that square, take that same piece, and show a materialGain at or
  // below -150.
  return reply.capture && reply.captureSquare == first.to && reply.captured == given &&
         reply.materialGain <= kSacrificeMaxBalance;
}

bool isOnlyGoodMove(const AnalysisOutput& analysis, const chess::Position& before, chess::Color mover) {
  if (chess::legalMoves(before).size() < 2) return false;
  const AnalysisLine* top = topLine(analysis);
  if (top == nullptr || !top->score.isExact() || top->pv.empty()) return false;
  const std::vector<OnlyMoveCandidate> candidates = onlyMoveCandidates(analysis, before.sideToMove, mover);
  // At least two distinct first moves are needed, and the best candidate must be the top line's
  // move.
  if (candidates.size() < 2 || candidates[0].move != top->pv.front()) return false;
  const OnlyMoveCandidate& first = candidates[0];
  const OnlyMoveCandidate& second = candidates[1];
  // The two candidates' depths may differ by at most 1.
  if (std::abs(first.depth - second.depth) > 1) return false;

  const bool firstMates = first.mate && *first.mate >= 1;
  const bool secondMates = second.mate && *second.mate >= 1;
  const bool firstMated = first.mate && *first.mate < 0;
  const bool secondMated = second.mate && *second.mate < 0;
  // A mating first move qualifies unless the second also mates. A mating second rules the first
  // out. A mated second lets the first qualify unless it is mated too.
  if (firstMates) return !secondMates;
  if (secondMates) return false;
  if (secondMated) return !firstMated;

  const std::int64_t gap = std::max<std::int64_t>(first.score - second.score, 0);
  if (gap < kOnlyMoveScoreGap || !first.expected || !second.expected) return false;
  // Both gaps must hold: +200 against +20 is a gap of 180 centipawns, and 1500 against 1050 is a
  // gap of 450 units, so the move qualifies.
  return *first.expected - *second.expected >= kOnlyMoveExpectedGapUnits;
}

}  // namespace tarn
