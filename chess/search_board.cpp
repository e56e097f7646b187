#include "chess/search_board.h"

#include <array>

namespace tarn::chess {
namespace {

using bits::Bitboard;
using bits::bit;

// Random keys for pieces on squares, castling rights, en-passant files and
// the side to move (splitmix64 from a fixed seed, computed at compile time).
struct ZobristKeys {
  std::uint64_t piece[2][7][64];
  std::uint64_t castling[16];
  std::uint64_t enPassantFile[8];
  std::uint64_t blackToMove;
};

constexpr ZobristKeys makeZobristKeys() {
  ZobristKeys keys{};
  std::uint64_t state = 0x7A524E5F4B455953ULL;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  for (auto& color : keys.piece) {
    for (auto& type : color) {
      for (auto& square : type) square = next();
    }
  }
  for (auto& k : keys.castling) k = next();
  for (auto& k : keys.enPassantFile) k = next();
  keys.blackToMove = next();
  return keys;
}

constexpr ZobristKeys kZobrist = makeZobristKeys();
constexpr PieceType kPromotionOrder[4] = {kQueen, kRook, kBishop, kKnight};
constexpr Bitboard kBackRanks = 0xFF000000000000FFULL;

// The castling rights a square takes away when a rook leaves it or is taken there.
constexpr CastlingRights rightsOfCorner(Square s) {
  switch (s) {
    case 0: return kWhiteQueenSide;
    case 7: return kWhiteKingSide;
    case 56: return kBlackQueenSide;
    case 63: return kBlackKingSide;
    default: return 0;
  }
}

}  // namespace

std::optional<SearchBoard> SearchBoard::from(const Position& position) {
  if (position.sideToMove > kBlack) return std::nullopt;
  SearchBoard board;
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& piece = position.board[s];
    if (!piece) continue;
    if (piece->color > kBlack || piece->type < kPawn || piece->type > kKing) return std::nullopt;
    board.put(s, piece->color, piece->type);
  }
  for (Color c : {kWhite, kBlack}) {
    const Bitboard kings = board.pieces(c, kKing);
    if (!kings || (kings & (kings - 1)) || std::popcount(board.byColor_[c]) > 16) return std::nullopt;
  }
  if (board.byType_[kPawn] & kBackRanks) return std::nullopt;
  board.side_ = position.sideToMove;
  board.castling_ = static_cast<CastlingRights>(position.castling & 15);
  if (position.enPassant) {
    const Square ep = *position.enPassant;
    if (ep >= kSquareCount || rankOf(ep) != (board.side_ == kWhite ? 5u : 2u)) return std::nullopt;
    board.enPassant_ = static_cast<std::uint8_t>(ep);
    board.key_ ^= kZobrist.enPassantFile[fileOf(ep)];
  }
  board.key_ ^= kZobrist.castling[board.castling_];
  if (board.side_ == kBlack) board.key_ ^= kZobrist.blackToMove;
  return board;
}

void SearchBoard::put(Square s, Color c, PieceType t) {
  byColor_[c] |= bit(s);
  byType_[t] |= bit(s);
  squares_[s] = static_cast<std::uint8_t>(c << 3 | t);
  key_ ^= kZobrist.piece[c][t][s];
}

void SearchBoard::remove(Square s) {
  const Color c = colorOn(s);
  const PieceType t = typeOn(s);
  byColor_[c] ^= bit(s);
  byType_[t] ^= bit(s);
  squares_[s] = 0;
  key_ ^= kZobrist.piece[c][t][s];
}

Bitboard SearchBoard::attackersOf(Square s, Color color, Bitboard occupancy) const {
  const Bitboard diagonal = byType_[kBishop] | byType_[kQueen];
  const Bitboard straight = byType_[kRook] | byType_[kQueen];
  return byColor_[color] &
         ((bits::pawnAttacks(opposite(color), s) & byType_[kPawn]) | (bits::knightAttacks(s) & byType_[kKnight]) |
          (bits::kingAttacks(s) & byType_[kKing]) | (bits::bishopAttacks(s, occupancy) & diagonal) |
          (bits::rookAttacks(s, occupancy) & straight));
}

Bitboard SearchBoard::checkers() const {
  return attackersOf(bits::lowest(pieces(side_, kKing)), opposite(side_));
}

