// Engine confirmation of a static tactical risk: an analysis line that
// starts on the risk, replays legally, shows the motif the risk's kind
// promises and wins (mate, score or material).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "chess/position.h"
#include "engine/analysis.h"
#include "tactics/risks.h"

namespace tarn {

struct RiskConfirmationContext {
  bool validationEnabled = false;
  bool analysisReady = false;
  AnalysisOutput analysis;  // of `position`
  chess::Position position;
  std::int32_t bestScoreCp = 0;              // the best line's score, mate scores mapped to centipawns
  std::vector<AnalysisLine> referenceLines;  // the caller's three chosen lines of `analysis`
};

// A line's score from the analysed side to move, mate in N mapped to
// (1000 - min(N, 99)) * 100 and being mated to the negative counterpart.
std::int32_t lineScoreCp(const AnalysisLine& line);

// The least node count an "lc0" line must report to be trusted: the node
// limit over (restricted moves, or lines, times 16), clamped to 64..512; 64
// without a node limit.
std::int64_t minimumLineNodes(const AnalysisOutput& analysis);

// The highest-scoring line of the analysis that confirms `risk`, or none.
std::optional<AnalysisLine> confirmRiskWithEngine(const RiskConfirmationContext& context, const TacticalRisk& risk);

}  // namespace tarn
