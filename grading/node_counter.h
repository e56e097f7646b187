// The node budget and cancel polling shared by the verifiers' searches.
#pragma once

#include <cstdint>
#include <optional>

#include "chess/position.h"
#include "grading/verifiers.h"

namespace tarn {

// Counts nodes against the budget and polls the cancel token at each one.
class NodeCounter {
 public:
  NodeCounter(const CancelToken& cancel, std::int64_t budget) : cancel_(cancel), budget_(budget) {}

  // False once the budget is spent; throws when cancelled.
  bool enter() {
    if (exhausted_) return false;
    cancel_.throwIfCancelled();
    if (nodes_ >= budget_) {
      exhausted_ = true;
      return false;
    }
    ++nodes_;
    return true;
  }
  bool exhausted() const { return exhausted_; }
  std::int64_t nodes() const { return nodes_; }

 private:
  const CancelToken& cancel_;
  const std::int64_t budget_;
  std::int64_t nodes_ = 0;
  bool exhausted_ = false;
};

// True when the move starts on a piece of the side to move.
inline bool hasMoverPieceOnOrigin(const chess::Position& position, const chess::Move& move) {
  if (move.from >= chess::kSquareCount) return false;
  const std::optional<chess::Piece> piece = position.board[move.from];
  return piece && piece->color == position.sideToMove;
}

}  // namespace tarn
