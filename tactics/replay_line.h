// Engine lines replayed move by move under the rules: what each ply did
// (check, mate, capture) and the material it won or lost for one side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"

namespace tarn {

inline constexpr std::size_t kMaxReplayPlies = 64;

// One ply of a replayed line.
struct ReplayedPly {
  chess::Move move;
  std::string uci;
  std::string san;
  bool check = false;
  bool mate = false;
  bool stalemate = false;
  // The perspective colour's material balance after this ply minus its
  // balance before the first ply (centipawns).
  std::int32_t materialGain = 0;
  std::uint32_t legalReplies = 0;
  bool capture = false;
  chess::Square captureSquare = 0;  // en passant: the square of the taken pawn
  std::optional<chess::Piece> captured;
};

// Own minus opponent material of `color`: pawn 100, knight 320, bishop 330,
// rook 500, queen 900, king 0.
std::int32_t materialBalance(const chess::Position& position, chess::Color color);

// Applies the UCI moves one by one; stops at the first move that is not
// legal, after a ply that mates or stalemates, or at `plyLimit` plies.
std::vector<ReplayedPly> replayLine(const chess::Position& position, const std::vector<std::string>& moves,
                                    chess::Color perspective, std::size_t plyLimit = kMaxReplayPlies);

// Whether a line of `moveCount` moves replayed: every move was recorded, or
// the last recorded ply mates or stalemates.
bool lineReplays(const std::vector<ReplayedPly>& plies, std::size_t moveCount);

// The position after each recorded ply, rebuilt from `position`.
std::vector<chess::Position> replayedPositions(const chess::Position& position, const std::vector<ReplayedPly>& plies);

}  // namespace tarn
