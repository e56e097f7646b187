// Verdicts on the candidate moves of a pre-move analysis, each line graded
// against the top line of the same analysis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chess/position.h"
#include "engine/analysis.h"
#include "grading/verdict.h"
#include "grading/verifier_memo.h"
#include "grading/verifiers.h"

namespace tarn {

// What every candidate of one analysis is graded against, with the caches
// that live for one scene.
struct CandidateContext {
  const AnalysisLine* top = nullptr;  // the top line of the candidates' analysis
  chess::Position before;
  chess::Color mover = chess::kWhite;
  std::vector<std::string> bookMoves;  // the opening book's moves for `before`
  GradingPreferences preferences;
  // The coordinator's only-good-move flag and the line it was found for.
  bool onlyGoodMove = false;
  std::string referenceMove;
  CancelToken cancel;
  // The losses handed in are drops of expected score (lc0), not centipawns.
  bool expectedScoreLoss = false;
  // Verifier answers that outlive this context; none: each is searched.
  VerifierMemo* memo = nullptr;

  // Filled on demand: the verified tactic of `before` (searched at most
  // once) and each candidate first move's miss result.
  bool tacticSearched = false;
  std::optional<VerifiedTactic> tactic;
  std::map<std::string, bool, std::less<>> missByMove;
};

// The verdict on `candidate`, whose loss against the top line is `loss`
// (see candidateLoss); `allowMiss` lets a missed tactic be reported. No
// verdict when the two lines cannot be compared.
std::optional<MoveVerdict> gradeCandidateLine(CandidateContext& context, const AnalysisLine& candidate,
                                              std::int64_t loss, bool allowMiss);

// 0 for the top move itself; for lc0 the expected-score drop in per mille
// (0 without win/draw/loss); otherwise the centipawn drop; never negative.
std::int64_t candidateLoss(const AnalysisLine& top, const AnalysisLine& candidate, const AnalysisOutput& output,
                           chess::Color mover);

// A candidate line the grader must not look at: inexact, of another depth
// than the top line, repeating a position while the repetition history is
// not exact, or not replaying.
bool candidateSkipped(const AnalysisLine& top, const AnalysisLine& candidate, const chess::Position& before,
                      bool repetitionHistoryExact);

// Whether a candidate graded by expected score (Lc0's) searched enough
// nodes to be trusted (other providers' always are); `restrictedMoves` is the number of moves the
// search was restricted to, or of lines when it was not.
bool candidateTrusted(const AnalysisLine& candidate, const std::string& provider, std::int32_t nodeLimit,
                      std::size_t restrictedMoves);

// The nodes an lc0 line needs: 1 without a limit, else
// min(max(limit / (max(k, 1) × 16), 64), 512).
std::int64_t minimumCandidateNodes(std::int32_t nodeLimit, std::size_t restrictedMoves);

// The candidate's verdict as the hint flow shows it: skipped lines give none,
// untrusted or ungradable ones "analysis-inconclusive".
// What the hint flow knows about the search a candidate comes from.
struct HintGradingOptions {
  bool repetitionHistoryExact = false;  // the game's earlier positions are known, so repetitions count
  std::size_t restrictedMoves = 0;      // how many moves the restricted search was limited to
  bool allowMiss = false;               // a missed tactic may earn "miss"
};
std::optional<MoveVerdict> gradeHintCandidate(CandidateContext& context, const AnalysisLine& candidate,
                                              const AnalysisOutput& output, const HintGradingOptions& options);

}  // namespace tarn
