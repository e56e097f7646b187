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

// Legal moves by attack tables, pins and check evasion, for boards with one
// king of the side to move and nothing but ordinary pieces. Emits in the
// same order as generate(): pieces by square, then each piece's fixed step
// or ray order, rays walked outwards.
class FastGenerator {
 public:
  FastGenerator(const Position& position, const bits::Board& board, MoveList& out)
      : position_(position), board_(board), out_(out), us_(position.sideToMove), them_(opposite(us_)) {
    king_ = bits::lowest(board.pieces(us_, kKing));
    checkers_ = board.attackersOf(king_, them_, board.occupied);
    const Bitboard snipers =
        (bits::rookAttacks(king_, 0) & (board.pieces(them_, kRook) | board.pieces(them_, kQueen))) |
        (bits::bishopAttacks(king_, 0) & (board.pieces(them_, kBishop) | board.pieces(them_, kQueen)));
    for (Bitboard s = snipers; s;) {
      const Bitboard blockers = bits::between(king_, bits::popLowest(s)) & board.occupied;
      if (blockers && !(blockers & (blockers - 1)) && (blockers & board.byColor[us_])) pinned_ |= blockers;
    }
    if (!checkers_) {
      checkMask_ = ~Bitboard{0};
    } else if (!(checkers_ & (checkers_ - 1))) {
      checkMask_ = checkers_ | bits::between(king_, bits::lowest(checkers_));
    }
    // Empty squares and enemy pieces other than kings.
    reachable_ = ~board.occupied | (board.byColor[them_] & ~board.byType[kKing]);
  }

  void run() {
    for (Bitboard pieces = board_.byColor[us_]; pieces;) {
      const Square from = bits::popLowest(pieces);
      const Bitboard legal = checkMask_ & ((pinned_ & bits::bit(from)) ? bits::line(king_, from) : ~Bitboard{0});
      switch (position_.board[from]->type) {
        case kPawn: pawn(from, legal); break;
        case kKnight: steps(from, bits::knightTargets(from), reachable_ & legal); break;
        case kBishop: rays(from, kBishopRays, legal); break;
        case kRook: rays(from, kRookRays, legal); break;
        case kQueen: rays(from, kQueenRays, legal); break;
        case kKing: king(from); break;
        default: break;
      }
    }
  }

 private:
  static constexpr int kBishopRays[] = {bits::kNorthEast, bits::kNorthWest, bits::kSouthEast, bits::kSouthWest};
  static constexpr int kRookRays[] = {bits::kEast, bits::kWest, bits::kNorth, bits::kSouth};
  static constexpr int kQueenRays[] = {bits::kNorthEast, bits::kNorthWest, bits::kSouthEast, bits::kSouthWest,
                                       bits::kEast,      bits::kWest,      bits::kNorth,     bits::kSouth};

  void emit(Square from, Square to, MoveFlags flags) {
    const auto& target = position_.board[to];
    if (target) {
      out_.push(Move{from, to, kNoPiece, target->type, static_cast<MoveFlags>(flags | kCaptureFlag)});
    } else {
      out_.push(Move{from, to, kNoPiece, kNoPiece, flags});
    }
  }

  void emitPawn(Square from, Square to, PieceType captured, MoveFlags flags) {
    if (rankOf(to) != 0 && rankOf(to) != 7) {
      out_.push(Move{from, to, kNoPiece, captured, flags});
      return;
    }
    for (PieceType promotion : kPromotionOrder) {
      out_.push(Move{from, to, promotion, captured, static_cast<MoveFlags>(flags | kPromotionFlag)});
    }
  }

  void steps(Square from, const bits::StepTargets& targets, Bitboard allowed) {
    if (!allowed) return;
    for (int i = 0; i < targets.count; ++i) {
      if (allowed & bits::bit(targets.squares[i])) emit(from, targets.squares[i], 0);
    }
  }

  template <std::size_t N>
  void rays(Square from, const int (&directions)[N], Bitboard legal) {
    const Bitboard allowed = reachable_ & legal;
    if (!allowed) return;
    for (int direction : directions) {
      Bitboard targets = bits::rayAttacks(direction, from, board_.occupied) & allowed;
      if (bits::towardsHigherSquares(direction)) {
        while (targets) emit(from, bits::popLowest(targets), 0);
      } else {
        while (targets) {
          const Square to = static_cast<Square>(63 - std::countl_zero(targets));
          targets ^= bits::bit(to);
          emit(from, to, 0);
        }
      }
    }
  }

