// What the analyses of one scene build produced so far: the state the scene
// build reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/analysis.h"

namespace tarn::scene {

// A finished search together with what was asked of it.
struct AnalysisRecord {
  AnalysisRequest request;
  AnalysisOutput output;
};

struct AnalysisState {
  std::optional<AnalysisRecord> baseline;
  std::optional<AnalysisRecord> restricted;  // the search over the validation candidates
  // Searches of the positions around the played moves, in the order applied.
  std::vector<AnalysisRecord> recoveries;
  bool analysisRunning = false;
  bool preMoveAnalysisPending = false;
  std::optional<std::string> error;  // an engine failure's code or the recovery text
  bool errorRetryable = false;
};

}  // namespace tarn::scene
