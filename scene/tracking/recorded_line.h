// The line a session played from its root, as tracked: the repetition
// history handed to engines and the map for stepping back through a game.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"

namespace tarn::scene {

class RecordedLine {
 public:
  // Plies kept: beyond them the oldest move is dropped and the root moves up.
  // Enough to step back through a long game and to hold every position since
  // the last capture or pawn move (a game is drawn after 150 such plies).
  static constexpr std::size_t kMaxPlies = 256;

  RecordedLine() = default;
  // A line that starts at `root`, with the tracked position on it.
  explicit RecordedLine(const chess::Position& root) : root_(root) {}

  bool hasRoot() const { return root_.has_value(); }
  // The root as FEN; empty when there is no line.
  std::string rootFen() const;
  // The moves from the root, as UCI text.
  std::vector<std::string> uciMoves() const;
  std::size_t plies() const { return moves_.size(); }
  // The ply of the tracked position: the number of moves from the root to it.
  std::size_t currentPly() const { return current_; }

  // Every position along the line, the root first: replays the moves.
  std::vector<chess::Position> positions() const;

  // Plays `move` from the tracked position. The line's own next move just
  // steps forward; any other move cuts the moves after the tracked position
  // (the abandoned tail after stepping back) before it is appended. Returns true when the oldest
  // moves had to be dropped to stay within kMaxPlies.
  bool play(const chess::Move& move);
  // Makes the position at `ply` the tracked one (stepping back or forward).
  void stepTo(std::size_t ply) { current_ = ply < moves_.size() ? ply : moves_.size(); }

 private:
  std::optional<chess::Position> root_;
  std::vector<chess::Move> moves_;
  std::size_t current_ = 0;
};

}  // namespace tarn::scene
