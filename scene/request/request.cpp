#include "scene/request/request.h"

#include <algorithm>

#include "scene/request/analysis_settings.h"

namespace tarn::scene {
namespace {

// Sorted copies, so that sets compare as sets.
std::vector<std::uint32_t> pieceKeys(const SceneObservation& o) {
  std::vector<std::uint32_t> keys;
  keys.reserve(o.pieces.size());
  for (const auto& p : o.pieces) keys.push_back(p.square << 16 | std::uint32_t{p.piece.color} << 8 | p.piece.type);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<chess::Square> sortedSquares(std::vector<chess::Square> squares) {
  std::sort(squares.begin(), squares.end());
  return squares;
}

}  // namespace

bool sameObservation(const SceneRequest& a, const SceneRequest& b) {
  const SceneObservation& x = a.observation;
  const SceneObservation& y = b.observation;
  return a.sessionId == b.sessionId && a.interaction.reset == b.interaction.reset &&
         a.interaction.resetToken == b.interaction.resetToken && x.fenCandidate == y.fenCandidate &&
         x.sideToMoveCandidate == y.sideToMoveCandidate && x.trainingPosition == y.trainingPosition &&
         x.lessonPosition == y.lessonPosition && pieceKeys(x) == pieceKeys(y) &&
         sortedSquares(x.lastMoveSquares) == sortedSquares(y.lastMoveSquares);
}

bool sameSceneInputs(const SceneRequest& a, const SceneRequest& b) {
  if (!sameObservation(a, b)) return false;
  if (a.observation.detectedPlayerColor != b.observation.detectedPlayerColor) return false;
  if (a.interaction.selectedSquare != b.interaction.selectedSquare) return false;
  if (a.interaction.selectedSquare && a.observation.hints.empty() != b.observation.hints.empty()) return false;
  const SceneEnginePreferences& x = a.preferences.engine;
  const SceneEnginePreferences& y = b.preferences.engine;
  const EngineId engine = analysisEngine(a);
  if (x.nativeEngine != y.nativeEngine || engine != analysisEngine(b)) return false;
  if (x.hashMb != y.hashMb || x.timeoutMs != y.timeoutMs || x.threads != y.threads) return false;
  if (engine == EngineId::kMaia) return true;
  if (requestedMultiPv(a) != requestedMultiPv(b) || nodeLimit(a) != nodeLimit(b)) return false;
  return nodeLimit(a) != 0 || (x.depth == y.depth && x.moveTimeMs == y.moveTimeMs);
}

}  // namespace tarn::scene
