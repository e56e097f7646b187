#include "grading/verifiers.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "grading/node_counter.h"
#include "chess/notation.h"
#include "chess/search_board.h"
#include "grading/engine_line_gain.h"
#include "grading/scores.h"
#include "tactics/piece_values.h"
#include "tactics/replay_line.h"

namespace tarn {
namespace {

constexpr std::int32_t kMinimumTacticGainCp = 100;
constexpr std::int32_t kVerifiedGainMargin = 50;

using chess::BoardMove;
using chess::BoardMoveList;
using chess::MoveSelection;
using chess::SearchBoard;


// Results of earlier nodes by position key, in a fixed number of slots
// (one verification's worth; a newer result replaces an older one).
template <typename Entry>
class TranspositionTable {
 public:
  static constexpr std::size_t kSlots = std::size_t{1} << 15;
  TranspositionTable() : entries_(kSlots) {}
  Entry* find(std::uint64_t key) {
    Entry& e = entries_[key & (kSlots - 1)];
    return e.key == key ? &e : nullptr;
  }
  Entry& slot(std::uint64_t key) {
    Entry& e = entries_[key & (kSlots - 1)];
    if (e.key != key) e = Entry{key};
    return e;
  }

 private:
  std::vector<Entry> entries_;
};

constexpr BoardMove kNoMove{0, 0, chess::kNoPiece, 0};
constexpr int kMaxPly = 64;

// Move ordering shared by both searches: the remembered move first, then
// captures by victim and attacker (most valuable victim, least valuable
// attacker), then the two moves that last settled a sibling at this ply,
// then quiet moves by how often they settled a node before.
class MoveOrder {
 public:
  void remember(int ply, BoardMove move, bool quiet, int depth) {
    if (ply < kMaxPly && !(killers_[ply][0] == move)) {
      killers_[ply][1] = killers_[ply][0];
      killers_[ply][0] = move;
    }
    if (quiet) history_[move.from][move.to] += depth * depth;
  }

  // Sorts `moves` best first. `escapeBonus` squares: pieces standing there
  // that move away come before other quiet moves.
  void sort(const SearchBoard& board, BoardMoveList& moves, BoardMove first, int ply,
            chess::bits::Bitboard escapeFrom) const {
    std::int32_t scores[BoardMoveList::kCapacity];
    for (std::size_t i = 0; i < moves.size(); ++i) scores[i] = score(board, moves[i], first, ply, escapeFrom);
    // Insertion sort: lists are short and mostly ordered by the generator.
    for (std::size_t i = 1; i < moves.size(); ++i) {
      const BoardMove m = moves[i];
      const std::int32_t v = scores[i];
      std::size_t j = i;
      for (; j > 0 && scores[j - 1] < v; --j) {
        moves[j] = moves[j - 1];
        scores[j] = scores[j - 1];
      }
      moves[j] = m;
      scores[j] = v;
    }
  }

 private:
  std::int32_t score(const SearchBoard& board, BoardMove m, BoardMove first, int ply,
                     chess::bits::Bitboard escapeFrom) const {
    if (m == first) return 1 << 30;
    const chess::PieceType victim = board.captured(m);
    if (victim != chess::kNoPiece || m.promotion == chess::kQueen) {
      return (1 << 28) + (centipawnValue(victim) + centipawnValue(m.promotion)) * 8 - board.typeOn(m.from);
    }
    if (ply < kMaxPly && (m == killers_[ply][0] || m == killers_[ply][1])) return 1 << 27;
    const std::int32_t escape = (escapeFrom & chess::bits::bit(m.from)) ? 1 << 26 : 0;
    return escape + std::min(history_[m.from][m.to], (1 << 26) - 1);
  }