template <bool kStopAtFirst>
bool SearchBoard::generateInto(BoardMoveList* out, MoveSelection selection) const {
  const Color us = side_, them = opposite(us);
  const Bitboard occ = occupied();
  const Square king = bits::lowest(pieces(us, kKing));
  const Bitboard checkers = attackersOf(king, them, occ);
  const bool capturesOnly = selection == MoveSelection::kCapturesOrEvasions && !checkers;
  // Destinations: enemy pieces other than the king, and empty squares unless
  // only captures are wanted.
  const Bitboard enemies = byColor_[them] & ~byType_[kKing];
  const Bitboard destinations = capturesOnly ? enemies : (enemies | ~occ);

  auto emit = [&]([[maybe_unused]] Square from, [[maybe_unused]] Square to, [[maybe_unused]] PieceType promotion,
                  [[maybe_unused]] MoveFlags flags) {
    if constexpr (!kStopAtFirst) {
      out->push(BoardMove{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), promotion,
                          static_cast<std::uint8_t>(flags)});
    }
  };

  // King moves: the king is taken off the board so that a slider's ray
  // through its square still counts.
  const Bitboard withoutKing = occ ^ bit(king);
  for (Bitboard targets = bits::kingAttacks(king) & destinations; targets;) {
    const Square to = bits::popLowest(targets);
    if (attackersOf(to, them, withoutKing)) continue;
    if constexpr (kStopAtFirst) return true;
    emit(king, to, kNoPiece, (occ & bit(to)) ? kCaptureFlag : 0);
  }
  if (checkers & (checkers - 1)) return false;  // double check: the king alone moves

  const Bitboard checkMask = checkers ? (checkers | bits::between(king, bits::lowest(checkers))) : ~Bitboard{0};
  Bitboard pinned = 0;
  {
    const Bitboard snipers =
        (bits::rookAttacks(king, 0) & (byType_[kRook] | byType_[kQueen])) |
        (bits::bishopAttacks(king, 0) & (byType_[kBishop] | byType_[kQueen]));
    for (Bitboard s = snipers & byColor_[them]; s;) {
      const Bitboard blockers = bits::between(king, bits::popLowest(s)) & occ;
      if (blockers && !(blockers & (blockers - 1))) pinned |= blockers & byColor_[us];
    }
  }
  const Bitboard allowed = destinations & checkMask;

  auto pieceMoves = [&](Square from, Bitboard attacks) -> bool {
    Bitboard targets = attacks & allowed;
    if (pinned & bit(from)) targets &= bits::line(king, from);
    if constexpr (kStopAtFirst) return targets != 0;
    while (targets) {
      const Square to = bits::popLowest(targets);
      emit(from, to, kNoPiece, (occ & bit(to)) ? kCaptureFlag : 0);
    }
    return false;
  };
  for (Bitboard b = pieces(us, kKnight) & ~pinned; b;) {
    const Square from = bits::popLowest(b);
    if (pieceMoves(from, bits::knightAttacks(from))) return true;
  }
  for (Bitboard b = byColor_[us] & (byType_[kBishop] | byType_[kQueen]); b;) {
    const Square from = bits::popLowest(b);
    if (pieceMoves(from, bits::bishopAttacks(from, occ))) return true;
  }
  for (Bitboard b = byColor_[us] & (byType_[kRook] | byType_[kQueen]); b;) {
    const Square from = bits::popLowest(b);
    if (pieceMoves(from, bits::rookAttacks(from, occ))) return true;
  }

  // Pawns.
  const bool white = us == kWhite;
  const int forward = white ? 8 : -8;
  const std::uint32_t startRank = white ? 1 : 6;
  auto pawnMove = [&](Square from, Square to, MoveFlags flags) {
    if (rankOf(to) == 0 || rankOf(to) == 7) {
      for (PieceType promotion : kPromotionOrder) {
        emit(from, to, promotion, flags | kPromotionFlag);
        if (capturesOnly) break;  // the queen alone changes the material balance most
      }
    } else {
      emit(from, to, kNoPiece, flags);
    }
  };
  for (Bitboard b = pieces(us, kPawn); b;) {
    const Square from = bits::popLowest(b);
    const Bitboard pinLine = (pinned & bit(from)) ? bits::line(king, from) : ~Bitboard{0};
    const Bitboard legal = checkMask & pinLine;
    const Square one = static_cast<Square>(static_cast<int>(from) + forward);
    if (!(occ & bit(one))) {
      const bool promotes = rankOf(one) == 0 || rankOf(one) == 7;
      if ((legal & bit(one)) && (!capturesOnly || promotes)) {
        if constexpr (kStopAtFirst) return true;
        pawnMove(from, one, 0);
      }
      if (rankOf(from) == startRank && !capturesOnly) {
        const Square two = static_cast<Square>(static_cast<int>(one) + forward);
        if (!(occ & bit(two)) && (legal & bit(two))) {
          if constexpr (kStopAtFirst) return true;
          emit(from, two, kNoPiece, kDoubleStepFlag);
        }
      }
    }
    for (Bitboard targets = bits::pawnAttacks(us, from) & enemies & legal; targets;) {
      if constexpr (kStopAtFirst) return true;
      pawnMove(from, bits::popLowest(targets), kCaptureFlag);
    }
    if (enPassant_ != kNoEnPassant && (bits::pawnAttacks(us, from) & bit(enPassant_)) && !(occ & bit(enPassant_))) {
      const Square victim = static_cast<Square>(static_cast<int>(enPassant_) - forward);
      if (pieces(them, kPawn) & bit(victim)) {
        // Played out on the occupancy: nothing but the taken pawn may attack the king afterwards.
        const Bitboard after = (occ ^ bit(from) ^ bit(victim)) | bit(enPassant_);
        if (!(attackersOf(king, them, after) & ~bit(victim))) {
          if constexpr (kStopAtFirst) return true;
          emit(from, enPassant_, kNoPiece, kCaptureFlag | kEnPassantFlag);
        }
      }
    }
  }

  // Castling: the king on its home square, the right, the rook in its corner,
  // the squares between empty, and neither the king's square, the square it
  // crosses nor its destination attacked.
  if (!checkers && !capturesOnly) {
    const Square home = white ? 4 : 60;
    if (king == home) {
      const Bitboard rooks = pieces(us, kRook);
      if ((castling_ & (white ? kWhiteKingSide : kBlackKingSide)) && (rooks & bit(home + 3)) &&
          !(occ & (bit(home + 1) | bit(home + 2))) && !attackersOf(home + 1, them, occ) &&
          !attackersOf(home + 2, them, occ)) {
        if constexpr (kStopAtFirst) return true;
        emit(home, home + 2, kNoPiece, kKingSideCastleFlag);
      }
      if ((castling_ & (white ? kWhiteQueenSide : kBlackQueenSide)) && (rooks & bit(home - 4)) &&
          !(occ & (bit(home - 1) | bit(home - 2) | bit(home - 3))) && !attackersOf(home - 1, them, occ) &&
          !attackersOf(home - 2, them, occ)) {
        if constexpr (kStopAtFirst) return true;
        emit(home, home - 2, kNoPiece, kQueenSideCastleFlag);
      }
    }
  }
  return false;
}

