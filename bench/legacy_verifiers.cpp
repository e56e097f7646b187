#include "bench/legacy_verifiers.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "grading/node_counter.h"
#include "tactics/piece_values.h"

namespace tarn::legacy {
namespace {



class MateSearch {
 public:
  MateSearch(chess::Color attacker, NodeCounter& counter) : attacker_(attacker), counter_(counter) {}

  VerifierStatus node(const chess::Position& position, std::int32_t depth) {
    if (!counter_.enter()) return VerifierStatus::kUnknown;
    const bool defenderToMove = position.sideToMove != attacker_;
    if (depth == 0) return leaf(position, defenderToMove);
    const chess::MoveList moves = chess::legalMoves(position);
    if (moves.empty()) return terminal(position, defenderToMove);
    return defenderToMove ? defenderNode(position, moves, depth) : attackerNode(position, moves, depth);
  }

 private:
  // Mated: proven only when the defender is the one mated.
  static VerifierStatus terminal(const chess::Position& position, bool defenderToMove) {
    return defenderToMove && chess::isInCheck(position, position.sideToMove) ? VerifierStatus::kProven
                                                                             : VerifierStatus::kRefuted;
  }

  // No depth left: only a mated defender proves; a side not in check has a
  // move or is stalemated, both refuting.
  static VerifierStatus leaf(const chess::Position& position, bool defenderToMove) {
    if (!defenderToMove || !chess::isInCheck(position, position.sideToMove)) return VerifierStatus::kRefuted;
    return chess::legalMoves(position).empty() ? VerifierStatus::kProven : VerifierStatus::kRefuted;
  }

  VerifierStatus attackerNode(const chess::Position& position, const chess::MoveList& moves, std::int32_t depth) {
    bool unknown = false;
    for (const chess::Move& move : moves) {
      const VerifierStatus status = node(chess::applyMove(position, move), depth - 1);
      if (status == VerifierStatus::kProven) return status;
      unknown = unknown || status == VerifierStatus::kUnknown;
    }
    return unknown ? VerifierStatus::kUnknown : VerifierStatus::kRefuted;
  }

  VerifierStatus defenderNode(const chess::Position& position, const chess::MoveList& moves, std::int32_t depth) {
    bool unknown = false;
    for (const chess::Move& move : moves) {
      const VerifierStatus status = node(chess::applyMove(position, move), depth - 1);
      if (status == VerifierStatus::kRefuted) return status;
      unknown = unknown || status == VerifierStatus::kUnknown;
    }
    return unknown ? VerifierStatus::kUnknown : VerifierStatus::kProven;
  }

  const chess::Color attacker_;
  NodeCounter& counter_;
};

// The change of the attacker's material that one move makes.
std::int32_t materialSwing(const chess::Move& move, bool attackerMoves) {
  std::int32_t swing = centipawnValue(move.captured);
  if (move.promotion != chess::kNoPiece) swing += centipawnValue(move.promotion) - centipawnValue(chess::kPawn);
  return attackerMoves ? swing : -swing;
}

struct GainOutcome {
  VerifierStatus status = VerifierStatus::kRefuted;
  std::int32_t gain = 0;
  std::array<chess::Move, kMaterialGainDepth + 1> line{};
  std::size_t lineLength = 0;
};

class MaterialSearch {
 public:
  MaterialSearch(chess::Color attacker, std::int32_t threshold, NodeCounter& counter)
      : attacker_(attacker), threshold_(threshold), counter_(counter) {}

  // `gain` is the attacker's material change since the start; `ply` the
  // number of moves already on the line.
  GainOutcome node(const chess::Position& position, std::int32_t depth, std::int32_t gain, std::size_t ply) {
    if (!counter_.enter()) return {VerifierStatus::kUnknown, gain};
    const bool attackerToMove = position.sideToMove == attacker_;
    // At the horizon a gain below the threshold refutes whether or not a
    // move is left, so the moves are generated only when it could prove.
    if (depth == 0 && attackerToMove && gain < threshold_) return {VerifierStatus::kRefuted, gain};
    const chess::MoveList moves = chess::legalMoves(position);
    if (moves.empty()) return terminal(position, attackerToMove, gain);
    if (depth == 0) return {attackerToMove ? VerifierStatus::kProven : VerifierStatus::kUnknown, gain};
    return attackerToMove ? attackerNode(position, moves, depth, gain, ply)
                          : defenderNode(position, moves, depth, gain, ply);
  }