  BoardMove killers_[kMaxPly][2] = {};
  std::int32_t history_[64][64] = {};
};

// The change of the attacker's material that one move makes.
std::int32_t materialSwing(const SearchBoard& board, BoardMove move, bool attackerMoves) {
  std::int32_t swing = centipawnValue(board.captured(move));
  if (move.promotion != chess::kNoPiece) swing += centipawnValue(move.promotion) - centipawnValue(chess::kPawn);
  return attackerMoves ? swing : -swing;
}

bool isQuiet(const SearchBoard& board, BoardMove move) {
  return board.captured(move) == chess::kNoPiece && move.promotion == chess::kNoPiece;
}

// Pieces of `side` that the other side attacks.
chess::bits::Bitboard attackedPieces(const SearchBoard& board, chess::Color side) {
  chess::bits::Bitboard attacked = 0;
  for (chess::bits::Bitboard b = board.pieces(side) & ~board.pieces(side, chess::kKing); b;) {
    const chess::Square s = chess::bits::popLowest(b);
    if (board.attackersOf(s, chess::opposite(side))) attacked |= chess::bits::bit(s);
  }
  return attacked;
}

// Forced mate as an and/or proof: the attacker needs one move that mates
// within the plies left, the defender's every reply must be met. A result
// keeps for more plies when proven and for fewer when refuted, so the table
// stores the fewest plies that proved and the most that refuted.
struct MateEntry {
  std::uint64_t key = 0;
  std::int8_t provenAt = std::numeric_limits<std::int8_t>::max();
  std::int8_t refutedAt = -1;
  BoardMove move = kNoMove;
};

class MateSearch {
 public:
  MateSearch(chess::Color attacker, NodeCounter& counter) : attacker_(attacker), counter_(counter) {}

  VerifierStatus node(const SearchBoard& board, int depth, int ply) {
    if (!counter_.enter()) return VerifierStatus::kUnknown;
    const bool defenderToMove = board.sideToMove() != attacker_;
    if (depth == 0) {
      // Only a mated defender proves; a side not in check has a move or is
      // stalemated, both refuting.
      if (!defenderToMove || !board.inCheck()) return VerifierStatus::kRefuted;
      return board.hasLegalMove() ? VerifierStatus::kRefuted : VerifierStatus::kProven;
    }
    MateEntry* known = table_.find(board.key());
    if (known && known->provenAt <= depth) return VerifierStatus::kProven;
    if (known && known->refutedAt >= depth) return VerifierStatus::kRefuted;
    BoardMoveList moves;
    board.generate(moves);
    if (moves.empty()) {
      return defenderToMove && board.inCheck() ? VerifierStatus::kProven : VerifierStatus::kRefuted;
    }
    order_.sort(board, moves, known ? known->move : kNoMove, ply,
                defenderToMove ? attackedPieces(board, board.sideToMove()) : 0);
    if (!defenderToMove) sortChecksFirst(board, moves);
    BoardMove decisive = kNoMove;
    const VerifierStatus status = defenderToMove ? defenderNode(board, moves, depth, ply, decisive)
                                                 : attackerNode(board, moves, depth, ply, decisive);
    if (status == VerifierStatus::kUnknown) return status;
    MateEntry& entry = table_.slot(board.key());
    if (status == VerifierStatus::kProven) {
      entry.provenAt = std::min<std::int8_t>(entry.provenAt, static_cast<std::int8_t>(depth));
    } else {
      entry.refutedAt = std::max<std::int8_t>(entry.refutedAt, static_cast<std::int8_t>(depth));
    }
    if (!(decisive == kNoMove)) {
      entry.move = decisive;
      order_.remember(ply, decisive, isQuiet(board, decisive), depth);
    }
    return status;
  }

 private:
  // Checks keep their relative order and come before every other move.
  static void sortChecksFirst(const SearchBoard& board, BoardMoveList& moves) {
    std::stable_partition(moves.begin(), moves.end(), [&](BoardMove m) {
      SearchBoard next = board;
      next.play(m);
      return next.inCheck();
    });
  }

  VerifierStatus attackerNode(const SearchBoard& board, const BoardMoveList& moves, int depth, int ply,
                              BoardMove& decisive) {
    bool unknown = false;
    for (const BoardMove m : moves) {
      SearchBoard next = board;
      next.play(m);
      // With one ply left only a check can mate.
      if (depth == 1 && !next.inCheck()) continue;
      const VerifierStatus status = node(next, depth - 1, ply + 1);
      if (status == VerifierStatus::kProven) {
        decisive = m;
        return status;
      }
      unknown = unknown || status == VerifierStatus::kUnknown;
    }
    return unknown ? VerifierStatus::kUnknown : VerifierStatus::kRefuted;
  }

