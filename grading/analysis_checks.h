// Tests that decide whether analyses can be graded on at all: complete
// searches, the same engine and settings on both sides, lines that do not
// run through a repeated position.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "chess/position.h"
#include "engine/analysis.h"
#include "engine/engine_traits.h"

namespace tarn {

// An analysis with the request it answered: the output copies only part of
// the request, and grading compares settings only the request holds.
struct GradedAnalysis {
  const AnalysisRequest& request;
  const AnalysisOutput& output;
};

// The network an lc0 descriptor loads ("--weights=" argument); none otherwise.
std::optional<std::string> networkName(const EngineDescriptor& engine);

// How `output`'s lines grade moves, by the provider that answered it.
inline GradingScale gradingScale(const AnalysisOutput& output) { return providerTraits(output.engine.id).grading; }

// Same non-empty provider and engine name; for neural engines also the same
// network when both name one.
bool sameEngineIdentity(const AnalysisOutput& a, const AnalysisOutput& b);

// Same non-empty engine, MultiPV, hash, time-out and threads; then the same
// positive node limit, or without one on either side the same depth and
// move time.
bool sameSearchSettings(const AnalysisRequest& a, const AnalysisRequest& b);

// The depth a search must reach: the requested depth, capped at 10 when a
// move time was set.
std::int32_t requiredDepth(const AnalysisRequest& request);

// The search finished with a usable best line: exact, deep enough for its
// provider, with win/draw/loss and node counts where lc0 needs them.
bool isAnalysisComplete(const AnalysisRequest& request, const AnalysisOutput& output);

// Whether playing `moves` from `position` meets a position twice (placement,
// side to move, castling and en-passant square), or meets an illegal move.
bool pvRepeatsPosition(const chess::Position& position, std::span<const std::string> moves);

}  // namespace tarn