void SearchBoard::generate(BoardMoveList& out, MoveSelection selection) const { generateInto<false>(&out, selection); }

bool SearchBoard::hasLegalMove() const { return generateInto<true>(nullptr, MoveSelection::kAll); }

void SearchBoard::play(BoardMove move) {
  const Color us = side_;
  const PieceType mover = typeOn(move.from);
  if (enPassant_ != kNoEnPassant) {
    key_ ^= kZobrist.enPassantFile[fileOf(enPassant_)];
    enPassant_ = kNoEnPassant;
  }
  key_ ^= kZobrist.castling[castling_];
  if (move.flags & kEnPassantFlag) {
    remove(us == kWhite ? move.to - 8u : move.to + 8u);
  } else if (squares_[move.to]) {
    if (typeOn(move.to) == kRook) castling_ &= static_cast<CastlingRights>(~rightsOfCorner(move.to));
    remove(move.to);
  }
  remove(move.from);
  put(move.to, us, move.promotion != kNoPiece ? move.promotion : mover);
  if (move.flags & kKingSideCastleFlag) {
    remove(move.to + 1u);
    put(move.to - 1u, us, kRook);
  } else if (move.flags & kQueenSideCastleFlag) {
    remove(move.to - 2u);
    put(move.to + 1u, us, kRook);
  }
  if (mover == kKing) {
    castling_ &= static_cast<CastlingRights>(us == kWhite ? ~(kWhiteKingSide | kWhiteQueenSide)
                                                          : ~(kBlackKingSide | kBlackQueenSide));
  } else if (mover == kRook) {
    castling_ &= static_cast<CastlingRights>(~rightsOfCorner(move.from));
  }
  key_ ^= kZobrist.castling[castling_];
  if (move.flags & kDoubleStepFlag) {
    enPassant_ = static_cast<std::uint8_t>((move.from + move.to) / 2);
    key_ ^= kZobrist.enPassantFile[fileOf(enPassant_)];
  }
  side_ = opposite(us);
  key_ ^= kZobrist.blackToMove;
}

std::uint64_t perft(const SearchBoard& board, int depth) {
  if (depth <= 0) return 1;
  BoardMoveList moves;
  board.generate(moves);
  if (depth == 1) return moves.size();
  std::uint64_t nodes = 0;
  for (const BoardMove m : moves) {
    SearchBoard next = board;
    next.play(m);
    nodes += perft(next, depth - 1);
  }
  return nodes;
}

}  // namespace tarn::chess