  VerifierStatus defenderNode(const SearchBoard& board, const BoardMoveList& moves, int depth, int ply,
                              BoardMove& decisive) {
    bool unknown = false;
    for (const BoardMove m : moves) {
      SearchBoard next = board;
      next.play(m);
      const VerifierStatus status = node(next, depth - 1, ply + 1);
      if (status == VerifierStatus::kRefuted) {
        decisive = m;
        return status;
      }
      unknown = unknown || status == VerifierStatus::kUnknown;
    }
    return unknown ? VerifierStatus::kUnknown : VerifierStatus::kProven;
  }

  const chess::Color attacker_;
  NodeCounter& counter_;
  TranspositionTable<MateEntry> table_;
  MoveOrder order_;
};

// Material gain as a null-window search against the threshold: a value at
// or above it proves, below it refutes. Values are fail-soft bounds of the
// attacker's gain since the start; a mate counts beyond any material.
constexpr std::int32_t kMateValue = 1000000;
constexpr std::int32_t kDecided = kMateValue / 2;

struct GainEntry {
  std::uint64_t key = 0;
  std::int32_t value = 0;
  std::int8_t depth = -1;
  bool lower = false;  // value is a lower bound (proved), else an upper bound (refuted)
  BoardMove move = kNoMove;
};

class MaterialSearch {
 public:
  MaterialSearch(chess::Color attacker, std::int32_t threshold, NodeCounter& counter)
      : attacker_(attacker), threshold_(threshold), counter_(counter) {}

  // The value of `board` with `depth` plies of full width left, then
  // captures until they settle. `gain` is the attacker's material change
  // since the start, `ply` the moves already on the line.
  std::int32_t node(const SearchBoard& board, int depth, std::int32_t gain, int ply) {
    pvLength_[ply] = ply;
    if (depth <= 0) return quiesce(board, gain, ply);
    if (!counter_.enter()) return aborted(gain);
    const bool attackerToMove = board.sideToMove() == attacker_;
    GainEntry* known = table_.find(board.key());
    if (known && known->depth >= depth && (known->lower == (known->value >= threshold_))) return known->value;
    BoardMoveList moves;
    board.generate(moves);
    if (moves.empty()) return terminal(board, attackerToMove, gain);
    order_.sort(board, moves, known ? known->move : kNoMove, ply,
                attackerToMove ? 0 : attackedPieces(board, board.sideToMove()));
    std::int32_t best = attackerToMove ? -kMateValue * 2 : kMateValue * 2;
    BoardMove bestMove = kNoMove;
    // The defender's last ply before the horizon: a quiet move that gives
    // no check leaves the attacker where it stood, to stand pat at `gain`.
    const bool quietLeavesGain = !attackerToMove && depth == 1 && gain >= threshold_;
    for (const BoardMove m : moves) {
      SearchBoard next = board;
      next.play(m);
      const std::int32_t childGain = gain + materialSwing(board, m, attackerToMove);
      std::int32_t value;
      if (quietLeavesGain && isQuiet(board, m) && !next.inCheck() && next.hasLegalMove()) {
        value = gain;
        pvLength_[ply + 1] = ply + 1;
      } else {
        value = node(next, depth - 1, childGain, ply + 1);
      }
      if (counter_.exhausted()) return aborted(gain);
      const bool better = attackerToMove ? value > best : value < best;
      if (better) {
        best = value;
        bestMove = m;
        pv_[ply][ply] = m;
        for (int i = ply + 1; i < pvLength_[ply + 1]; ++i) pv_[ply][i] = pv_[ply + 1][i];
        pvLength_[ply] = pvLength_[ply + 1];
      }
      const bool settles = attackerToMove ? value >= threshold_ : value < threshold_;
      if (settles) {
        order_.remember(ply, m, isQuiet(board, m), depth);
        break;
      }
    }
    GainEntry& entry = table_.slot(board.key());
    if (depth >= entry.depth) {
      entry.value = best;
      entry.depth = static_cast<std::int8_t>(depth);
      entry.lower = best >= threshold_;
      entry.move = bestMove;
    }
    return best;
  }