  void pawn(Square from, Bitboard legal) {
    const bool white = us_ == kWhite;
    const int rank = static_cast<int>(rankOf(from)), file = static_cast<int>(fileOf(from));
    const int next = rank + (white ? 1 : -1);
    if (next < 0 || next > 7) return;
    const Square one = makeSquare(static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(next));
    if (!(board_.occupied & bits::bit(one))) {
      if (legal & bits::bit(one)) emitPawn(from, one, kNoPiece, 0);
      if (rank == (white ? 1 : 6)) {
        const Square two = white ? one + 8 : one - 8;
        if (!(board_.occupied & bits::bit(two)) && (legal & bits::bit(two))) {
          out_.push(Move{from, two, kNoPiece, kNoPiece, kDoubleStepFlag});
        }
      }
    }
    for (int df : {-1, 1}) {
      if (file + df < 0 || file + df > 7) continue;
      const Square to = makeSquare(static_cast<std::uint32_t>(file + df), static_cast<std::uint32_t>(next));
      const Bitboard target = bits::bit(to);
      if (board_.byColor[them_] & ~board_.byType[kKing] & target) {
        if (legal & target) emitPawn(from, to, position_.board[to]->type, kCaptureFlag);
      } else if (position_.enPassant && *position_.enPassant == to) {
        const Square victim = white ? to - 8 : to + 8;
        if ((board_.pieces(them_, kPawn) & bits::bit(victim)) && enPassantIsSafe(from, to, victim)) {
          out_.push(Move{from, to, kNoPiece, kPawn, kCaptureFlag | kEnPassantFlag});
        }
      }
    }
  }

  void king(Square from) {
    const bits::StepTargets& targets = bits::kingTargets(from);
    const Bitboard withoutKing = board_.occupied ^ bits::bit(from);
    for (int i = 0; i < targets.count; ++i) {
      const Square to = targets.squares[i];
      if ((reachable_ & bits::bit(to)) && !attacked(to, withoutKing)) emit(from, to, 0);
    }
    const bool white = us_ == kWhite;
    const Square home = white ? 4 : 60;
    if (from != home || checkers_) return;
    const Bitboard rooks = board_.pieces(us_, kRook);
    if ((position_.castling & (white ? kWhiteKingSide : kBlackKingSide)) && (rooks & bits::bit(home + 3)) &&
        !(board_.occupied & (bits::bit(home + 1) | bits::bit(home + 2))) &&
        !attacked(home + 1, board_.occupied) && !attacked(home + 2, board_.occupied)) {
      out_.push(Move{from, home + 2, kNoPiece, kNoPiece, kKingSideCastleFlag});
    }
    if ((position_.castling & (white ? kWhiteQueenSide : kBlackQueenSide)) && (rooks & bits::bit(home - 4)) &&
        !(board_.occupied & (bits::bit(home - 1) | bits::bit(home - 2) | bits::bit(home - 3))) &&
        !attacked(home - 1, board_.occupied) && !attacked(home - 2, board_.occupied)) {
      out_.push(Move{from, home - 2, kNoPiece, kNoPiece, kQueenSideCastleFlag});
    }
  }

  bool attacked(Square s, Bitboard occupancy) const { return board_.attackersOf(s, them_, occupancy) != 0; }

  // The capture played out on the occupancy: what attacks our king afterwards,
  // the captured pawn aside.
  bool enPassantIsSafe(Square from, Square to, Square victim) const {
    if (board_.occupied & bits::bit(to)) return false;  // such a move fails when applied
    const Bitboard occupancy = (board_.occupied ^ bits::bit(from) ^ bits::bit(victim)) | bits::bit(to);
    return (board_.attackersOf(king_, them_, occupancy) & ~bits::bit(victim)) == 0;
  }

  const Position& position_;
  const bits::Board& board_;
  MoveList& out_;
  Color us_;
  Color them_;
  Square king_ = 0;
  Bitboard checkers_ = 0;
  Bitboard pinned_ = 0;
  Bitboard checkMask_ = 0;
  Bitboard reachable_ = 0;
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
  const bits::Bitboard kings = board.regular ? board.pieces(position.sideToMove, kKing) : 0;
  if (!kings || (kings & (kings - 1))) {
    return reference::legalMoves(position);
  }
  MoveList moves;
  FastGenerator(position, board, moves).run();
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
