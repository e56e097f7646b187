#include "chess/bitboards.h"

#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn::chess::bits {
namespace {

// A 64-bit generator for the magic number search (xorshift64*): fixed seeds
// make the tables the same on every run.
class MagicRandom {
 public:
  explicit MagicRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  // Few bits set: such numbers make good magics sooner.
  std::uint64_t sparse() { return next() & next() & next(); }

 private:
  std::uint64_t state_;
};

// Attacks of a slider by walking its rays; only used to fill the tables.
Bitboard slowSliderAttacks(const int (&directions)[4][2], int square, Bitboard occupied) {
  Bitboard attacks = 0;
  for (const auto& d : directions) {
    for (int f = square % 8 + d[0], r = square / 8 + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
      attacks |= bit(static_cast<Square>(r * 8 + f));
      if (occupied & bit(static_cast<Square>(r * 8 + f))) break;
    }
  }
  return attacks;
}

constexpr int kBishopDirections[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr int kRookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr std::size_t kBishopTableSize = 0x1480;
constexpr std::size_t kRookTableSize = 0x19000;

// Finds a magic for every square and fills `table` with the attack sets.
void initMagics(Magic (&magics)[64], Bitboard* table, const int (&directions)[4][2]) {
  constexpr std::uint64_t kSeeds[8] = {728, 10316, 55013, 32803, 12281, 15100, 16645, 255};
  Bitboard occupancy[4096], reference[4096];
  int epoch[4096] = {}, attempt = 0;
  Bitboard* next = table;
  for (int s = 0; s < 64; ++s) {
    const Bitboard rankEdges = (0xFFULL | 0xFF00000000000000ULL) & ~(0xFFULL << (8 * (s / 8)));
    const Bitboard fileEdges = (0x0101010101010101ULL | 0x8080808080808080ULL) & ~(0x0101010101010101ULL << (s % 8));
    Magic& m = magics[s];
    m.mask = slowSliderAttacks(directions, s, 0) & ~(rankEdges | fileEdges);
    m.shift = static_cast<unsigned>(64 - std::popcount(m.mask));
    m.attacks = next;
    // Every subset of the mask (carry-rippler) with its attack set.
    int size = 0;
    Bitboard b = 0;
    do {
      occupancy[size] = b;
      reference[size] = slowSliderAttacks(directions, s, b);
      ++size;
      b = (b - m.mask) & m.mask;
    } while (b);
    MagicRandom random(kSeeds[s / 8]);
    for (int i = 0; i < size;) {
      do {
        m.magic = random.sparse();
      } while (std::popcount((m.magic * m.mask) >> 56) < 6);
      ++attempt;
      for (i = 0; i < size; ++i) {
        const unsigned index = m.index(occupancy[i]);
        if (epoch[index] < attempt) {
          epoch[index] = attempt;
          next[index] = reference[i];
        } else if (next[index] != reference[i]) {
          break;
        }
      }
    }
    next += size;
  }
}

Bitboard gBishopTable[kBishopTableSize];
Bitboard gRookTable[kRookTableSize];

struct Tables {
  AttackTables shared{};
  // Rays from each square, directions N, E, NE, NW (increasing) then S, W, SW, SE (decreasing).
  std::array<std::array<Bitboard, 64>, 8> ray{};
  std::array<StepTargets, 64> knightOrder{};
  std::array<StepTargets, 64> kingOrder{};
  Bitboard (&knight)[64] = shared.knight;
  Bitboard (&king)[64] = shared.king;
  Bitboard (&pawn)[2][64] = shared.pawn;
  Bitboard (&between)[64][64] = shared.between;
  Bitboard (&line)[64][64] = shared.line;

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
    initMagics(shared.bishop, gBishopTable, kBishopDirections);
    initMagics(shared.rook, gRookTable, kRookDirections);
  }
};

// Built before main: the hot paths read it without a guard.
const Tables kTables;
inline const Tables& tables() { return kTables; }

}  // namespace

const AttackTables& kAttacks = kTables.shared;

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

const StepTargets& knightTargets(Square s) { return tables().knightOrder[s]; }
const StepTargets& kingTargets(Square s) { return tables().kingOrder[s]; }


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