  const BoardMove* line(int ply) const { return pv_[ply]; }
  int lineEnd(int ply) const { return pvLength_[ply]; }

 private:
  std::int32_t aborted(std::int32_t gain) const { return gain; }

  // A mated defender proves the tactic (no material gain outweighs mate);
  // stalemate or a mated attacker refutes it.
  static std::int32_t terminal(const SearchBoard& board, bool attackerToMove, std::int32_t gain) {
    if (board.inCheck()) return attackerToMove ? gain - kMateValue : gain + kMateValue;
    return gain - kMateValue;
  }

  // Captures only (every evasion in check). The side to move may decline
  // them and keep `gain`, unless it is in check; standing pat also needs a
  // legal move, as a stalemated side has no such choice.
  std::int32_t quiesce(const SearchBoard& board, std::int32_t gain, int ply) {
    if (!counter_.enter()) return aborted(gain);
    const bool attackerToMove = board.sideToMove() == attacker_;
    const bool inCheck = board.inCheck();
    BoardMoveList moves;
    board.generate(moves, MoveSelection::kCapturesOrEvasions);
    if (moves.empty() && inCheck) return terminal(board, attackerToMove, gain);
    std::int32_t best;
    if (inCheck) {
      best = attackerToMove ? -kMateValue * 2 : kMateValue * 2;
    } else {
      if (attackerToMove ? gain >= threshold_ : gain < threshold_) {
        if (!board.hasLegalMove()) return gain - kMateValue;
        return gain;
      }
      best = gain;
    }
    order_.sort(board, moves, kNoMove, std::min(ply, kMaxPly - 1), 0);
    for (const BoardMove m : moves) {
      SearchBoard next = board;
      next.play(m);
      const std::int32_t value = quiesce(next, gain + materialSwing(board, m, attackerToMove), ply + 1);
      if (counter_.exhausted()) return aborted(gain);
      best = attackerToMove ? std::max(best, value) : std::min(best, value);
      if (attackerToMove ? value >= threshold_ : value < threshold_) return best;
    }
    if (!inCheck && moves.empty() && !board.hasLegalMove()) return gain - kMateValue;
    return best;
  }

