#include "chess/perft.h"

#include "chess/moves.h"
#include "chess/search_board.h"

namespace tarn::chess {

namespace {

std::uint64_t perftByApply(const Position& position, int depth) {
  if (depth <= 0) return 1;
  const MoveList moves = legalMoves(position);
  if (depth == 1) return moves.size();
  std::uint64_t nodes = 0;
  for (const Move& m : moves) nodes += perftByApply(applyMove(position, m), depth - 1);
  return nodes;
}

}  // namespace

std::uint64_t perft(const Position& position, int depth) {
  if (const std::optional<SearchBoard> board = SearchBoard::from(position)) return perft(*board, depth);
  return perftByApply(position, depth);
}

}  // namespace tarn::chess
