// Position tracking: each board session's observations become a position the
// scene can trust. A board change must be explained by a legal move of the
// tracked position; otherwise it is held back until it is seen again.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"
#include "scene/request.h"

namespace tarn::scene {

using Board = std::array<std::optional<chess::Piece>, chess::kSquareCount>;

// One move the tracker applied, with the positions around it.
struct Transition {
  chess::Position before;
  chess::Move move;
  chess::Color mover = chess::kWhite;
  chess::Position after;
};

// The line played from a root, as tracked; also the repetition history.
struct RecordedLine {
  std::string rootFen;
  std::vector<std::string> moves;  // UCI
};

// The state of one board session between requests.
struct SessionTrack {
  std::int32_t revision = -1;
  std::optional<std::string> lastResetToken;
  chess::Position position;
  bool hasPosition = false;
  bool sideVerified = false;
  bool exact = false;  // castling rights, en passant and clocks are known, not guessed
  bool trainingPosition = false;
  bool lessonPosition = false;
  std::string provenance = "observed-pieces-conservative";
  bool pendingDomTransition = false;
  std::optional<Board> pendingBoard;
  Board lastObservedBoard{};
  RecordedLine recordedLine;
  bool repetitionHistoryExact = false;
  std::optional<chess::Color> resolvedPlayerColor;
  std::optional<chess::Color> trainingPlayerColor;  // the side a training line was set for
  std::optional<Transition> ownTransition;
  std::optional<Transition> opponentTransition;
  std::optional<std::string> preMoveToken;
  // The last-move witness seen for an unchanged board that disagreed with a
  // guessed position: adopted once it is seen again.
  std::optional<std::vector<chess::Square>> pendingWitnessSquares;
  // The piece whose moves the page's hints show, when the hint test found one.
  std::optional<chess::Square> hintPiece;
  // The presentation tokens published for this session, newest last (at most 8).
  std::vector<std::string> presentationTokens;
  std::uint64_t useStamp = 0;
};

// What one update hands to the scene build: a copy of the session.
using TrackedScene = SessionTrack;

class SceneTracker {
 public:
  static constexpr std::size_t kCapacity = 32;
  static constexpr std::size_t kRememberedTokens = 8;

  // Applies one request's observation to its session. Throws ProtocolError
  // "stale_revision" when the revision is not newer; everything else,
  // incoherent boards included, is reported in the result.
  TrackedScene update(const SceneRequest& request);
  // Remembers a published presentation token, keeping the 8 most recent.
  void rememberPresentationToken(const std::string& sessionId, const std::string& token);
  std::size_t sessionCount() const { return sessions_.size(); }
  bool hasSession(const std::string& sessionId) const { return sessions_.count(sessionId) != 0; }

 private:
  std::map<std::string, SessionTrack> sessions_;
  std::uint64_t useCounter_ = 0;
};

// The player's colour: the fixed mode, else the page's detected colour, else
// for a training (not lesson) position the colour recorded for its line.
std::optional<chess::Color> resolvePlayerColor(const SceneRequest& request, const TrackedScene& scene);

// The square of the one piece of `color` whose legal destinations are
// exactly the page's hint squares (the selected piece when one is selected);
// nullopt when no piece, or more than one, matches.
std::optional<chess::Square> hintTest(const chess::Position& position, chess::Color color, const SceneRequest& request);

Board boardOf(const chess::Position& position);

}  // namespace tarn::scene
