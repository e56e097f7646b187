// Move-path enumeration, the standard proof of a move generator.
#pragma once

#include <cstdint>

#include "chess/position.h"

namespace tarn::chess {

// Leaf nodes `depth` plies below `position`. The last ply counts legalMoves
// instead of applying each move.
std::uint64_t perft(const Position& position, int depth);

}  // namespace tarn::chess
