#include <bit>

#include "chess/attacks.h"
#include "chess/bitboards.h"
#include "chess/moves.h"

namespace tarn::chess {
namespace {

using bits::Bitboard;

constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
constexpr int kBishopSteps[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr int kRookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kQueenSteps[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kKingSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr PieceType kPromotionOrder[4] = {kQueen, kRook, kBishop, kKnight};

inline bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Produces the pseudo-legal moves in generation order and hands each to
// `accept`, which decides whether it is kept.
template <typename Accept>
void generate(const Position& position, MoveList& out, Accept&& accept) {
  const Color us = position.sideToMove;
  const auto& board = position.board;
  auto emit = [&](Square from, Square to, PieceType captured, MoveFlags flags) {
    Move m{from, to, kNoPiece, captured, flags};
    if (accept(m)) out.push(m);
  };
  // Empty or enemy non-king: a destination; returns false where a ray stops.
  auto step = [&](Square from, Square to) {
    const auto& target = board[to];
    if (!target) {
      emit(from, to, kNoPiece, 0);
      return true;
    }
    if (target->color != us && target->type != kKing) emit(from, to, target->type, kCaptureFlag);
    return false;
  };
  auto jumps = [&](Square from, const int (&steps)[8][2]) {
    const int f = static_cast<int>(fileOf(from)), r = static_cast<int>(rankOf(from));
    for (const auto& d : steps) {
      if (onBoard(f + d[0], r + d[1])) step(from, static_cast<Square>((r + d[1]) * 8 + f + d[0]));
    }
  };
  auto slides = [&](Square from, const auto& steps) {
    const int f = static_cast<int>(fileOf(from)), r = static_cast<int>(rankOf(from));
    for (const auto& d : steps) {
      for (int ff = f + d[0], rr = r + d[1]; onBoard(ff, rr); ff += d[0], rr += d[1]) {
        if (!step(from, static_cast<Square>(rr * 8 + ff))) break;
      }
    }
  };
  auto pawnMove = [&](Square from, Square to, PieceType captured, MoveFlags flags) {
    if (rankOf(to) != 0 && rankOf(to) != 7) return emit(from, to, captured, flags);
    for (PieceType promotion : kPromotionOrder) {
      Move m{from, to, promotion, captured, static_cast<MoveFlags>(flags | kPromotionFlag)};
      if (accept(m)) out.push(m);
    }
  };

  const bool white = us == kWhite;
  for (Square from = 0; from < kSquareCount; ++from) {
    const auto& piece = board[from];
    if (!piece || piece->color != us) continue;
    const int f = static_cast<int>(fileOf(from)), r = static_cast<int>(rankOf(from));
    switch (piece->type) {
      case kPawn: {
        const int forward = white ? 1 : -1;
        if (onBoard(f, r + forward)) {
          const Square one = makeSquare(fileOf(from), static_cast<std::uint32_t>(r + forward));
          if (!board[one]) {
            pawnMove(from, one, kNoPiece, 0);
            const Square two = makeSquare(fileOf(from), static_cast<std::uint32_t>(r + 2 * forward));
            if (r == (white ? 1 : 6) && !board[two]) emit(from, two, kNoPiece, kDoubleStepFlag);
          }
        }
        for (int df : {-1, 1}) {
          if (!onBoard(f + df, r + forward)) continue;
          const Square to = static_cast<Square>((r + forward) * 8 + f + df);
          const auto& target = board[to];
          if (target && target->color != us && target->type != kKing) {
            pawnMove(from, to, target->type, kCaptureFlag);
          } else if (position.enPassant && *position.enPassant == to) {
            const int behind = static_cast<int>(to) - forward * 8;
            const auto& victim = board[static_cast<Square>(behind)];
            if (victim && victim->color != us && victim->type == kPawn) {
              pawnMove(from, to, kPawn, kCaptureFlag | kEnPassantFlag);
            }
          }
        }
        break;
      }
      case kKnight: jumps(from, kKnightSteps); break;
      case kBishop: slides(from, kBishopSteps); break;
      case kRook: slides(from, kRookSteps); break;
      case kQueen: slides(from, kQueenSteps); break;
      case kKing: {
        jumps(from, kKingSteps);
        const Square home = white ? 4 : 60;
        if (from != home) break;
        auto rookOn = [&](Square s) { return board[s] && board[s]->type == kRook && board[s]->color == us; };
        if ((position.castling & (white ? kWhiteKingSide : kBlackKingSide)) && rookOn(home + 3) &&
            !board[home + 1] && !board[home + 2]) {
          emit(from, home + 2, kNoPiece, kKingSideCastleFlag);
        }
        if ((position.castling & (white ? kWhiteQueenSide : kBlackQueenSide)) && rookOn(home - 4) &&
            !board[home - 1] && !board[home - 2] && !board[home - 3]) {
          emit(from, home - 2, kNoPiece, kQueenSideCastleFlag);
        }
        break;
      }
      default: break;
    }
  }
}

// Legality by attack tables and pins, for boards with one king of the side
// to move and nothing but ordinary pieces.
class FastLegality {
 public:
  FastLegality(const Position& position, const bits::Board& board)
      : board_(board), us_(position.sideToMove), them_(opposite(position.sideToMove)) {
    king_ = bits::lowest(board.pieces(us_, kKing));
    checkers_ = board.attackersOf(king_, them_, board.occupied);
    // Enemy sliders on a line with our king and exactly one of our pieces between pin that piece.
    const Bitboard snipers =
        (bits::rookAttacks(king_, 0) & (board.pieces(them_, kRook) | board.pieces(them_, kQueen))) |
        (bits::bishopAttacks(king_, 0) & (board.pieces(them_, kBishop) | board.pieces(them_, kQueen)));
    for (Bitboard s = snipers; s;) {
      const Square sniper = bits::popLowest(s);
      const Bitboard blockers = bits::between(king_, sniper) & board.occupied;
      if (blockers && !(blockers & (blockers - 1)) && (blockers & board.byColor[us_])) pinned_ |= blockers;
    }
    if (checkers_ && !(checkers_ & (checkers_ - 1))) {
      const Square checker = bits::lowest(checkers_);
      evasionTargets_ = checkers_ | bits::between(king_, checker);
    }
  }

  bool operator()(const Move& m) const {
    if (m.flags & (kKingSideCastleFlag | kQueenSideCastleFlag)) {
      const Square crossed = m.to > m.from ? m.from + 1 : m.from - 1;
      return !checkers_ && !attacked(crossed, board_.occupied) && !attacked(m.to, board_.occupied);
    }
    if (m.from == king_) return !attacked(m.to, board_.occupied ^ bits::bit(king_));
    if (m.flags & kEnPassantFlag) return enPassantIsSafe(m);
    if (checkers_ & (checkers_ - 1)) return false;  // double check: only the king moves
    if (checkers_ && !(evasionTargets_ & bits::bit(m.to))) return false;
    return !(pinned_ & bits::bit(m.from)) || (bits::line(king_, m.from) & bits::bit(m.to));
  }

 private:
  bool attacked(Square s, Bitboard occupancy) const { return board_.attackersOf(s, them_, occupancy) != 0; }

  bool enPassantIsSafe(const Move& m) const {
    if (board_.occupied & bits::bit(m.to)) return false;  // such a move fails when applied
    const Square victim = us_ == kWhite ? m.to - 8 : m.to + 8;
    const Bitboard occupancy = (board_.occupied ^ bits::bit(m.from) ^ bits::bit(victim)) | bits::bit(m.to);
    return (board_.attackersOf(king_, them_, occupancy) & ~bits::bit(victim)) == 0;
  }

  const bits::Board& board_;
  Color us_;
  Color them_;
  Square king_ = 0;
  Bitboard checkers_ = 0;
  Bitboard pinned_ = 0;
  Bitboard evasionTargets_ = 0;
};

}  // namespace

MoveList pseudoLegalMoves(const Position& position) {
  MoveList moves;
  generate(position, moves, [](const Move&) { return true; });
  return moves;
}

MoveList reference::legalMoves(const Position& position) {
  MoveList moves;
  const Color us = position.sideToMove;
  const Color them = opposite(us);
  generate(position, moves, [&](const Move& m) {
    if (m.flags & (kKingSideCastleFlag | kQueenSideCastleFlag)) {
      auto king = findKing(position, us);
      const Square crossed = m.to > m.from ? m.from + 1 : m.from - 1;
      if (!king || reference::isSquareAttacked(position, *king, them) ||
          reference::isSquareAttacked(position, crossed, them)) {
        return false;
      }
    }
    Position next;
    try {
      next = applyMove(position, m);
    } catch (const Error&) {
      return false;
    }
    auto king = findKing(next, us);
    return king && !reference::isSquareAttacked(next, *king, them);
  });
  return moves;
}

MoveList legalMoves(const Position& position) {
  const bits::Board board(position);
  if (!board.regular || std::popcount(board.pieces(position.sideToMove, kKing)) != 1) {
    return reference::legalMoves(position);
  }
  MoveList moves;
  generate(position, moves, FastLegality(position, board));
  return moves;
}

bool isCheckmate(const Position& position) {
  return isInCheck(position, position.sideToMove) && legalMoves(position).empty();
}

bool isStalemate(const Position& position) {
  auto king = findKing(position, position.sideToMove);
  return king && !isSquareAttacked(position, *king, opposite(position.sideToMove)) && legalMoves(position).empty();
}

}  // namespace tarn::chess
