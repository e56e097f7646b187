// What a request asks of its scene, decided once after tracking: whether
// the position may be analysed, whose colour the player has, which engine
// searches, and which of the engine-backed families apply. Every step of the
// run reads these answers from the plan instead of re-deriving them from the
// preferences.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "chess/types.h"
#include "engine/engine_id.h"
#include "scene/request/request.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {

// Why a tracked position may not be analysed.
enum class Gate : std::uint8_t { kPositionTransitionPending, kPositionSideUnverified, kPlayerColorUnresolved };

inline constexpr std::array<std::string_view, 3> kGateCodes = {"position_transition_pending",
                                                               "position_side_unverified", "player_color_unresolved"};

// The wire code of `gate` ("position_transition_pending", ...).
constexpr std::string_view gateCodeName(Gate gate) { return kGateCodes[static_cast<std::size_t>(gate)]; }

struct ScenePlan {
  // The gate that holds the tracked position back; none when it may be
  // analysed (tracked, side verified, no board transition pending, player
  // colour resolved).
  std::optional<Gate> gate;
  // The player's colour (resolvePlayerColor); none holds the scene at the gate.
  std::optional<chess::Color> player;
  // `nativeEngine`, with Maia replaced by Stockfish when grading is asked for.
  EngineId engine = EngineId::kStockfish;
  // A switch asks for grading moves (the played moves or the hinted ones).
  bool grading = false;
  // The preferences ask for anything an engine must answer. Says nothing of
  // the gate or of a finished game.
  bool engineWork = false;
  // Pre-move verdicts are shown (never with Maia, which grading replaces).
  bool preMoveHints = false;
  // The selected piece, when pre-move verdicts are shown and the page's hints
  // belong to it: the scene reports how far its grade can be trusted.
  std::optional<chess::Square> hintedSelection;
  // hintedSelection when that piece's side is to move: its hinted moves are
  // searched and graded.
  std::optional<chess::Square> gradedPiece;
  // Risk markers and their engine validation are on and the engine is not
  // Maia: the engine decides which risks to the side not to move are shown.
  bool riskValidation = false;
  // The position may be analysed and the player is to move.
  bool playerToMove = false;
  // The forced-line search runs: its switch is on, the engine is not Maia
  // and the player is to move.
  bool forcedLine = false;
};

// The plan of `request` over `scene`, the tracker's answer to it. Cheap; a
// caller that changes the request or the scene (another selection, another
// hint piece) makes a new plan for them.
ScenePlan planScene(const SceneRequest& request, const TrackedScene& scene);

}  // namespace tarn::scene
