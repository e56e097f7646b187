#include "grading/engine_line_gain.h"

#include <limits>
#include <vector>

#include "tactics/replay_line.h"

namespace tarn {

bool lineEndsWithGain(const chess::Position& position, const AnalysisLine& line, std::int32_t threshold) {
  if (!line.score.isExact() || line.pv.empty()) return false;
  const std::vector<ReplayedPly> plies = replayLine(position, line.pv, position.sideToMove);
  return lineReplays(plies, line.pv.size()) && plies.back().materialGain >= threshold;
}

bool engineLineKeepsGain(const chess::Position& position, const AnalysisLine& line, std::int32_t threshold) {
  // A mate keeps any gain, whatever it gives up on the way.
  if (line.score.isMate()) {
    return line.score.value > 0 && lineEndsWithGain(position, line, std::numeric_limits<std::int32_t>::min());
  }
  return line.score.isCp() && line.score.value >= kLeastEngineLineGainCp && lineEndsWithGain(position, line, threshold);
}

}  // namespace tarn
