// Whether a search went deep enough to grade moves on.
#pragma once

#include "engine/analysis.h"

namespace tarn {

// The best line is exact, deep and long enough, and the search reached the
// requested depth (Stockfish, cloud) or node count (Lc0).
bool meetsEvidenceFloor(const AnalysisRequest& request, const AnalysisOutput& output);
// A search restricted to candidate moves: the same floor, and for Lc0 at
// least 64 nodes spent on every candidate.
bool meetsRestrictedEvidenceFloor(const AnalysisRequest& request, const AnalysisOutput& output);

}  // namespace tarn
