// The motifs that a replayed line proves: deflection, overload and decoy.
#include <algorithm>

#include "chess/attacks.h"
#include "tactics/motifs.h"

namespace tarn {
namespace {

using chess::Position;
using chess::Square;

constexpr std::size_t kMinVerifiedPlies = 3;
constexpr std::int32_t kDecoyPayoffCp = 90;

// The line with the position before each ply and after the last.
class LineProof {
 public:
  LineProof(const Position& before, const std::vector<ReplayedPly>& plies)
      : plies_(plies), mover_(before.board[plies.front().move.from]->color) {
    positions_.reserve(plies.size() + 1);
    positions_.push_back(before);
    for (const Position& p : replayedPositions(before, plies)) positions_.push_back(p);
  }

  // The reply moved a sole defender away, and a later ply of the mover took
  // a piece it had protected while it no longer did.
  void deflectionAndOverload(MotifList& list) const {
    const chess::Move reply = plies_[1].move;
    const std::vector<Square> duties = soleDefenderTargets(positions_[0], reply.from);
    if (duties.empty()) return;
    std::optional<Square> at = reply.to;
    for (std::size_t k = 2; k < plies_.size(); ++k) {
      const ReplayedPly& ply = plies_[k];
      if (k % 2 == 1) {
        if (at && ply.move.from == *at) at = ply.move.to;
        continue;
      }
      if (ply.capture && at && ply.captureSquare == *at) {
        at.reset();
        continue;
      }
      if (!ply.capture) continue;
      const Square t = ply.captureSquare;
      if (std::find(duties.begin(), duties.end(), t) == duties.end()) continue;
      if (ply.captured != positions_[0].board[t]) continue;  // the protected piece itself
      if (stillDefends(positions_[k], at, t)) continue;
      const std::vector<Square> squares{reply.from, reply.to, t};
      const auto plyIndex = static_cast<std::int32_t>(k);
      list.add({"deflection",
                "Deflection verified in the legal PV: the sole defender moved and the previously protected target was "
                "then captured.",
                squares, true, plyIndex});
      if (duties.size() >= 2) {
        list.add({"overload",
                  "Overload verified in the legal PV: one defender had at least two sole duties and one protected "
                  "target fell after it responded.",
                  squares, true, plyIndex});
      }
      return;
    }
  }

  // The reply took the moved piece on its destination, and the mover then
  // came out ahead in material once the opponent had answered (or at the
  // end of the line).
  void decoy(MotifList& list) const {
    const Square bait = plies_[0].move.to;
    if (!plies_[1].capture || plies_[1].captureSquare != bait) return;
    const std::int32_t start = materialBalance(positions_[0], mover_);
    for (std::size_t k = 3; k < plies_.size(); ++k) {
      const bool settled = k % 2 == 1 || k + 1 == plies_.size();
      if (!settled) continue;
      const std::int32_t gain = materialBalance(positions_[k + 1], mover_) - start;
      if (gain < kDecoyPayoffCp) continue;
      list.add({"decoy",
                "Decoy verified in the legal PV: the offered piece drew the responder onto the bait square before the "
                "concrete payoff.",
                {plies_[0].move.from, bait, plies_[1].move.from},
                true,
                gain});
      return;
    }
  }

 private:
  static bool stillDefends(const Position& now, std::optional<Square> defender, Square target) {
    if (!defender) return false;
    const std::optional<chess::Piece> piece = now.board[*defender];
    return piece && chess::attacksSquare(now, *defender, *piece, target);
  }

  const std::vector<ReplayedPly>& plies_;
  const chess::Color mover_;
  std::vector<Position> positions_;
};

}  // namespace

MotifList explainLine(const Position& before, const std::vector<ReplayedPly>& line) {
  if (line.empty()) return {};
  MotifList list = explainMove(before, line.front().move);
  if (line.size() < kMinVerifiedPlies || !before.board[line.front().move.from]) return list;
  const LineProof proof(before, line);
  proof.deflectionAndOverload(list);
  proof.decoy(list);
  return list;
}

}  // namespace tarn
