// Writes the fixed set of 1,000 middlegame positions used by the tactics
// benchmark: seeded random games, sampled between plies 16 and 60 while both
// sides keep most of their pieces. Run once; the output is kept in the repo.
//   make_middlegames > bench/data/middlegames.fen
#include <cstdio>
#include <random>

#include "chess/fen.h"
#include "chess/moves.h"

int main() {
  using namespace tarn::chess;
  std::mt19937_64 rng(20261212);
  int written = 0;
  while (written < 1000) {
    Position p = parseFen(kStartFen);
    for (int ply = 0; ply < 60 && written < 1000; ++ply) {
      MoveList moves = legalMoves(p);
      if (moves.empty()) break;
      // Captures half as likely as quiet moves, so that material stays on the board.
      std::vector<double> weights;
      for (const Move& m : moves) weights.push_back((m.flags & kCaptureFlag) ? 0.5 : 1.0);
      std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
      p = applyMove(p, moves[pick(rng)]);
      int pieces = 0;
      for (const auto& square : p.board) pieces += square.has_value();
      if (ply >= 16 && pieces >= 20 && ply % 9 == 0) {
        std::printf("%s\n", toFen(p).c_str());
        ++written;
      }
    }
  }
  return 0;
}
