#include "scene/tracking/recorded_line.h"

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace tarn::scene {

std::string RecordedLine::rootFen() const { return root_ ? chess::toFen(*root_) : std::string(); }

std::vector<std::string> RecordedLine::uciMoves() const {
  std::vector<std::string> uci;
  uci.reserve(moves_.size());
  for (const chess::Move& m : moves_) uci.push_back(chess::moveToUci(m));
  return uci;
}

std::vector<chess::Position> RecordedLine::positions() const {
  std::vector<chess::Position> along;
  if (!root_) return along;
  along.reserve(moves_.size() + 1);
  along.push_back(*root_);
  // Every move was legal where it was recorded, so the replay cannot fail.
  for (const chess::Move& m : moves_) along.push_back(chess::applyMove(along.back(), m));
  return along;
}

bool RecordedLine::play(const chess::Move& move) {
  if (!root_) return false;
  if (current_ < moves_.size() && moves_[current_].sameAs(move)) {
    ++current_;  // stepping forward along the line keeps it
    return false;
  }
  moves_.resize(current_);
  moves_.push_back(move);
  ++current_;
  if (moves_.size() <= kMaxPlies) return false;
  const std::size_t excess = moves_.size() - kMaxPlies;
  for (std::size_t i = 0; i < excess; ++i) root_ = chess::applyMove(*root_, moves_[i]);
  moves_.erase(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(excess));
  current_ -= excess;
  return true;
}

}  // namespace tarn::scene
