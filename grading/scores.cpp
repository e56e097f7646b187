#include "grading/scores.h"

#include <cmath>

#include <algorithm>

namespace tarn {
namespace {

constexpr std::int64_t kMateScoreBase = 1000;
constexpr std::int64_t kMateDistanceCap = 99;
constexpr std::int64_t kMateScoreUnit = 100;

bool isExactMate(const AnalysisLine& line) { return line.score.isExact() && line.score.isMate(); }

}  // namespace

std::int64_t moverScoreCp(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover) {
  std::int64_t score = line.score.value;
  if (line.score.isMate()) {
    score = score >= 1 ? kMateScoreUnit * (kMateScoreBase - std::min(score, kMateDistanceCap))
                       : kMateScoreUnit * (std::min(-score, kMateDistanceCap) - kMateScoreBase);
  }
  return sideToMove == mover ? score : -score;
}

std::optional<std::int32_t> expectedScoreUnits(const AnalysisLine& line, chess::Color sideToMove,
                                               chess::Color mover) {
  if (!line.score.isExact() || !line.wdl) return std::nullopt;
  const std::int64_t units = 2 * static_cast<std::int64_t>(line.wdl->win) + line.wdl->draw;
  const std::int64_t clamped = std::clamp<std::int64_t>(units, 0, kExpectedScoreScale);
  return static_cast<std::int32_t>(sideToMove == mover ? clamped : kExpectedScoreScale - clamped);
}

std::optional<double> expectedScore(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover) {
  const std::optional<std::int32_t> units = expectedScoreUnits(line, sideToMove, mover);
  if (!units) return std::nullopt;
  return static_cast<double>(*units) / kExpectedScoreScale;
}

std::optional<std::int64_t> moverMateValue(const AnalysisLine& line, chess::Color sideToMove, chess::Color mover) {
  if (!isExactMate(line)) return std::nullopt;
  const std::int64_t value = line.score.value;
  return sideToMove == mover ? value : -value;
}

const AnalysisLine* topLine(const AnalysisOutput& output) {
  if (output.lines.empty()) return nullptr;
  const auto first = std::find_if(output.lines.begin(), output.lines.end(),
                                  [](const AnalysisLine& line) { return line.multipv == 1; });
  const AnalysisLine& top = first != output.lines.end() ? *first : output.lines.front();
  if (output.bestMove && (top.pv.empty() || top.pv.front() != *output.bestMove)) return nullptr;
  return &top;
}

std::optional<chess::Color> fenSideToMove(std::string_view fen) {
  const std::size_t space = fen.find(' ');
  if (space == std::string_view::npos || space + 2 > fen.size()) return std::nullopt;
  const std::string_view field = fen.substr(space + 1, fen.find(' ', space + 1) - space - 1);
  if (field == "w") return chess::kWhite;
  if (field == "b") return chess::kBlack;
  return std::nullopt;
}

std::int64_t roundedPerMille(std::int64_t units) {
  return units >= 0 ? (units + 1) / 2 : -((-units + 1) / 2);
}

namespace {

// Beyond this many centipawns (or a mate) for one side the game's result is
// settled: a further swing on the same side changes little of the outcome.
constexpr std::int64_t kDecidedBoundCp = 500;
// The slope of the winning-chances curve fitted on human games.
constexpr double kWinningChancesSlope = 0.00368208;
// Mover-view scores at or beyond this are folded mates (100 × (1000 − 99) at
// the least); no centipawn score comes near.
constexpr std::int64_t kMateFoldBound = 90000;

double expectedPerMille(std::int64_t moverCp) {
  if (moverCp >= kMateFoldBound) return 1000.0;
  if (moverCp <= -kMateFoldBound) return 0.0;
  return 1000.0 / (1.0 + std::exp(-kWinningChancesSlope * static_cast<double>(moverCp)));
}

}  // namespace

bool decidedOnOneSide(std::int64_t beforeCp, std::int64_t afterCp) {
  return (beforeCp >= kDecidedBoundCp && afterCp >= kDecidedBoundCp) ||
         (beforeCp <= -kDecidedBoundCp && afterCp <= -kDecidedBoundCp);
}

std::int64_t expectedScoreDropPerMille(std::int64_t beforeCp, std::int64_t afterCp) {
  return std::llround(expectedPerMille(beforeCp) - expectedPerMille(afterCp));
}

}  // namespace tarn
