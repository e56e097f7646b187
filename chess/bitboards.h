// Internal: attack tables and a bitboard view of a position, used by the fast
// paths of attack detection and move generation.
#pragma once

#include <bit>
#include <cstdint>

#include "chess/position.h"

namespace tarn::chess::bits {

using Bitboard = std::uint64_t;

constexpr Bitboard bit(Square s) { return Bitboard{1} << s; }
inline Square lowest(Bitboard b) { return static_cast<Square>(std::countr_zero(b)); }
inline Square popLowest(Bitboard& b) {
  Square s = lowest(b);
  b &= b - 1;
  return s;
}

// Slider attacks by multiplication: the occupancy of the relevant squares
// times a magic number indexes a table of the attack sets.
struct Magic {
  Bitboard mask;
  Bitboard magic;
  const Bitboard* attacks;
  unsigned shift;
  unsigned index(Bitboard occupied) const { return static_cast<unsigned>(((occupied & mask) * magic) >> shift); }
};

// Every fixed attack set, filled before main; the hot paths read it inline.
struct AttackTables {
  Bitboard knight[64];
  Bitboard king[64];
  Bitboard pawn[2][64];
  Bitboard between[64][64];
  Bitboard line[64][64];
  Magic bishop[64];
  Magic rook[64];
};
extern const AttackTables& kAttacks;

inline Bitboard knightAttacks(Square s) { return kAttacks.knight[s]; }
inline Bitboard kingAttacks(Square s) { return kAttacks.king[s]; }
// Squares a pawn of `color` on `s` attacks (diagonally forward).
inline Bitboard pawnAttacks(Color color, Square s) { return kAttacks.pawn[color][s]; }
inline Bitboard bishopAttacks(Square s, Bitboard occupied) {
  const Magic& m = kAttacks.bishop[s];
  return m.attacks[m.index(occupied)];
}
inline Bitboard rookAttacks(Square s, Bitboard occupied) {
  const Magic& m = kAttacks.rook[s];
  return m.attacks[m.index(occupied)];
}
// Ray directions: 0 N, 1 E, 2 NE, 3 NW run towards higher squares; 4 S,
// 5 W, 6 SW, 7 SE towards lower ones.
enum Direction : int { kNorth = 0, kEast = 1, kNorthEast = 2, kNorthWest = 3, kSouth = 4, kWest = 5, kSouthWest = 6, kSouthEast = 7 };
// Squares along one ray from `s`, up to and including the first occupied one.
Bitboard rayAttacks(int direction, Square s, Bitboard occupied);
constexpr bool towardsHigherSquares(int direction) { return direction < 4; }

// Knight and king destinations of `s` in the fixed step order of move
// generation; `count` entries are used.
struct StepTargets {
  Square squares[8];
  int count;
};
const StepTargets& knightTargets(Square s);
const StepTargets& kingTargets(Square s);

// Squares strictly between two squares on a common line, else 0.
inline Bitboard between(Square a, Square b) { return kAttacks.between[a][b]; }
// The whole line through two squares on a common line, else 0.
inline Bitboard line(Square a, Square b) { return kAttacks.line[a][b]; }

// The position as bitboards. `regular` holds when every piece has colour 0
// or 1 and a type from pawn to king, and the side to move is 0 or 1: only
// then do the fast paths apply.
struct Board {
  Bitboard byColor[2] = {0, 0};
  Bitboard byType[7] = {0, 0, 0, 0, 0, 0, 0};
  Bitboard occupied = 0;
  bool regular = true;

  explicit Board(const Position& position);
  Bitboard pieces(Color c, PieceType t) const { return byColor[c] & byType[t]; }
  // Pieces of `color` attacking `s` with the given occupancy.
  Bitboard attackersOf(Square s, Color color, Bitboard occupancy) const;
};

}  // namespace tarn::chess::bits
