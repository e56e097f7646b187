// Plain chess types shared by every subsystem: squares, colours, pieces,
// castling rights. Nothing here allocates.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tarn::chess {

// Every rule violation of the chess subsystem, with a fixed English message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 0..63 = rank * 8 + file; a1 = 0, h8 = 63. Anything above 63 is invalid.
using Square = std::uint32_t;
constexpr Square kSquareCount = 64;

constexpr std::uint32_t fileOf(Square s) { return s % 8; }
constexpr std::uint32_t rankOf(Square s) { return s / 8; }
constexpr Square makeSquare(std::uint32_t file, std::uint32_t rank) { return rank * 8 + file; }

using Color = std::uint8_t;
constexpr Color kWhite = 0;
constexpr Color kBlack = 1;
// 0 becomes 1, anything else 0.
constexpr Color opposite(Color c) { return c == 0 ? 1 : 0; }

using PieceType = std::uint8_t;
constexpr PieceType kNoPiece = 0;
constexpr PieceType kPawn = 1;
constexpr PieceType kKnight = 2;
constexpr PieceType kBishop = 3;
constexpr PieceType kRook = 4;
constexpr PieceType kQueen = 5;
constexpr PieceType kKing = 6;

struct Piece {
  Color color = kWhite;
  PieceType type = kNoPiece;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Bit 1 white king side (K), 2 white queen side (Q), 4 black king side (k),
// 8 black queen side (q). A mask of 16 or more is invalid.
using CastlingRights = std::uint8_t;
constexpr CastlingRights kWhiteKingSide = 1;
constexpr CastlingRights kWhiteQueenSide = 2;
constexpr CastlingRights kBlackKingSide = 4;
constexpr CastlingRights kBlackQueenSide = 8;

}  // namespace tarn::chess
