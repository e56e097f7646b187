// Move explanations: the motifs a single legal move shows on the board and
// the motifs an engine line proves, each a fixed English sentence with a
// stable key. Geometry alone gives a candidate; what the board or the
// replayed line verifies is confirmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"
#include "tactics/replay_line.h"

namespace tarn {

struct MotifNote {
  std::string key;   // "capture", "fork", "pin", ...
  std::string text;  // the English sentence
  std::vector<chess::Square> squares;
  bool confirmed = false;   // false: a candidate resting on geometry alone
  std::int32_t detail = 0;  // the detector's working value (a count, a mobility, a ply)
  friend bool operator==(const MotifNote&, const MotifNote&) = default;
};

// Notes in the order they were added, at most one per key. The first
// confirmed note of a key wins; a confirmed note upgrades a candidate; a note
// with squares fills in a kept note that has none.
class MotifList {
 public:
  void add(MotifNote note);

  const std::vector<MotifNote>& notes() const { return notes_; }
  std::size_t size() const { return notes_.size(); }
  bool empty() const { return notes_.empty(); }
  auto begin() const { return notes_.begin(); }
  auto end() const { return notes_.end(); }
  // The note of `key`, or null.
  const MotifNote* find(std::string_view key) const;
  // Whether a confirmed note of `key` is listed.
  bool confirms(std::string_view key) const;

 private:
  std::vector<MotifNote> notes_;
};

// The squares of the piece on `defender`'s own side that it attacks and that
// no other piece of that side attacks (kings are not defended), ascending.
std::vector<chess::Square> soleDefenderTargets(const chess::Position& position, chess::Square defender);

// The motifs of one legal move from `before`. Empty when the origin holds no
// piece before the move or the destination holds none after it. Throws
// chess::Error "invalid square" for a square above 63.
MotifList explainMove(const chess::Position& before, const chess::Move& move);

// The motifs of the first ply of a replayed line, then, for lines of at least
// three plies, the deflection, overload and decoy that the line itself proves.
MotifList explainLine(const chess::Position& before, const std::vector<ReplayedPly>& line);

}  // namespace tarn
