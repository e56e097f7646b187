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

// The nodes grading needs from Lc0 for `restrictedMoves` moves searched
// together: 64 per move (at least one move).
std::int64_t lc0GradingNodeFloor(std::size_t restrictedMoves);

// The lc0 node limit: 0 (none) below 1; with a grading switch on at least
// lc0GradingNodeFloor(restrictedMoves).
std::int32_t effectiveLc0Nodes(std::int32_t lc0NodeLimit, const GradingPreferences& preferences,
                               std::size_t restrictedMoves);

}  // namespace tarn
