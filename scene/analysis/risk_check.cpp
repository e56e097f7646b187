#include "scene/analysis/risk_check.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/moves.h"

namespace tarn::scene {
namespace {

constexpr std::size_t kReferenceLines = 3;

}  // namespace

bool needsConfirmation(const ScenePlan& plan, const chess::Position& position, chess::Square square) {
  if (!plan.riskValidation) return false;
  const auto piece = chess::pieceAt(position, square);
  return piece && piece->color != position.sideToMove;
}

RiskConfirmationContext validationContext(const chess::Position& position, const AnalysisOutput& validation) {
  RiskConfirmationContext context;
  context.validationEnabled = true;
  context.analysis = validation;
  context.position = position;
  std::vector<AnalysisLine> lines = validation.lines;
  std::stable_sort(lines.begin(), lines.end(),
                   [](const AnalysisLine& a, const AnalysisLine& b) { return a.multipv < b.multipv; });
  context.analysisReady = !lines.empty();
  if (!lines.empty()) context.bestScoreCp = lineScoreCp(lines.front());
  lines.resize(std::min(lines.size(), kReferenceLines));
  context.referenceLines = std::move(lines);
  return context;
}

RiskCheck checkRisks(const ScenePlan& plan, const chess::Position& position, const std::vector<TacticalRisk>& risks,
                     const AnalysisOutput* validation) {
  RiskCheck check;
  check.settled = true;
  if (validation == nullptr) return check;
  const RiskConfirmationContext context = validationContext(position, *validation);
  for (const TacticalRisk& risk : risks) {
    if (!needsConfirmation(plan, position, risk.square)) continue;
    std::optional<AnalysisLine> line = confirmRiskWithEngine(context, risk);
    if (!line) continue;
    std::vector<ReplayedPly> plies = replayLine(position, line->pv, position.sideToMove);
    check.confirmed.push_back(ConfirmedRisk{risk, std::move(*line), std::move(plies)});
  }
  return check;
}

RiskTally tallyRisks(const ScenePlan& plan, const chess::Position& position, const std::vector<TacticalRisk>& risks,
                     const RiskCheck& check) {
  RiskTally tally;
  for (const TacticalRisk& risk : risks) {
    if (needsConfirmation(plan, position, risk.square)) {
      if (!check.settled) {
        ++tally.pending;
      } else if (check.find(risk.square)) {
        ++tally.confirmed;
      } else {
        continue;
      }
    }
    tally.shown.push_back(risk);
  }
  return tally;
}

}  // namespace tarn::scene
