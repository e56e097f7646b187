#include "chess/moves.h"

namespace tarn::chess {
namespace {

bool onBackRank(Square s) { return rankOf(s) == 0 || rankOf(s) == 7; }

void clearCastlingAt(Position& p, Square s) {
  switch (s) {
    case 0: p.castling &= static_cast<CastlingRights>(~kWhiteQueenSide); break;
    case 7: p.castling &= static_cast<CastlingRights>(~kWhiteKingSide); break;
    case 56: p.castling &= static_cast<CastlingRights>(~kBlackQueenSide); break;
    case 63: p.castling &= static_cast<CastlingRights>(~kBlackKingSide); break;
    default: break;
  }
}

}  // namespace

Position applyMove(const Position& position, const Move& move) {
  if (move.from >= kSquareCount || move.to >= kSquareCount || move.from == move.to) {
    throw Error("move has invalid squares");
  }
  const auto& source = position.board[move.from];
  if (!source || source->color != position.sideToMove) {
    throw Error("move source does not contain the side-to-move piece");
  }
  const Piece mover = *source;
  const auto& target = position.board[move.to];
  if (target && target->color == mover.color) throw Error("move captures a friendly piece");
  if (target && target->type == kKing) throw Error("move cannot capture a king");
  if (move.promotion != kNoPiece &&
      (mover.type != kPawn || !onBackRank(move.to) || move.promotion < kKnight || move.promotion > kQueen)) {
    throw Error("invalid promotion");
  }
  if (mover.type == kPawn && onBackRank(move.to) && move.promotion == kNoPiece) {
    throw Error("pawn reaching the back rank must promote");
  }

  Position next = position;
  next.enPassant.reset();
  next.board[move.from].reset();
  bool capture = target.has_value();
  if (move.flags & kEnPassantFlag) {
    if (mover.type != kPawn || target) throw Error("invalid en-passant move");
    const std::int64_t victim = static_cast<std::int64_t>(move.to) + (mover.color == kWhite ? -8 : 8);
    const auto* victimPiece = victim >= 0 && victim < 64 ? &next.board[static_cast<Square>(victim)] : nullptr;
    if (!victimPiece || !*victimPiece || (*victimPiece)->type != kPawn ||
        (*victimPiece)->color != opposite(mover.color)) {
      throw Error("en-passant pawn is missing");
    }
    next.board[static_cast<Square>(victim)].reset();
    capture = true;
  }
  if (move.flags & (kKingSideCastleFlag | kQueenSideCastleFlag)) {
    if (mover.type != kKing) throw Error("only a king can castle");
    const bool kingSide = move.flags & kKingSideCastleFlag;
    const Square corner = mover.color == kWhite ? (kingSide ? 7 : 0) : (kingSide ? 63 : 56);
    const auto& rook = next.board[corner];
    if (!rook || rook->type != kRook || rook->color != mover.color) throw Error("castling rook is missing");
    const Square rookTo = kingSide ? move.to - 1 : move.to + 1;
    // Only reachable with a hand-made move; keeps the rook on the board.
    if (rookTo >= kSquareCount) throw Error("move has invalid squares");
    next.board[corner].reset();
    next.board[rookTo] = Piece{mover.color, kRook};
  }
  next.board[move.to] = Piece{mover.color, move.promotion != kNoPiece ? move.promotion : mover.type};

  if (mover.type == kKing) {
    next.castling &= static_cast<CastlingRights>(mover.color == kWhite ? ~(kWhiteKingSide | kWhiteQueenSide)
                                                                       : ~(kBlackKingSide | kBlackQueenSide));
  } else if (mover.type == kRook) {
    clearCastlingAt(next, move.from);
  }
  if (target && target->type == kRook) clearCastlingAt(next, move.to);

  if (mover.type == kPawn && (move.to > move.from ? move.to - move.from : move.from - move.to) == 16) {
    next.enPassant = (move.from + move.to) / 2;
  }
  next.halfmoveClock = mover.type == kPawn || capture ? 0 : position.halfmoveClock + 1;
  if (mover.color != kWhite) ++next.fullmoveNumber;
  next.sideToMove = opposite(mover.color);
  return next;
}

}  // namespace tarn::chess
