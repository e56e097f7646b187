// Bounded searches that prove or refute what an engine line claims for one
// move: a forced mate in N, or a material gain of at least T centipawns.
// Both count every node against a budget and poll the caller's cancel token.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "chess/move.h"
#include "chess/position.h"
#include "engine/analysis.h"
#include "grading/verdict.h"
#include "platform/cancel_token.h"

namespace tarn {

enum class VerifierStatus { kProven = 0, kRefuted = 1, kUnknown = 2 };

inline constexpr std::int64_t kForcedMateNodeBudget = 60000;
inline constexpr std::int32_t kForcedMateMaxMoves = 4;
inline constexpr std::int64_t kMaterialGainNodeBudget = 30000;
inline constexpr std::int32_t kMaterialGainDepth = 5;

struct ForcedMateResult {
  VerifierStatus status = VerifierStatus::kUnknown;
  std::int64_t nodes = 0;
};

// Whether `move` forces mate in `mateIn` (1..4) moves: after it, every
// defence meets a mate within 2 × mateIn − 2 further plies. Unknown outside
// 1..4 or once `budget` nodes are spent; refuted when no piece stands on the
// move's origin.
ForcedMateResult verifyForcedMate(const chess::Position& position, const chess::Move& move, std::int32_t mateIn,
                                  const CancelToken& cancel, std::int64_t budget = kForcedMateNodeBudget);

struct MaterialGainResult {
  VerifierStatus status = VerifierStatus::kUnknown;
  // The mover's material after the line minus before the move.
  std::int32_t gain = 0;
  // The move and the line that keeps the gain.
  std::array<chess::Move, kMaterialGainDepth + 1> line{};
  std::size_t lineLength = 0;
  std::int64_t nodes = 0;
};

// Whether `move` wins at least `threshold` centipawns against every defence
// within `depth` further plies, searching all legal moves. Unknown once
// `budget` nodes are spent; refuted for a threshold below 1 or an empty
// origin square.
MaterialGainResult verifyMaterialGain(const chess::Position& position, const chess::Move& move, std::int32_t threshold,
                                      std::int32_t depth, const CancelToken& cancel,
                                      std::int64_t budget = kMaterialGainNodeBudget);

enum class TacticKind { kMate, kMaterial };

// A tactic the engine's best line claims and a verifier proved: mate in
// `value` moves, or at least `value` centipawns of material.
struct VerifiedTactic {
  TacticKind kind = TacticKind::kMate;
  std::int32_t value = 0;
  friend bool operator==(const VerifiedTactic&, const VerifiedTactic&) = default;
};

// The tactic behind `top`, a line of an analysis of `position` (exact, with a
// legal first move): a mate in N proven by the forced-mate verifier, or a
// replayed material gain of at least max(minimumTacticGainCp, 100) proven by
// the material-gain verifier.
std::optional<VerifiedTactic> findVerifiedTactic(const AnalysisLine& top, const chess::Position& position,
                                                 const GradingPreferences& preferences, const CancelToken& cancel);
// The same for the output's top line.
std::optional<VerifiedTactic> findVerifiedTactic(const AnalysisOutput& output, const chess::Position& position,
                                                 const GradingPreferences& preferences, const CancelToken& cancel);

// Whether the legal move `uci` is refuted by the verifier of `tactic`; an
// unknown answer is no miss.
bool moveMissesTactic(const VerifiedTactic& tactic, const chess::Position& position, std::string_view uci,
                      const CancelToken& cancel);

}  // namespace tarn
