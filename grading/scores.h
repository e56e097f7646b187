// Engine scores read from the view of the player who moves: centipawns with
// mates folded in, expected scores from win/draw/loss, mate distances, and
// the line a grader starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "chess/types.h"
#include "engine/analysis.h"

namespace tarn {

// Expected scores are kept exactly, in units of 1/2000 (win 2, draw 1 per
// mille), so that thresholds like 0.2 compare without rounding.
inline constexpr std::int32_t kExpectedScoreScale = 2000;

// The line's score for `mover`: centipawns as they are; mating in N is
// 100 × (1000 − min(N, 99)), being mated in N is 100 × (min(N, 99) − 1000);
// negated when the analysed side to move is not the mover.
std::int64_t moverScoreCp(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover);

// win/1000 + draw/2000 for the mover, in 1/2000 units; only for an exact
// line with win/draw/loss.
std::optional<std::int32_t> expectedScoreUnits(const AnalysisLine& line, chess::Color sideToMove,
                                               chess::Color mover);
// The same as a fraction 0..1.
std::optional<double> expectedScore(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover);

// The mate distance for the mover of an exact mate line: ≥ 1 the mover
// mates, below 0 the mover is mated.
std::optional<std::int64_t> moverMateValue(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover);

// The line with MultiPV number 1, else the first line; none when the output
// names a best move that the line does not start with.
const AnalysisLine* topLine(const AnalysisOutput& output);

// The side to move field of a FEN; none when it is not "w" or "b".
std::optional<chess::Color> fenSideToMove(std::string_view fen);

// Both mover-view scores (mates folded in as by moverScoreCp) settle the
// game for the same side: at least 500 cp, or a mate, either way.
bool decidedOnOneSide(std::int64_t beforeCp, std::int64_t afterCp);

// The drop in the mover's expected score, per mille, between two mover-view
// scores, from the winning-chances curve fitted on human games
// (1 / (1 + e^(-0.00368208 cp)); a mate counts as a certain result).
std::int64_t expectedScoreDropPerMille(std::int64_t beforeCp, std::int64_t afterCp);

// round(units / 2): the 1/2000 difference as per mille, halves away from zero.
std::int64_t roundedPerMille(std::int64_t units);

}  // namespace tarn
