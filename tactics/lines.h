// Internal: geometry shared by the threat analysis and the risk detector.
#pragma once

#include <cstdlib>

#include "chess/types.h"

namespace tarn::lines {

inline bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Throws "invalid square" for a square above 63, before anything reads the board there.
inline void checkSquare(chess::Square square) {
  if (square >= chess::kSquareCount) throw chess::Error("invalid square");
}

// The unit step from `from` towards `to` when both lie on one file, rank or
// diagonal; false otherwise (and for the same square).
inline bool lineStep(chess::Square from, chess::Square to, int& stepFile, int& stepRank) {
  const int df = static_cast<int>(chess::fileOf(to)) - static_cast<int>(chess::fileOf(from));
  const int dr = static_cast<int>(chess::rankOf(to)) - static_cast<int>(chess::rankOf(from));
  if ((df == 0 && dr == 0) || (df != 0 && dr != 0 && std::abs(df) != std::abs(dr))) return false;
  stepFile = (df > 0) - (df < 0);
  stepRank = (dr > 0) - (dr < 0);
  return true;
}

// Whether a piece of `type` moves along the line with this step.
inline bool slidesAlong(chess::PieceType type, int stepFile, int stepRank) {
  const bool diagonal = stepFile != 0 && stepRank != 0;
  return type == chess::kQueen || (type == chess::kBishop && diagonal) || (type == chess::kRook && !diagonal);
}

}  // namespace tarn::lines
