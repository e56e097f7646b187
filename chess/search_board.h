// A position kept as bitboards for searches that visit many nodes: legal
// moves straight from pin and check masks into a list on the stack, copy-make
// with an incremental position key. Same rules as legalMoves and applyMove;
// the order of the moves is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "chess/bitboards.h"
#include "chess/move.h"
#include "chess/position.h"

namespace tarn::chess {

// A move in four bytes; `flags` holds the MoveFlags bits.
struct BoardMove {
  std::uint8_t from;
  std::uint8_t to;
  PieceType promotion;
  std::uint8_t flags;
  friend bool operator==(const BoardMove&, const BoardMove&) = default;
};

// Legal moves of one node. The capacity bounds every board the search board
// accepts (at most 16 pieces a side: 218 moves at most).
class BoardMoveList {
 public:
  static constexpr std::size_t kCapacity = 256;

  void push(BoardMove m) { moves_[size_++] = m; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  BoardMove& operator[](std::size_t i) { return moves_[i]; }
  const BoardMove& operator[](std::size_t i) const { return moves_[i]; }
  BoardMove* begin() { return moves_; }
  BoardMove* end() { return moves_ + size_; }
  const BoardMove* begin() const { return moves_; }
  const BoardMove* end() const { return moves_ + size_; }

 private:
  BoardMove moves_[kCapacity];  // left uninitialised: only the first size_ are read
  std::size_t size_ = 0;
};

enum class MoveSelection {
  kAll,
  // Captures and queen promotions; every evasion while in check.
  kCapturesOrEvasions,
};

class SearchBoard {
 public:
  // The board of `position`, or nullopt for a position outside what a game
  // reaches: a side without exactly one king or with more than 16 pieces, a
  // pawn on a back rank, a piece value that is no chess piece, an
  // en-passant square on the wrong rank.
  static std::optional<SearchBoard> from(const Position& position);

  Color sideToMove() const { return side_; }
  std::uint64_t key() const { return key_; }
  // The type on `s` (kNoPiece when empty) and its colour.
  PieceType typeOn(Square s) const { return static_cast<PieceType>(squares_[s] & 7); }
  Color colorOn(Square s) const { return static_cast<Color>(squares_[s] >> 3); }
  bits::Bitboard pieces(Color c, PieceType t) const { return byColor_[c] & byType_[t]; }
  bits::Bitboard pieces(Color c) const { return byColor_[c]; }
  bits::Bitboard occupied() const { return byColor_[0] | byColor_[1]; }
  // Whether the side to move is in check.
  bool inCheck() const { return checkers() != 0; }
  bits::Bitboard checkers() const;
  // Pieces of `color` attacking `s` with the board's occupancy.
  bits::Bitboard attackersOf(Square s, Color color) const { return attackersOf(s, color, occupied()); }

  void generate(BoardMoveList& out, MoveSelection selection = MoveSelection::kAll) const;
  // Whether the side to move has any legal move (stops at the first).
  bool hasLegalMove() const;
  // Plays a legal move of this board.
  void play(BoardMove move);

  // The piece a move takes (a pawn for en passant), or kNoPiece.
  PieceType captured(BoardMove move) const {
    return (move.flags & kEnPassantFlag) ? kPawn : typeOn(move.to);
  }
  Move toMove(BoardMove move) const {
    return Move{move.from, move.to, move.promotion, captured(move), move.flags};
  }
  static BoardMove fromMove(const Move& move) {
    return BoardMove{static_cast<std::uint8_t>(move.from), static_cast<std::uint8_t>(move.to), move.promotion,
                     static_cast<std::uint8_t>(move.flags)};
  }

 private:
  SearchBoard() = default;
  bits::Bitboard attackersOf(Square s, Color color, bits::Bitboard occupancy) const;
  void put(Square s, Color c, PieceType t);
  void remove(Square s);
  template <bool kStopAtFirst>
  bool generateInto(BoardMoveList* out, MoveSelection selection) const;

  bits::Bitboard byColor_[2] = {0, 0};
  bits::Bitboard byType_[7] = {0, 0, 0, 0, 0, 0, 0};
  std::uint8_t squares_[64] = {};  // colour << 3 | type, 0 when empty
  std::uint64_t key_ = 0;
  Color side_ = kWhite;
  CastlingRights castling_ = 0;
  std::uint8_t enPassant_ = kNoEnPassant;
  static constexpr std::uint8_t kNoEnPassant = 64;
};

// Leaf nodes `depth` plies below `board`, the last ply counted from the list.
std::uint64_t perft(const SearchBoard& board, int depth);

}  // namespace tarn::chess
