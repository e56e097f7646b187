#include "chess/attacks.h"

#include <cstdlib>

#include "chess/bitboards.h"

namespace tarn::chess {

bool attacksSquare(const Position& position, Square from, Piece piece, Square target) {
  if (from >= kSquareCount || target >= kSquareCount || from == target || piece.type == kNoPiece) return false;
  const int df = static_cast<int>(fileOf(target)) - static_cast<int>(fileOf(from));
  const int dr = static_cast<int>(rankOf(target)) - static_cast<int>(rankOf(from));
  const int adf = std::abs(df), adr = std::abs(dr);
  bool slides = false;
  switch (piece.type) {
    case kPawn: return dr == (piece.color == kWhite ? 1 : -1) && adf == 1;
    case kKnight: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case kKing: return std::max(adf, adr) == 1;
    case kBishop: slides = adf == adr; break;
    case kRook: slides = df == 0 || dr == 0; break;
    case kQueen: slides = adf == adr || df == 0 || dr == 0; break;
    default: return false;
  }
  if (!slides) return false;
  const int stepFile = (df > 0) - (df < 0), stepRank = (dr > 0) - (dr < 0);
  int f = static_cast<int>(fileOf(from)) + stepFile, r = static_cast<int>(rankOf(from)) + stepRank;
  for (; f != static_cast<int>(fileOf(target)) || r != static_cast<int>(rankOf(target)); f += stepFile, r += stepRank) {
    if (position.board[static_cast<Square>(r * 8 + f)]) return false;
  }
  return true;
}

namespace {

// The literal scan over every square; used when the board holds values the
// bitboard view cannot represent.
bool scanAttacked(const Position& position, Square square, Color color, std::vector<Square>* all) {
  bool found = false;
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& p = position.board[s];
    if (p && p->color == color && attacksSquare(position, s, *p, square)) {
      if (!all) return true;
      all->push_back(s);
      found = true;
    }
  }
  return found;
}

}  // namespace

bool isSquareAttacked(const Position& position, Square square, Color color) {
  if (square >= kSquareCount) return false;
  bits::Board board(position);
  if (!board.regular || color > kBlack) return scanAttacked(position, square, color, nullptr);
  return board.attackersOf(square, color, board.occupied) != 0;
}

std::vector<Square> attackersOf(const Position& position, Square square, Color color) {
  std::vector<Square> squares;
  if (square >= kSquareCount) return squares;
  bits::Board board(position);
  if (!board.regular || color > kBlack) {
    scanAttacked(position, square, color, &squares);
    return squares;
  }
  for (bits::Bitboard b = board.attackersOf(square, color, board.occupied); b;) squares.push_back(bits::popLowest(b));
  return squares;
}

bool reference::isSquareAttacked(const Position& position, Square square, Color color) {
  return square < kSquareCount && scanAttacked(position, square, color, nullptr);
}

bool isInCheck(const Position& position, Color color) {
  // One bitboard view serves both the king search and the attack test.
  bits::Board board(position);
  if (!board.regular || color > kBlack) {
    auto king = findKing(position, color);
    return !king || scanAttacked(position, *king, opposite(color), nullptr);
  }
  const bits::Bitboard kings = board.pieces(color, kKing);
  if (kings == 0) return true;
  return board.attackersOf(bits::lowest(kings), opposite(color), board.occupied) != 0;
}

}  // namespace tarn::chess
