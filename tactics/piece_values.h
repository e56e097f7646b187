// The two piece-value scales: points drive the tactical rules, centipawns
// order lists.
#pragma once

#include <cstdint>

#include "chess/types.h"

namespace tarn {

// pawn 1, knight 3, bishop 3, rook 5, queen 9, king 100, none 0.
constexpr std::int32_t pointValue(chess::PieceType type) {
  constexpr std::int32_t kPoints[] = {0, 1, 3, 3, 5, 9, 100};
  return type <= chess::kKing ? kPoints[type] : 0;
}

// pawn 100, knight 320, bishop 330, rook 500, queen 900, king 0, none 0.
constexpr std::int32_t centipawnValue(chess::PieceType type) {
  constexpr std::int32_t kCentipawns[] = {0, 100, 320, 330, 500, 900, 0};
  return type <= chess::kKing ? kCentipawns[type] : 0;
}

}  // namespace tarn
