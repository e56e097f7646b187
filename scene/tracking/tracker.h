// scene/tracking: the tracker, the observation resolver, the recorded line,
// provenance, and the presentation memory (verdict slots, tokens) a session
// keeps beside its tracking.
//
// Position tracking: each board session's observations become a position the
// scene can trust. A board change must be explained by a legal move of the
// tracked position; otherwise it is held back until it is confirmed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"
#include "scene/tracking/observation_resolver.h"
#include "scene/tracking/provenance.h"
#include "scene/tracking/recorded_line.h"
#include "scene/tracking/session_presentation.h"
#include "scene/request/request.h"

namespace tarn::scene {

// One move the tracker applied, with the positions around it.
struct Transition {
  chess::Position before;
  chess::Move move;
  chess::Color mover = chess::kWhite;
  chess::Position after;
};

// The opponent left the opening book: the last book position and the
// positions where a recovery was suggested since (opening keys, in order).
struct OpeningDeviation {
  chess::Position lastBookPosition;
  std::vector<std::string> suggestedAt;
};

// The position a session reports and how far it can be trusted.
struct TrackedPosition {
  chess::Position position;
  bool exact = false;         // castling rights, en passant and clocks are known, not guessed
  bool sideVerified = false;  // the side to move is established by a witness or by a found move
  Provenance provenance = Provenance::kObservedPiecesConservative;
};

// A board no legal move explained yet, with the observation that showed it:
// confirmed by a second sighting or by a legal continuation of itself.
struct PendingChange {
  Board board{};
  SceneObservation observation;
  std::optional<chess::Square> selectedSquare;
};

// The tracking state of one board session between requests; what the
// session showed is kept beside it (SessionPresentation).
struct SessionTrack {
  std::int32_t revision = -1;
  std::optional<std::string> lastResetToken;
  std::vector<std::string> appliedResetTokens;  // newest last, at most kRememberedResetTokens
  std::optional<TrackedPosition> tracked;       // nullopt until a position is established
  bool trainingPosition = false;  // the flags of the observation that produced the position
  bool lessonPosition = false;
  std::optional<PendingChange> pending;
  Board lastObservedBoard{};
  RecordedLine recordedLine;
  // Every position since the last capture or pawn move is on the recorded
  // line, each reached by a found legal move from the initial position.
  bool repetitionHistoryExact = false;
  std::optional<chess::Color> resolvedPlayerColor;
  std::optional<chess::Color> trainingPlayerColor;  // the side a training line was set for
  std::optional<Transition> ownTransition;
  std::optional<Transition> opponentTransition;
  std::optional<std::string> preMoveToken;
  // The last-move squares of a witness that disagreed with a position taken
  // from an earlier witness for the same board: adopted once seen again.
  std::optional<std::vector<chess::Square>> pendingWitnessSquares;
  // The piece whose moves the page's hints show, when the hint test found one.
  std::optional<chess::Square> hintPiece;
  // Set when an opponent's move left the book, cleared once the game is back in it.
  std::optional<OpeningDeviation> openingDeviation;

  bool pendingDomTransition() const { return pending.has_value(); }
  // The provenance tag reported as metadataSource.
  std::string_view metadataSource() const {
    return provenanceName(tracked ? tracked->provenance : Provenance::kObservedPiecesConservative);
  }
};

// What one request's scene build reads: a copy of its session's tracking
// record, with the session's presentation memory beside it.
struct TrackedScene : SessionTrack {
  SessionPresentation presentation;
};

// A session's next state, worked out but not yet stored: the tracking
// record, and the presentation memory as a reset or a change of the
// player's colour leaves it.
struct PreparedUpdate {
  std::string sessionId;
  TrackedScene session;
};

// One request's whole change to its session, stored by one commit when the
// request ends: the update prepared from its observation, and what the
// scenes it published add to the session's presentation memory.
struct SessionCommit {
  PreparedUpdate update;
  PresentationChanges presented;
};

class SceneTracker {
 public:
  static constexpr std::size_t kCapacity = 32;
  static constexpr std::size_t kRememberedResetTokens = 8;

  // Applies one request's observation to its session and publishes
  // nothing: prepare, then commit. Throws ProtocolError "stale_revision" when
  // the revision is not newer (a reset with a token the session has not seen
  // starts a new revision sequence); everything else, incoherent boards
  // included, is reported in the result.
  TrackedScene update(const SceneRequest& request);
  // The matching work of update, leaving the store untouched; throws
  // "stale_revision" like update.
  PreparedUpdate prepare(const SceneRequest& request) const;
  // Stores a prepared session (evicting the least recently updated one when
  // a new session finds the store full), then what its request published:
  // the tokens in order (the 8 most recent kept), the graded last moves, and
  // a recovery suggestion counted on the opening deviation (once per
  // position, none without a deviation). Returns the session as stored.
  // Cheap: the work was done by prepare. Nothing may change the store in
  // between.
  TrackedScene commit(SessionCommit commit);
  std::size_t sessionCount() const { return sessions_.size(); }
  bool hasSession(const std::string& sessionId) const { return sessions_.count(sessionId) != 0; }

 private:
  // One session in the store: its two records and when it was last updated.
  struct StoredSession {
    SessionTrack track;
    SessionPresentation presentation;
    std::uint64_t useStamp = 0;
  };

  std::map<std::string, StoredSession> sessions_;
  std::uint64_t useCounter_ = 0;
};

// The player's colour: the fixed mode, else the page's detected colour, else
// for a training (not lesson) position the colour recorded for its line.
std::optional<chess::Color> resolvePlayerColor(const SceneRequest& request, const TrackedScene& scene);

}  // namespace tarn::scene
