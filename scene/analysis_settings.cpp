#include "scene/analysis_settings.h"

#include <algorithm>

namespace tarn::scene {

bool gradingSwitchOn(const ScenePreferences& p) {
  return p.showBlunderDetection || p.showOpponentMoveEvaluation || p.showPreMoveBlunderHints;
}

std::string analysisEngine(const SceneRequest& request) {
  const std::string& native = request.preferences.engine.nativeEngine;
  if (native == "maia" && gradingSwitchOn(request.preferences)) return "stockfish";
  return native;
}

std::int32_t requestedMultiPv(const SceneRequest& request) {
  if (analysisEngine(request) == "maia") return 1;
  const std::int32_t asked = request.preferences.engine.multiPv;
  return gradingSwitchOn(request.preferences) ? std::max(asked, 2) : asked;
}

std::int32_t effectiveMultiPv(const SceneRequest& request, std::size_t legalMoveCount) {
  if (legalMoveCount == 0) return 1;
  return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(requestedMultiPv(request)), legalMoveCount));
}

std::int32_t nodeLimit(const SceneRequest& request) {
  const std::string engine = analysisEngine(request);
  if (engine == "maia") return 1;
  if (engine != "lc0") return 0;
  const std::int32_t limit = request.preferences.engine.lc0NodeLimit;
  if (limit == 0) return 0;
  return gradingSwitchOn(request.preferences) ? std::max(limit, 64) : limit;
}

}  // namespace tarn::scene