  std::array<chess::Move, kMaterialGainDepth + 1> path{};

 private:
  // A mated defender proves the tactic (no material gain outweighs mate);
  // stalemate or a mated attacker refutes it.
  static GainOutcome terminal(const chess::Position& position, bool attackerToMove, std::int32_t gain) {
    const bool defenderMated = !attackerToMove && chess::isInCheck(position, position.sideToMove);
    return {defenderMated ? VerifierStatus::kProven : VerifierStatus::kRefuted, gain};
  }

  GainOutcome child(const chess::Position& position, const chess::Move& move, std::int32_t depth,
                    std::int32_t gain, std::size_t ply, bool attackerMoves) {
    path[ply] = move;
    GainOutcome outcome =
        node(chess::applyMove(position, move), depth - 1, gain + materialSwing(move, attackerMoves), ply + 1);
    if (outcome.lineLength <= ply) {
      outcome.line = path;
      outcome.lineLength = ply + 1;
    }
    return outcome;
  }

  GainOutcome attackerNode(const chess::Position& position, const chess::MoveList& moves, std::int32_t depth,
                           std::int32_t gain, std::size_t ply) {
    std::optional<GainOutcome> best;
    bool unknown = false;
    for (const chess::Move& move : moves) {
      GainOutcome outcome = child(position, move, depth, gain, ply, true);
      if (outcome.status == VerifierStatus::kProven) {
        if (!best || outcome.gain > best->gain) best = outcome;
      } else if (outcome.status == VerifierStatus::kUnknown) {
        unknown = true;
      }
    }
    if (best) return *best;
    return {unknown ? VerifierStatus::kUnknown : VerifierStatus::kRefuted, gain};
  }

  GainOutcome defenderNode(const chess::Position& position, const chess::MoveList& moves, std::int32_t depth,
                           std::int32_t gain, std::size_t ply) {
    std::optional<GainOutcome> worst;
    bool unknown = false;
    for (const chess::Move& move : moves) {
      GainOutcome outcome = child(position, move, depth, gain, ply, false);
      if (outcome.status == VerifierStatus::kRefuted) return outcome;
      if (outcome.status == VerifierStatus::kUnknown) {
        unknown = true;
      } else if (!worst || outcome.gain < worst->gain) {
        worst = outcome;
      }
    }
    if (unknown) return {VerifierStatus::kUnknown, gain};
    return *worst;
  }

  const chess::Color attacker_;
  const std::int32_t threshold_;
  NodeCounter& counter_;
};

}  // namespace

ForcedMateResult verifyForcedMate(const chess::Position& position, const chess::Move& move, std::int32_t mateIn,
                                  const CancelToken& cancel, std::int64_t budget) {
  if (mateIn < 1 || mateIn > kForcedMateMaxMoves) return {VerifierStatus::kUnknown, 0};
  if (!hasMoverPieceOnOrigin(position, move)) return {VerifierStatus::kRefuted, 0};
  NodeCounter counter(cancel, budget);
  MateSearch search(position.sideToMove, counter);
  const VerifierStatus status = search.node(chess::applyMove(position, move), 2 * mateIn - 2);
  return {counter.exhausted() ? VerifierStatus::kUnknown : status, counter.nodes()};
}

MaterialGainResult verifyMaterialGain(const chess::Position& position, const chess::Move& move, std::int32_t threshold,
                                      std::int32_t depth, const CancelToken& cancel, std::int64_t budget) {
  MaterialGainResult result;
  if (threshold < 1 || !hasMoverPieceOnOrigin(position, move)) {
    result.status = VerifierStatus::kRefuted;
    return result;
  }
  depth = std::clamp(depth, 0, kMaterialGainDepth);
  NodeCounter counter(cancel, budget);
  MaterialSearch search(position.sideToMove, threshold, counter);
  search.path[0] = move;
  GainOutcome outcome = search.node(chess::applyMove(position, move), depth, materialSwing(move, true), 1);
  if (outcome.lineLength == 0) {
    outcome.line = search.path;
    outcome.lineLength = 1;
  }
  result.status = counter.exhausted() ? VerifierStatus::kUnknown : outcome.status;
  result.gain = outcome.gain;
  result.line = outcome.line;
  result.lineLength = outcome.lineLength;
  result.nodes = counter.nodes();
  return result;
}

}  // namespace tarn::legacy
