// The engine, line count and node limit that grading needs from a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include "engine/engine_id.h"
#include "grading/verdict.h"

namespace tarn {

// `nativeEngine`, except that Maia gives way to Stockfish when a grading
// switch is on: grading needs a full-strength engine.
EngineId effectiveGradingEngine(EngineId nativeEngine, const GradingPreferences& preferences);

// `multiPv`, at least 2 when a grading switch is on, capped at the legal
// move count (1 when there is none).
std::int32_t effectiveMultiPv(std::int32_t multiPv, const GradingPreferences& preferences,
                              std::size_t legalMoveCount);

// The lc0 node limit: 0 (none) below 1; with a grading switch on at least
// 64 nodes per restricted move (at least one move).
std::int32_t effectiveLc0Nodes(std::int32_t lc0NodeLimit, const GradingPreferences& preferences,
                               std::size_t restrictedMoves);

}  // namespace tarn
