#include "chess/position.h"

namespace tarn::chess {

std::string squareName(Square square) {
  if (square >= kSquareCount) throw Error("invalid square");
  return {static_cast<char>('a' + fileOf(square)), static_cast<char>('1' + rankOf(square))};
}

std::optional<Square> parseSquareName(std::string_view text) {
  if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return std::nullopt;
  return makeSquare(static_cast<std::uint32_t>(text[0] - 'a'), static_cast<std::uint32_t>(text[1] - '1'));
}

std::optional<Piece> pieceAt(const Position& position, Square square) {
  if (square >= kSquareCount) throw Error("invalid square");
  return position.board[square];
}

std::optional<Square> findKing(const Position& position, Color color) {
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& p = position.board[s];
    if (p && p->type == kKing && p->color == color) return s;
  }
  return std::nullopt;
}

const char* positionFault(const Position& position) {
  if (position.castling >= 16) return "unknown castling-right bits";
  if (position.fullmoveNumber == 0) return "fullmove number must be positive";
  int kings[2] = {0, 0};
  for (Square s = 0; s < kSquareCount; ++s) {
    const auto& p = position.board[s];
    if (!p) continue;
    if (p->type == kNoPiece) return "board contains an empty piece value";
    // Not a chess piece at all: refused too, so nothing downstream indexes by it.
    if (p->type > kKing) return "board contains an unknown piece value";
    if (p->type == kKing) ++kings[p->color == kWhite ? 0 : 1];
    if (p->type == kPawn && (rankOf(s) == 0 || rankOf(s) == 7)) {
      return "pawn cannot occupy the first or eighth rank";
    }
  }
  if (kings[0] != 1 || kings[1] != 1) return "position must contain exactly one king of each color";
  if (!position.enPassant) return nullptr;
  const Square target = *position.enPassant;
  if (target >= kSquareCount) return "invalid en-passant square";
  const bool whiteToMove = position.sideToMove == kWhite;
  if (rankOf(target) != (whiteToMove ? 5u : 2u)) return "en-passant target rank does not match side to move";
  if (position.board[target]) return "en-passant target must be empty";
  const std::int64_t pawnSquare = static_cast<std::int64_t>(target) + (whiteToMove ? -8 : 8);
  if (pawnSquare < 0 || pawnSquare >= 64) return "invalid en-passant pawn square";
  const auto& pawn = position.board[static_cast<Square>(pawnSquare)];
  if (!pawn || pawn->type != kPawn || pawn->color != opposite(position.sideToMove)) {
    return "en-passant target has no matching double-pushed pawn";
  }
  return nullptr;
}

void validatePosition(const Position& position) {
  if (const char* fault = positionFault(position)) throw Error(fault);
}

namespace {

// The first fault of `pieces` as a position, or nullptr with `position` filled.
const char* readPieces(std::span<const ObservedPiece> pieces, Color sideToMove, std::optional<Square> enPassant,
                       Position& position) {
  position = Position{};
  position.sideToMove = sideToMove;
  position.enPassant = enPassant;
  for (const ObservedPiece& observed : pieces) {
    if (observed.square >= kSquareCount) return "observation has invalid square";
    auto& slot = position.board[observed.square];
    if (slot) return "multiple observations occupy one square";
    slot = observed.piece;
  }
  return positionFault(position);
}

}  // namespace

Position positionFromPieces(std::span<const ObservedPiece> pieces, Color sideToMove,
                            std::optional<Square> enPassant) {
  Position position;
  if (const char* fault = readPieces(pieces, sideToMove, enPassant, position)) throw Error(fault);
  return position;
}

std::optional<Position> tryPositionFromPieces(std::span<const ObservedPiece> pieces, Color sideToMove,
                                              std::optional<Square> enPassant) {
  Position position;
  if (readPieces(pieces, sideToMove, enPassant, position)) return std::nullopt;
  return position;
}

CastlingRights castlingRightsAllowedBy(const Position& position) {
  auto holds = [&](Square s, PieceType type, Color color) {
    const auto& p = position.board[s];
    return p && p->type == type && p->color == color;
  };
  CastlingRights rights = 0;
  for (Color color : {kWhite, kBlack}) {
    const Square king = color == kWhite ? 4 : 60;
    if (!holds(king, kKing, color)) continue;
    if (holds(king + 3, kRook, color)) rights = static_cast<CastlingRights>(rights | (color == kWhite ? kWhiteKingSide : kBlackKingSide));
    if (holds(king - 4, kRook, color)) rights = static_cast<CastlingRights>(rights | (color == kWhite ? kWhiteQueenSide : kBlackQueenSide));
  }
  return rights;
}

}  // namespace tarn::chess
