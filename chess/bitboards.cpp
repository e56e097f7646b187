#include "chess/bitboards.h"

#include <array>
#include <cstdlib>

namespace tarn::chess::bits {
namespace {

struct Tables {
  std::array<Bitboard, 64> knight{};
  std::array<Bitboard, 64> king{};
  std::array<std::array<Bitboard, 64>, 2> pawn{};
  // Rays from each square, directions N, E, NE, NW (increasing) then S, W, SW, SE (decreasing).
  std::array<std::array<Bitboard, 64>, 8> ray{};
  std::array<std::array<Bitboard, 64>, 64> between{};
  std::array<std::array<Bitboard, 64>, 64> line{};

  Tables() {
    constexpr int kDirections[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};
    auto onBoard = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    for (int s = 0; s < 64; ++s) {
      const int f = s % 8, r = s / 8;
      for (auto [df, dr] : {std::pair{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}}) {
        if (onBoard(f + df, r + dr)) knight[s] |= bit(static_cast<Square>((r + dr) * 8 + f + df));
      }
      for (int dr = -1; dr <= 1; ++dr) {
        for (int df = -1; df <= 1; ++df) {
          if ((df || dr) && onBoard(f + df, r + dr)) king[s] |= bit(static_cast<Square>((r + dr) * 8 + f + df));
        }
      }
      for (int df : {-1, 1}) {
        if (onBoard(f + df, r + 1)) pawn[kWhite][s] |= bit(static_cast<Square>((r + 1) * 8 + f + df));
        if (onBoard(f + df, r - 1)) pawn[kBlack][s] |= bit(static_cast<Square>((r - 1) * 8 + f + df));
      }
      for (int d = 0; d < 8; ++d) {
        Bitboard walked = 0;
        for (int ff = f + kDirections[d][0], rr = r + kDirections[d][1]; onBoard(ff, rr);
             ff += kDirections[d][0], rr += kDirections[d][1]) {
          const Square t = static_cast<Square>(rr * 8 + ff);
          between[s][t] = walked;
          walked |= bit(t);
          ray[d][s] |= bit(t);
        }
      }
    }
    for (int s = 0; s < 64; ++s) {
      for (int d = 0; d < 4; ++d) {
        Bitboard full = ray[d][s] | ray[d + 4][s] | bit(static_cast<Square>(s));
        for (Bitboard b = ray[d][s] | ray[d + 4][s]; b;) line[s][popLowest(b)] = full;
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Attacks along one ray, stopping at (and including) the first blocker.
inline Bitboard rayAttacks(int direction, Square s, Bitboard occupied) {
  const auto& ray = tables().ray[direction];
  Bitboard attacks = ray[s];
  Bitboard blockers = attacks & occupied;
  if (blockers) {
    Square first = direction < 4 ? lowest(blockers) : static_cast<Square>(63 - std::countl_zero(blockers));
    attacks ^= ray[first];
  }
  return attacks;
}

}  // namespace

Bitboard knightAttacks(Square s) { return tables().knight[s]; }
Bitboard kingAttacks(Square s) { return tables().king[s]; }
Bitboard pawnAttacks(Color color, Square s) { return tables().pawn[color][s]; }

Bitboard bishopAttacks(Square s, Bitboard occupied) {
  return rayAttacks(2, s, occupied) | rayAttacks(3, s, occupied) | rayAttacks(6, s, occupied) |
         rayAttacks(7, s, occupied);
}

Bitboard rookAttacks(Square s, Bitboard occupied) {
  return rayAttacks(0, s, occupied) | rayAttacks(1, s, occupied) | rayAttacks(4, s, occupied) |
         rayAttacks(5, s, occupied);
}

Bitboard between(Square a, Square b) { return tables().between[a][b]; }
Bitboard line(Square a, Square b) { return tables().line[a][b]; }

Board::Board(const Position& position) {
  regular = position.sideToMove <= kBlack;
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& p = position.board[s];
    if (!p) continue;
    if (p->color > kBlack || p->type == kNoPiece || p->type > kKing) {
      regular = false;
      continue;
    }
    byColor[p->color] |= bit(s);
    byType[p->type] |= bit(s);
  }
  occupied = byColor[0] | byColor[1];
}

Bitboard Board::attackersOf(Square s, Color color, Bitboard occupancy) const {
  const Bitboard own = byColor[color];
  const Bitboard diagonal = byType[kBishop] | byType[kQueen];
  const Bitboard straight = byType[kRook] | byType[kQueen];
  return own & ((pawnAttacks(opposite(color), s) & byType[kPawn]) | (knightAttacks(s) & byType[kKnight]) |
                (kingAttacks(s) & byType[kKing]) | (bishopAttacks(s, occupancy) & diagonal) |
                (rookAttacks(s, occupancy) & straight));
}

}  // namespace tarn::chess::bits
