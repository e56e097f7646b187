// How a request's engine preferences turn into search settings; shared by
// request comparison and the analysis runs. The grading rules themselves
// live with the graders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "grading/verdict.h"
#include "scene/request/request.h"

namespace tarn::scene {

// The preferences the graders read.
GradingPreferences gradingPreferences(const ScenePreferences& preferences);
// A switch that asks for grading moves, which needs more than one line.
bool gradingSwitchOn(const ScenePreferences& preferences);
// `nativeEngine`, with Maia replaced by Stockfish when grading is asked for.
EngineId analysisEngine(const SceneRequest& request);
// `multiPv`, raised to 2 when grading is asked for; 1 for Maia. Before the
// cap by the position's legal moves.
std::int32_t requestedMultiPv(const SceneRequest& request);
// requestedMultiPv capped at the legal move count (1 when there is none).
std::int32_t effectiveMultiPv(const SceneRequest& request, std::size_t legalMoveCount);
// Nodes per search: lc0's limit (raised to 64 when grading, 0 = none), 1 for
// Maia, 0 for Stockfish.
std::int32_t nodeLimit(const SceneRequest& request);

}  // namespace tarn::scene