  const chess::Color attacker_;
  const std::int32_t threshold_;
  NodeCounter& counter_;
  TranspositionTable<GainEntry> table_;
  MoveOrder order_;
  BoardMove pv_[kMaxPly + 1][kMaxPly + 1] = {};
  int pvLength_[kMaxPly + 2] = {};
};

}  // namespace

ForcedMateResult verifyForcedMate(const chess::Position& position, const chess::Move& move, std::int32_t mateIn,
                                  const CancelToken& cancel, std::int64_t budget) {
  if (mateIn < 1 || mateIn > kForcedMateMaxMoves) return {VerifierStatus::kUnknown, 0};
  if (!hasMoverPieceOnOrigin(position, move)) return {VerifierStatus::kRefuted, 0};
  std::optional<SearchBoard> board = SearchBoard::from(position);
  if (!board) return {VerifierStatus::kUnknown, 0};
  board->play(SearchBoard::fromMove(move));
  NodeCounter counter(cancel, budget);
  auto search = std::make_unique<MateSearch>(position.sideToMove, counter);
  // Shorter mates first: a mate found early is a mate within the full
  // distance, and each round leaves its decisive moves to order the next.
  VerifierStatus status = VerifierStatus::kUnknown;
  for (std::int32_t moves = 1; moves <= mateIn; ++moves) {
    status = search->node(*board, 2 * moves - 2, 0);
    if (status != VerifierStatus::kRefuted) break;
  }
  return {counter.exhausted() ? VerifierStatus::kUnknown : status, counter.nodes()};
}

MaterialGainResult verifyMaterialGain(const chess::Position& position, const chess::Move& move, std::int32_t threshold,
                                      std::int32_t depth, const CancelToken& cancel, std::int64_t budget) {
  MaterialGainResult result;
  result.line[0] = move;
  result.lineLength = 1;
  if (threshold < 1 || !hasMoverPieceOnOrigin(position, move)) {
    result.status = VerifierStatus::kRefuted;
    return result;
  }
  std::optional<SearchBoard> board = SearchBoard::from(position);
  if (!board) return result;
  depth = std::clamp(depth, 0, kMaterialGainDepth);
  const BoardMove first = SearchBoard::fromMove(move);
  const std::int32_t startGain = materialSwing(*board, first, true);
  board->play(first);
  NodeCounter counter(cancel, budget);
  auto search = std::make_unique<MaterialSearch>(position.sideToMove, threshold, counter);
  // Each shallower round orders the moves of the next; only the full depth
  // decides.
  std::int32_t value = 0;
  for (int d = depth % 2 == 0 ? 0 : 1; d <= depth; d += 2) value = search->node(*board, d, startGain, 1);
  result.nodes = counter.nodes();
  if (counter.exhausted()) {
    result.status = VerifierStatus::kUnknown;
    return result;
  }
  result.status = value >= threshold ? VerifierStatus::kProven : VerifierStatus::kRefuted;
  // A mate is no material: the gain is what the board holds when it falls.
  result.gain = value >= kDecided ? value - kMateValue : value <= -kDecided ? value + kMateValue : value;
  const int end = std::min(search->lineEnd(1), static_cast<int>(result.line.size()));
  SearchBoard walk = *board;
  for (int i = 1; i < end; ++i) {
    const BoardMove m = search->line(1)[i];
    result.line[static_cast<std::size_t>(i)] = walk.toMove(m);
    walk.play(m);
  }
  result.lineLength = static_cast<std::size_t>(std::max(end, 1));
  return result;
}

std::optional<VerifiedTactic> findVerifiedTactic(const AnalysisLine& top, const chess::Position& position,
                                                 const GradingPreferences& preferences, const CancelToken& cancel) {
  if (!top.score.isExact() || top.pv.empty()) return std::nullopt;
  const std::optional<chess::Move> first = chess::parseUciMove(position, top.pv.front());
  if (!first) return std::nullopt;
  if (top.score.isMate()) {
    if (top.score.value <= 0) return std::nullopt;
    const ForcedMateResult mate = verifyForcedMate(position, *first, top.score.value, cancel);
    if (mate.status != VerifierStatus::kProven) return std::nullopt;
    return VerifiedTactic{TacticKind::kMate, top.score.value};
  }
  if (!top.score.isCp()) return std::nullopt;
  const std::int32_t threshold = std::max(preferences.minimumTacticGainCp, kMinimumTacticGainCp);
  if (!lineEndsWithGain(position, top, threshold)) return std::nullopt;
  const MaterialGainResult gain = verifyMaterialGain(position, *first, threshold, kMaterialGainDepth, cancel);
  if (gain.status != VerifierStatus::kProven) return std::nullopt;
  return VerifiedTactic{TacticKind::kMaterial, std::max(threshold, gain.gain - kVerifiedGainMargin)};
}

std::optional<VerifiedTactic> findVerifiedTactic(const AnalysisOutput& output, const chess::Position& position,
                                                 const GradingPreferences& preferences, const CancelToken& cancel) {
  const AnalysisLine* top = topLine(output);
  if (top == nullptr) return std::nullopt;
  return findVerifiedTactic(*top, position, preferences, cancel);
}

bool moveMissesTactic(const VerifiedTactic& tactic, const chess::Position& position, std::string_view uci,
                      const CancelToken& cancel) {
  const std::optional<chess::Move> move = chess::parseUciMove(position, uci);
  if (!move) return false;
  if (tactic.kind == TacticKind::kMate) {
    return verifyForcedMate(position, *move, tactic.value, cancel).status == VerifierStatus::kRefuted;
  }
  return verifyMaterialGain(position, *move, tactic.value, kMaterialGainDepth, cancel).status ==
         VerifierStatus::kRefuted;
}

}  // namespace tarn
