/*
 * Turns a request's engine preferences into search settings. It first projects them onto
 * GradingPreferences and then applies the shared grading rules, so every setting here follows the
 * same grading switch.
 */
#include "scene/request/analysis_settings.h"

#include <limits>

#include "grading/engine_settings.h"

namespace tarn::scene {

GradingPreferences gradingPreferences(const ScenePreferences& p) {
  GradingPreferences g;
  g.blunderThresholdCp = p.engine.blunderThresholdCp;
  g.minimumTacticGainCp = p.engine.minimumTacticGainCp;
  g.showBlunderDetection = p.showBlunderDetection;
  g.showOpponentMoveEvaluation = p.showOpponentMoveEvaluation;
  g.showPreMoveBlunderHints = p.showPreMoveBlunderHints;
  return g;
}

bool gradingSwitchOn(const ScenePreferences& p) { return tarn::gradingSwitchOn(gradingPreferences(p)); }

EngineId analysisEngine(const SceneRequest& request) {
  return effectiveGradingEngine(request.preferences.engine.nativeEngine, gradingPreferences(request.preferences));
}

std::int32_t requestedMultiPv(const SceneRequest& request) {
  // Maia is answered first with one line, before the grading rules are consulted.
  if (analysisEngine(request) == EngineId::kMaia) return 1;
  // The largest size_t is passed as the legal move count, so this yields the value before any cap
  // by the position.
  return tarn::effectiveMultiPv(request.preferences.engine.multiPv, gradingPreferences(request.preferences),
                                std::numeric_limits<std::size_t>::max());
}

std::int32_t effectiveMultiPv(const SceneRequest& request, std::size_t legalMoveCount) {
  if (analysisEngine(request) == EngineId::kMaia) return 1;
  return tarn::effectiveMultiPv(request.preferences.engine.multiPv, gradingPreferences(request.preferences),
                                legalMoveCount);
}

std::int32_t nodeLimit(const SceneRequest& request) {
  const EngineId engine = analysisEngine(request);
  if (engine == EngineId::kMaia) return 1;
  // Any engine other than Maia and lc0 gets 0, not only Stockfish.
  if (engine != EngineId::kLc0) return 0;
  return effectiveLc0Nodes(request.preferences.engine.lc0NodeLimit, gradingPreferences(request.preferences), 0);
}

}  // namespace tarn::scene
