// Verdicts on a move just played, from an analysis of the position before
// it and one of the position after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "chess/position.h"
#include "engine/analysis.h"
#include "grading/analysis_checks.h"
#include "grading/verdict.h"
#include "grading/verifiers.h"

namespace tarn {

// How far the tracker trusts the position's rules and history.
struct RuleState {
  bool known = false;  // the position is exact, or a training position
  bool repetitionHistoryExact = false;
};

// A verdict graded earlier, offered for reuse.
struct VerdictRecord {
  std::string fen;  // the position before the move
  std::string playedMove;
  chess::Color mover = chess::kWhite;
  bool reusable = false;
  MoveVerdict verdict;
};

// The move to grade and the engine's choice in the same position.
struct PlayedMove {
  chess::Position before;
  chess::Position after;
  chess::Color mover = chess::kWhite;
  std::string uci;
  std::string bestMove;  // the best move of the analysis before; empty when unknown
};

// Everything besides the move: the two analyses (either may be missing), the
// tracker's trust, and a verdict record the caller holds for this move.
struct PlayedMoveEvidence {
  std::optional<GradedAnalysis> before;
  std::optional<GradedAnalysis> after;
  RuleState ruleState;
  const VerdictRecord* previous = nullptr;
};

// No verdict whenever the move or the analyses fail a gate: an illegal move
// or a different position after it, analyses that are not comparable,
// variations that do not replay, contradicting mate scores, or a move
// scoring more than 25 cp above the engine's best.
std::optional<MoveVerdict> gradePlayedMove(const PlayedMove& move, const PlayedMoveEvidence& evidence,
                                           const GradingPreferences& preferences, const CancelToken& cancel);

// Both analyses can be compared: known rules, the analysed positions are the
// given ones, same engine and settings, both complete and of one provider
// class with enough nodes or depth, top lines that lead with each best move,
// and no repeated position when the repetition history is not exact.
bool analysesComparable(const GradedAnalysis& before, const GradedAnalysis& after, const PlayedMove& move,
                        const RuleState& ruleState);

// A piece given up on purpose: `moves` starts with the mover's move to a
// square where the reply takes exactly that piece, leaving the mover at
// least 150 cp down, while `line` (the score of the position that
// `sideToMove` moves in) still rates the mover's chances well and the loss
// is at most 20.
bool isBrilliantSacrifice(const chess::Position& before, std::span<const std::string> moves,
                          const AnalysisLine& line, chess::Color sideToMove, chess::Color mover, std::int64_t loss);

// The engine's first choice is the only move that keeps the result: the
// runner-up is 150 cp and 0.2 expected score worse at nearly the same depth,
// or the first mates while the runner-up does not.
bool isOnlyGoodMove(const AnalysisOutput& analysis, const chess::Position& before, chess::Color mover);

}  // namespace tarn
