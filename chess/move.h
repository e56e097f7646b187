// The move record and the fixed-capacity list that move generation fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chess/types.h"

namespace tarn::chess {

using MoveFlags = std::uint16_t;
constexpr MoveFlags kCaptureFlag = 1;
constexpr MoveFlags kDoubleStepFlag = 2;
constexpr MoveFlags kEnPassantFlag = 4;
constexpr MoveFlags kKingSideCastleFlag = 8;
constexpr MoveFlags kQueenSideCastleFlag = 16;
constexpr MoveFlags kPromotionFlag = 32;

struct Move {
  Square from = 0;
  Square to = 0;
  PieceType promotion = kNoPiece;  // knight..queen, or none
  PieceType captured = kNoPiece;   // pawn for en passant; filled by generation
  MoveFlags flags = 0;

  // Moves are equal when from, to and promotion agree.
  bool sameAs(const Move& other) const {
    return from == other.from && to == other.to && promotion == other.promotion;
  }
};

// Moves on the stack, in generation order. The capacity bounds the moves of
// any board whatsoever: at most 16 origins reach one square (8 knight steps,
// the nearest piece on each of 8 rays), plus promotions and castling.
class MoveList {
 public:
  static constexpr std::size_t kCapacity = 64 * 16 + 8 * 3 * 3 + 2;

  MoveList() {}
  MoveList(const MoveList& other) : size_(other.size_) {
    for (std::size_t i = 0; i < size_; ++i) storage_.moves[i] = other.storage_.moves[i];
  }
  MoveList& operator=(const MoveList& other) {
    size_ = other.size_;
    for (std::size_t i = 0; i < size_; ++i) storage_.moves[i] = other.storage_.moves[i];
    return *this;
  }

  void push(const Move& m) { storage_.moves[size_++] = m; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Move& operator[](std::size_t i) const { return storage_.moves[i]; }
  const Move* begin() const { return storage_.moves; }
  const Move* end() const { return storage_.moves + size_; }

 private:
  // A union leaves the array uninitialised: filling 14 KB per call would cost
  // more than generating the moves.
  union Storage {
    Storage() {}
    Move moves[kCapacity];
  } storage_;
  std::size_t size_ = 0;
};

}  // namespace tarn::chess
