#include "tactics/threats.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <span>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "tactics/lines.h"

namespace tarn {
namespace {

using chess::Square;
using lines::lineStep;
using lines::onBoard;
using lines::slidesAlong;

// Sets of attackers keyed by square; a follow-up entry gives way to a direct one.
class AttackerSet {
 public:
  void insert(const AttackerEntry& entry) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), entry.square,
                               [](const AttackerEntry& e, Square s) { return e.square < s; });
    if (it != entries_.end() && it->square == entry.square) {
      if (it->xray && !entry.xray) *it = entry;
      return;
    }
    entries_.insert(it, entry);
  }
  std::vector<AttackerEntry> take() { return std::move(entries_); }
  const std::vector<AttackerEntry>& entries() const { return entries_; }

 private:
  std::vector<AttackerEntry> entries_;
};

// A copy with `color` to move; the en-passant target survives only when that
// colour really is to move.
chess::Position asSideToMove(const chess::Position& position, chess::Color color) {
  chess::Position copy = position;
  if (copy.sideToMove != color) copy.enPassant.reset();
  copy.sideToMove = color;
  return copy;
}

bool capturesFrom(const chess::MoveList& moves, Square from, Square target) {
  return std::any_of(moves.begin(), moves.end(), [&](const chess::Move& m) {
    return m.from == from && m.to == target && (m.flags & chess::kCaptureFlag) && !(m.flags & chess::kEnPassantFlag);
  });
}

// Walks the line from `target` through each direct attacker (one walk per
// direction; kings do not lead a battery) and files the attacker's sliders
// stacked behind it as follow-ups, while `accepts(square, piecesInFront)` holds.
template <typename Accepts>
void addXrayAttackers(const chess::Position& position, Square target, chess::Color attacker,
                      const std::vector<Square>& direct, AttackerSet& set, Accepts accepts) {
  std::vector<std::pair<int, int>> walked;
  for (Square front : direct) {
    int sf, sr;
    if (position.board[front]->type == chess::kKing || !lineStep(target, front, sf, sr)) continue;
    if (std::find(walked.begin(), walked.end(), std::pair{sf, sr}) != walked.end()) continue;
    walked.emplace_back(sf, sr);
    std::array<Square, 8> passed{front};  // a line holds at most 7 squares past the target
    std::size_t passedCount = 1;
    for (int f = static_cast<int>(chess::fileOf(front)) + sf, r = static_cast<int>(chess::rankOf(front)) + sr;
         onBoard(f, r); f += sf, r += sr) {
      const Square s = chess::makeSquare(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(r));
      const auto& piece = position.board[s];
      if (!piece) continue;
      if (piece->color != attacker || !slidesAlong(piece->type, sf, sr)) break;
      if (!accepts(s, std::span<const Square>(passed.data(), passedCount))) break;
      set.insert({s, piece->type, true});
      passed[passedCount++] = s;
    }
  }
}

}  // namespace

std::vector<AttackerEntry> legalAttackers(const chess::Position& position, Square target, chess::Color attacker) {
  lines::checkSquare(target);
  chess::Position copy = position;
  copy.sideToMove = attacker;
  copy.enPassant.reset();
  copy.board[target] = chess::Piece{chess::opposite(attacker), chess::kPawn};
  AttackerSet set;
  const chess::MoveList moves = chess::legalMoves(copy);
  std::vector<Square> direct;
  for (const chess::Move& m : moves) {
    if (m.to == target && (m.flags & chess::kCaptureFlag) && !(m.flags & chess::kEnPassantFlag)) {
      if (std::find(direct.begin(), direct.end(), m.from) == direct.end()) direct.push_back(m.from);
      set.insert({m.from, copy.board[m.from]->type, false});
    }
  }
  // A piece behind counts only when it could legally capture once the pieces
  // in front of it are gone.
  addXrayAttackers(copy, target, attacker, direct, set, [&](Square s, std::span<const Square> passed) {
    chess::Position cleared = copy;
    for (Square p : passed) cleared.board[p].reset();
    return capturesFrom(chess::legalMoves(cleared), s, target);
  });
  return set.take();
}

std::vector<AttackerEntry> geometricAttackers(const chess::Position& position, Square target, chess::Color attacker) {
  lines::checkSquare(target);
  AttackerSet set;
  std::vector<Square> direct;
  for (Square s = 0; s < chess::kSquareCount; ++s) {
    const auto& piece = position.board[s];
    if (piece && piece->color == attacker && chess::attacksSquare(position, s, *piece, target)) {
      set.insert({s, piece->type, false});
      direct.push_back(s);
    }
  }
  addXrayAttackers(position, target, attacker, direct, set, [](Square, std::span<const Square>) { return true; });
  return set.take();
}

std::vector<ThreatTarget> analyzeThreats(const chess::Position& position) {
  // Captures each colour could make, filed under the captured square, in generation order.
  std::vector<chess::Move> captureMap[2][chess::kSquareCount];
  for (chess::Color color : {chess::kWhite, chess::kBlack}) {
    for (const chess::Move& m : chess::legalMoves(asSideToMove(position, color))) {
      if (!(m.flags & chess::kCaptureFlag)) continue;
      const Square captured = (m.flags & chess::kEnPassantFlag) ? (color == chess::kWhite ? m.to - 8 : m.to + 8) : m.to;
      captureMap[color][captured].push_back(m);
    }
  }

  std::vector<ThreatTarget> targets;
  for (Square s = 0; s < chess::kSquareCount; ++s) {
    const auto& piece = position.board[s];
    if (!piece) continue;
    ThreatTarget target;
    target.square = s;
    target.piece = *piece;
    const chess::Color opponent = chess::opposite(piece->color);
    if (piece->type == chess::kKing) {
      target.attackers = geometricAttackers(position, s, opponent);
      if (target.attackers.empty()) continue;
      target.defenders = geometricAttackers(position, s, piece->color);
    } else {
      const auto& moves = captureMap[opponent == chess::kWhite ? 0 : 1][s];
      if (moves.empty()) continue;
      AttackerSet attackers, defenders;
      std::vector<std::tuple<Square, Square, bool>> seen;
      for (const chess::Move& m : moves) {
        const bool enPassant = m.flags & chess::kEnPassantFlag;
        if (std::find(seen.begin(), seen.end(), std::tuple{m.from, m.to, enPassant}) != seen.end()) continue;
        seen.emplace_back(m.from, m.to, enPassant);
        const chess::Piece capturer = *position.board[m.from];
        const AttackerEntry direct{m.from, capturer.type, false};
        attackers.insert(direct);
        if (capturer.type == chess::kKing) continue;
        const chess::Position after = chess::applyMove(asSideToMove(position, capturer.color), m);
        for (AttackerEntry follower : legalAttackers(after, m.to, capturer.color)) {
          follower.xray = true;
          attackers.insert(follower);
        }
        std::vector<AttackerEntry> recapturers = legalAttackers(after, m.to, piece->color);
        for (const AttackerEntry& r : recapturers) defenders.insert(r);
        target.captures.push_back({direct, m.to, std::move(recapturers)});
      }
      target.attackers = attackers.take();
      target.defenders = defenders.take();
    }
    for (const AttackerEntry& a : target.attackers) target.attackerSquares.push_back(a.square);
    for (const AttackerEntry& d : target.defenders) target.defenderSquares.push_back(d.square);
    targets.push_back(std::move(target));
  }
  return targets;
}

}  // namespace tarn
