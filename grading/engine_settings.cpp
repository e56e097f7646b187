#include "grading/engine_settings.h"

#include <algorithm>
#include <limits>

namespace tarn {
namespace {

constexpr std::int32_t kGradingMultiPv = 2;
constexpr std::int64_t kNodesPerMove = 64;

}  // namespace

EngineId effectiveGradingEngine(EngineId nativeEngine, const GradingPreferences& preferences) {
  if (nativeEngine == EngineId::kMaia && gradingSwitchOn(preferences)) return EngineId::kStockfish;
  return nativeEngine;
}

std::int32_t effectiveMultiPv(std::int32_t multiPv, const GradingPreferences& preferences,
                              std::size_t legalMoveCount) {
  if (legalMoveCount == 0) return 1;
  const std::int32_t wanted = gradingSwitchOn(preferences) ? std::max(multiPv, kGradingMultiPv) : multiPv;
  if (wanted > 0 && legalMoveCount < static_cast<std::size_t>(wanted)) return static_cast<std::int32_t>(legalMoveCount);
  return wanted;
}

std::int64_t lc0GradingNodeFloor(std::size_t restrictedMoves) {
  return static_cast<std::int64_t>(std::max<std::size_t>(restrictedMoves, 1)) * kNodesPerMove;
}

std::int32_t effectiveLc0Nodes(std::int32_t lc0NodeLimit, const GradingPreferences& preferences,
                               std::size_t restrictedMoves) {
  if (lc0NodeLimit < 1) return 0;
  if (!gradingSwitchOn(preferences)) return lc0NodeLimit;
  const std::int64_t floor = lc0GradingNodeFloor(restrictedMoves);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(lc0NodeLimit, floor), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tarn
