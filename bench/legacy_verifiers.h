// The verifiers as they were before the bounded proof search: plain
// full-width searches over every legal move, kept so that the verifier bench
// can print both side by side.
#pragma once

#include "grading/verifiers.h"

namespace tarn::legacy {

ForcedMateResult verifyForcedMate(const chess::Position& position, const chess::Move& move, std::int32_t mateIn,
                                  const CancelToken& cancel, std::int64_t budget = kForcedMateNodeBudget);

MaterialGainResult verifyMaterialGain(const chess::Position& position, const chess::Move& move, std::int32_t threshold,
                                      std::int32_t depth, const CancelToken& cancel,
                                      std::int64_t budget = kMaterialGainNodeBudget);

}  // namespace tarn::legacy
