// Engine lines replayed on the board: each move checked by the move rules
// and described ply by ply, so that graders and explanations read facts of
// the line instead of trusting its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"

namespace tarn {

// The longest line a replay follows.
inline constexpr std::size_t kReplayPlyLimit = 64;

// Own minus opponent material in centipawns: pawn 100, knight 320,
// bishop 330, rook 500, queen 900, king 0.
std::int32_t materialBalance(const chess::Position& position, chess::Color color);

// One replayed ply.
struct ReplayedPly {
  chess::Move move;
  std::string uci;
  std::string san;
  bool givesCheck = false;
  bool givesMate = false;
  bool givesStalemate = false;
  // The perspective colour's material balance after this ply minus its
  // balance before the first ply.
  std::int32_t materialDelta = 0;
  std::size_t legalReplies = 0;
  bool isCapture = false;
  std::optional<chess::Square> captureSquare;  // the taken pawn's square for en passant
  std::optional<chess::Piece> capturedPiece;
};

// Applies the UCI moves one by one from `position`, recording each ply.
// Stops at the first move that is not legal, after a ply that mates or
// stalemates, or after `plyLimit` plies.
std::vector<ReplayedPly> replayLine(const chess::Position& position, std::span<const std::string> moves,
                                    chess::Color perspective, std::size_t plyLimit = kReplayPlyLimit);

// Whether a replay covers the whole line: every move was recorded, or the
// last recorded ply ended the game.
bool replaysFully(std::span<const std::string> moves, std::span<const ReplayedPly> plies);

// replayLine followed by replaysFully, for callers that need only the answer.
bool lineReplays(const chess::Position& position, std::span<const std::string> moves,
                 std::size_t plyLimit = kReplayPlyLimit);

}  // namespace tarn
