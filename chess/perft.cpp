#include "chess/perft.h"

#include "chess/moves.h"

namespace tarn::chess {

std::uint64_t perft(const Position& position, int depth) {
  if (depth <= 0) return 1;
  const MoveList moves = legalMoves(position);
  if (depth == 1) return moves.size();
  std::uint64_t nodes = 0;
  for (const Move& m : moves) nodes += perft(applyMove(position, m), depth - 1);
  return nodes;
}

}  // namespace tarn::chess
