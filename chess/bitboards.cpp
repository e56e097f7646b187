#include "chess/bitboards.h"

#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  std::array<StepTargets, 64> knightOrder{};
  std::array<StepTargets, 64> kingOrder{};

  Tables() {
    constexpr int kDirections[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};
    auto onBoard = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    for (int s = 0; s < 64; ++s) {
      const int f = s % 8, r = s / 8;
      for (auto [df, dr] : {std::pair{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}}) {
        if (!onBoard(f + df, r + dr)) continue;
        const Square t = static_cast<Square>((r + dr) * 8 + f + df);
        knight[s] |= bit(t);
        knightOrder[s].squares[knightOrder[s].count++] = t;
      }
      for (int dr = -1; dr <= 1; ++dr) {
        for (int df = -1; df <= 1; ++df) {
          if (!(df || dr) || !onBoard(f + df, r + dr)) continue;
          const Square t = static_cast<Square>((r + dr) * 8 + f + df);
          king[s] |= bit(t);
          kingOrder[s].squares[kingOrder[s].count++] = t;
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

// Built before main: the hot paths read it without a guard.
const Tables kTables;
inline const Tables& tables() { return kTables; }

}  // namespace

Bitboard rayAttacks(int direction, Square s, Bitboard occupied) {
  const auto& ray = tables().ray[direction];
  Bitboard attacks = ray[s];
  Bitboard blockers = attacks & occupied;
  if (blockers) {
    Square first = direction < 4 ? lowest(blockers) : static_cast<Square>(63 - std::countl_zero(blockers));
    attacks ^= ray[first];
  }
  return attacks;
}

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

const StepTargets& knightTargets(Square s) { return tables().knightOrder[s]; }
const StepTargets& kingTargets(Square s) { return tables().kingOrder[s]; }

Bitboard between(Square a, Square b) { return tables().between[a][b]; }
Bitboard line(Square a, Square b) { return tables().line[a][b]; }

namespace {

// Bit s of the result is set where bytes[s] == value.
inline Bitboard bytesEqual(const std::uint8_t (&bytes)[64], std::uint8_t value) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  Bitboard result = 0;
  for (int chunk = 0; chunk < 4; ++chunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + chunk * 16));
    const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
    result |= Bitboard{mask} << (chunk * 16);
  }
  return result;
#else
  Bitboard result = 0;
  for (int s = 0; s < 64; ++s) result |= Bitboard{bytes[s] == value} << s;
  return result;
#endif
}

}  // namespace

Board::Board(const Position& position) {
  // Gather colour and type bytes first (independent stores), then turn each
  // value into a bitboard with byte compares: no read-modify-write chains.
  std::uint8_t engaged[64];
  std::uint8_t colors[64];
  std::uint8_t types[64];
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& p = position.board[s];
    engaged[s] = p.has_value();
    colors[s] = p.has_value() ? p->color : 0;
    types[s] = p.has_value() ? p->type : 0;
  }
  // A piece whose colour is neither side or whose type is not pawn..king.
  const Bitboard occupiedSquares = ~bytesEqual(engaged, 0);
  const Bitboard known = bytesEqual(colors, kWhite) | bytesEqual(colors, kBlack);
  Bitboard typed = 0;
  for (PieceType t = kPawn; t <= kKing; ++t) typed |= byType[t] = bytesEqual(types, t) & occupiedSquares;
  const bool odd = (occupiedSquares & ~(known & typed)) != 0;
  regular = !odd && position.sideToMove <= kBlack;
  byColor[0] = bytesEqual(colors, kWhite) & occupiedSquares;
  byColor[1] = bytesEqual(colors, kBlack) & occupiedSquares;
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
