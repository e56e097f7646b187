// The position value, its well-formedness rules, and positions built from
// observed pieces.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chess/types.h"

namespace tarn::chess {

// A plain value with no heap storage; copied freely.
struct Position {
  std::array<std::optional<Piece>, kSquareCount> board{};
  Color sideToMove = kWhite;
  CastlingRights castling = 0;
  std::optional<Square> enPassant;  // the square a double-stepped pawn skipped
  std::uint32_t halfmoveClock = 0;
  std::uint32_t fullmoveNumber = 1;

  friend bool operator==(const Position&, const Position&) = default;
};

// One piece as an observation reports it; the square is checked on use.
struct ObservedPiece {
  std::uint32_t square = 0;
  Piece piece;
};

inline constexpr std::string_view kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// "e4" for square 28; throws "invalid square" above 63.
std::string squareName(Square square);
// The square of exactly two characters 'a'..'h', '1'..'8'; nullopt otherwise.
std::optional<Square> parseSquareName(std::string_view text);
// Throws "invalid square" above 63.
std::optional<Piece> pieceAt(const Position& position, Square square);
// The lowest square holding a king of `color`.
std::optional<Square> findKing(const Position& position, Color color);

// Throws Error with the first rule the position breaks; see position.cpp.
void validatePosition(const Position& position);
// The message of the first rule the position breaks, or nullptr when it is well formed.
const char* positionFault(const Position& position);

// A validated position from observed pieces, with no castling rights.
Position positionFromPieces(std::span<const ObservedPiece> pieces, Color sideToMove,
                            std::optional<Square> enPassant);
// The same where a failure only means "not a position": nullopt instead of an exception.
std::optional<Position> tryPositionFromPieces(std::span<const ObservedPiece> pieces, Color sideToMove,
                                              std::optional<Square> enPassant);

// The castling rights the placement still allows: each king and rook on its
// home square (e1 with h1 or a1, e8 with h8 or a8).
CastlingRights castlingRightsAllowedBy(const Position& position);

}  // namespace tarn::chess
