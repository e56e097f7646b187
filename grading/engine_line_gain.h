// Whether the engine's own line for a move backs a material claim. A bounded
// verifier sees a few plies; the engine's longer line is what catches a piece
// trapped or a gain given back beyond that horizon.
#pragma once

#include <cstdint>

#include "chess/position.h"
#include "engine/analysis.h"

namespace tarn {

// The least the engine must rate a line, for the side to move, for the line
// to count as winning material.
inline constexpr std::int32_t kLeastEngineLineGainCp = 100;

// Whether `line`, an engine line of `position` (exact, not empty), replays
// legally up to its end (or to a mate or stalemate on the way) and leaves
// the side to move at least `threshold` centipawns of material up on it.
bool lineEndsWithGain(const chess::Position& position, const AnalysisLine& line, std::int32_t threshold);

// Whether the engine's own line for its first move keeps a claimed gain of
// `threshold`: it replays, and it is a mate for the side to move, or it is
// scored at least kLeastEngineLineGainCp and ends with at least `threshold`
// of material won (lineEndsWithGain).
bool engineLineKeepsGain(const chess::Position& position, const AnalysisLine& line, std::int32_t threshold);

}  // namespace tarn
