#include "scene/tracking/tracker.h"

#include <algorithm>
#include <set>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "openings/guide.h"
#include "protocol/errors.h"

namespace tarn::scene {
namespace {

using chess::Color;
using chess::Move;
using chess::Position;
using chess::Square;

// The one legal move of `from` whose result shows `board`; two or more such
// moves count as none. Last-move squares, when the page shows them, must be
// the move's own squares.
std::optional<Move> findTrackedMove(const Position& from, const Board& board, const std::vector<Square>& lastMoveSquares) {
  std::optional<Move> found;
  for (const Move& m : chess::legalMoves(from)) {
    if (boardOf(chess::applyMove(from, m)) != board) continue;
    if (found) return std::nullopt;  // ambiguous: never guessed
    found = m;
  }
  if (found && lastMoveSquares.size() == 2) {
    const std::set<Square> shown(lastMoveSquares.begin(), lastMoveSquares.end());
    if (shown != std::set<Square>{found->from, found->to}) return std::nullopt;
  }
  return found;
}

// The one pair of a legal move and a legal reply that leads to `board`.
std::optional<std::vector<Move>> findTwoPlyLine(const Position& from, const Board& board) {
  std::optional<std::vector<Move>> found;
  for (const Move& first : chess::legalMoves(from)) {
    const Position middle = chess::applyMove(from, first);
    for (const Move& reply : chess::legalMoves(middle)) {
      if (boardOf(chess::applyMove(middle, reply)) != board) continue;
      if (found) return std::nullopt;
      found = std::vector<Move>{first, reply};
    }
  }
  return found;
}

Position afterMoves(Position position, const std::vector<Move>& moves) {
  for (const Move& m : moves) position = chess::applyMove(position, m);
  return position;
}

// The en-passant square when a capture there is legal; otherwise it makes no difference.
std::optional<Square> capturableEnPassant(const Position& p) {
  if (!p.enPassant) return std::nullopt;
  for (const Move& m : chess::legalMoves(p)) {
    if (m.flags & chess::kEnPassantFlag) return p.enPassant;
  }
  return std::nullopt;
}

// Side to move, castling rights and en-passant square: what the board alone does not show.
bool sameRuleState(const Position& a, const Position& b) {
  return a.sideToMove == b.sideToMove && a.castling == b.castling && capturableEnPassant(a) == capturableEnPassant(b);
}

Provenance moveProvenance(bool fromExact, bool training) {
  if (fromExact) return Provenance::kNativeLegalTracker;
  return training ? Provenance::kNativeTrainingTracker : Provenance::kObservedPiecesConservative;
}

// Whether a board taken as it is seen still belongs to the tracked game.
enum class FreshBoard { kSameGame, kNewGame };

Provenance resyncProvenance(bool fromExact) {
  return fromExact ? Provenance::kNativeLegalResync : Provenance::kNativeTrainingResync;
}

Provenance freshProvenance(const ObservedPosition& observed, bool fenSent) {
  if (observed.sideConflict) return Provenance::kSideWitnessConflict;
  if (observed.exact) return fenSent ? Provenance::kPageFenVerified : Provenance::kInitialPosition;
  switch (observed.witness) {
    case SideWitness::kLastMove: return Provenance::kLastMoveDomWitness;
    case SideWitness::kTrainingCandidate: return Provenance::kTrainingPositionSideWitness;
    case SideWitness::kHintTest: return Provenance::kSelectedPieceLegalHint;
    default: return Provenance::kSideToMoveUnverified;
  }
}

// A board the recorded line explains: the position at `ply`, then `move` when
// the board is one move further (a move played after stepping back, or a
// takeback and a different move).
struct LineExplanation {
  std::size_t ply = 0;
  Position position;
  std::optional<Move> move;

  Position result() const { return move ? chess::applyMove(position, *move) : position; }
};

// The one position along the line that shows `board`; otherwise the latest
// position along it from which one legal move does. Two positions showing
// the board count as none.
std::optional<LineExplanation> explainByRecordedLine(const RecordedLine& line, const Board& board,
                                                     const std::vector<Square>& lastMoveSquares) {
  const std::vector<Position> along = line.positions();
  std::optional<LineExplanation> shown;
  for (std::size_t ply = 0; ply < along.size(); ++ply) {
    if (boardOf(along[ply]) != board) continue;
    if (shown) return std::nullopt;
    shown = LineExplanation{ply, along[ply], std::nullopt};
  }
  if (shown) return shown;
  for (std::size_t ply = along.size(); ply-- > 0;) {
    if (auto move = findTrackedMove(along[ply], board, lastMoveSquares)) return LineExplanation{ply, along[ply], move};
  }
  return std::nullopt;
}

class SessionUpdate {
 public:
  SessionUpdate(SessionTrack& session, const SceneRequest& request) : s_(session), request_(request) {}

  // Takes the observation as a fresh position. kSameGame: the session's
  // tracked position belongs to the same game (no reset, same kind of
  // page), so it lends its side as a guess and its castling rights.
  void takeFresh(const SceneObservation& observation, std::optional<Square> selected, FreshBoard board) {
    const bool followsTrackedGame = board == FreshBoard::kSameGame;
    std::optional<chess::CastlingRights> gameRights;
    std::optional<Color> verifiedSide;
    if (followsTrackedGame && s_.tracked) {
      gameRights = s_.tracked->position.castling;
      if (s_.tracked->sideVerified) verifiedSide = s_.tracked->position.sideToMove;
    }
    const ObservedPosition observed = resolveObservedPosition(observation, selected, verifiedSide);
    if (!followsTrackedGame) s_.openingDeviation.reset();
    s_.pending.reset();
    s_.pendingWitnessSquares.reset();
    s_.trainingPosition = observation.trainingPosition;
    s_.lessonPosition = observation.lessonPosition;
    s_.hintPiece = observed.hintPiece;
    if (!observed.position) {
      s_.tracked.reset();
      s_.recordedLine = RecordedLine();
      s_.repetitionHistoryExact = false;
      return;
    }
    TrackedPosition fresh{*observed.position, observed.exact, observed.sideEstablished && !observed.sideConflict,
                          freshProvenance(observed, observation.fenCandidate.has_value())};
    if (gameRights && !observed.exact) keepCastlingRights(*gameRights, fresh.position);
    if (observed.witness == SideWitness::kTrainingCandidate) s_.trainingPlayerColor = fresh.position.sideToMove;
    s_.tracked = fresh;
    s_.recordedLine = RecordedLine(fresh.position);
    s_.repetitionHistoryExact = !observed.sideConflict && chess::toFen(fresh.position) == chess::kStartFen;
  }

  // Matches the observation against the tracked position.
  void match() {
    const Board board = observedBoard(request_.observation);
    if (board == boardOf(tracked().position)) {
      keepUnchangedBoard(board);
      return;
    }
    if (followMove(board)) return;
    if (s_.pending && s_.pending->board == board) {
      resolveConfirmedBoard(PendingChange(*s_.pending));
      return;
    }
    if (followPathThroughPendingBoard(board)) return;
    if (confirmPendingByContinuation(board)) return;
    quarantine(board);
  }

  // The hint test follows the latest hints on the tracked position.
  void followHints() {
    s_.hintPiece.reset();
    if (!s_.tracked || s_.pending) return;
    const Color side = s_.tracked->position.sideToMove;
    for (Color c : {side, chess::opposite(side)}) {
      if (auto piece = hintTest(s_.tracked->position, c, request_.observation, request_.interaction.selectedSquare)) {
        s_.hintPiece = piece;
        return;
      }
    }
  }

 private:
  TrackedPosition& tracked() { return *s_.tracked; }

  // Rights of the game that the new placement still allows (king and rook at
  // home). Moves missed in between may have spent them: such positions stay
  // inexact.
  static void keepCastlingRights(chess::CastlingRights gameRights, Position& fresh) {
    fresh.castling = static_cast<chess::CastlingRights>(gameRights & chess::castlingRightsAllowedBy(fresh));
  }

  void quarantine(const Board& board) {
    s_.pending = PendingChange{board, request_.observation, request_.interaction.selectedSquare};
  }

  // Applies `moves` one after the other to the tracked position, recording
  // each on the line and as a transition. A found move proves who moved.
  void playMoves(const std::vector<Move>& moves, Provenance provenance) {
    for (const Move& m : moves) {
      const Position before = tracked().position;
      tracked().position = chess::applyMove(before, m);
      if (s_.recordedLine.play(m) && tracked().position.halfmoveClock > s_.recordedLine.currentPly()) {
        s_.repetitionHistoryExact = false;  // dropped positions could repeat
      }
      Transition t{before, m, before.sideToMove, tracked().position};
      (s_.resolvedPlayerColor == before.sideToMove ? s_.ownTransition : s_.opponentTransition) = t;
      followOpeningBook(t);
    }
    tracked().provenance = provenance;
    tracked().sideVerified = true;
    s_.pending.reset();
    s_.pendingWitnessSquares.reset();
  }

  // An opponent's move out of the book starts a deviation; any move back
  // into the book ends it.
  void followOpeningBook(const Transition& t) {
    if (openings::lookupOpening(t.after).found) {
      s_.openingDeviation.reset();
    } else if (s_.resolvedPlayerColor && t.mover != *s_.resolvedPlayerColor && openings::lookupOpening(t.before).found) {
      s_.openingDeviation = OpeningDeviation{t.before, {}};
    }
  }

  void keepUnchangedBoard(const Board& board) {
    s_.pending.reset();
    const auto candidate = trainingCandidate(request_.observation);
    if (candidate && *candidate != tracked().position.sideToMove) {
      quarantine(board);  // the page says otherwise: no silent flip
      return;
    }
    adoptChangedWitness(candidate);
  }

  // A position taken from a last-move witness follows a changed witness for
  // the same board once it is seen twice, or at once when the training
  // candidate agrees.
  void adoptChangedWitness(const std::optional<Color>& candidate) {
    if (tracked().provenance != Provenance::kLastMoveDomWitness || tracked().exact) return;
    auto witnessed = lastMoveWitness(request_.observation);
    // The witness does not speak about castling: the rights stay as tracked.
    if (witnessed) witnessed->castling = tracked().position.castling;
    if (!witnessed || sameRuleState(*witnessed, tracked().position)) {
      s_.pendingWitnessSquares.reset();
      return;
    }
    const auto& squares = request_.observation.lastMoveSquares;
    if (s_.pendingWitnessSquares == squares || (candidate && *candidate == witnessed->sideToMove)) {
      tracked().position = *witnessed;
      s_.recordedLine = RecordedLine(tracked().position);
      s_.pendingWitnessSquares.reset();
    } else {
      s_.pendingWitnessSquares = squares;
    }
  }

  // The tracked position, or for a side that is only a guess the same board
  // with the other side to move, whose one legal move shows `board`.
  std::optional<std::pair<Position, Move>> findMoveFromTracked(const Board& board) {
    const auto& lastMove = request_.observation.lastMoveSquares;
    const Position& position = tracked().position;
    if (auto move = findTrackedMove(position, board, lastMove)) return std::pair{position, *move};
    // A side in check cannot be the one that just waited.
    if (tracked().sideVerified || chess::isInCheck(position, position.sideToMove)) return std::nullopt;
    Position otherSide = position;
    otherSide.sideToMove = chess::opposite(position.sideToMove);
    otherSide.enPassant.reset();
    if (auto move = findTrackedMove(otherSide, board, lastMove)) return std::pair{otherSide, *move};
    return std::nullopt;
  }

  // A board one legal move after the tracked position advances it.
  bool followMove(const Board& board) {
    auto found = findMoveFromTracked(board);
    if (!found) return false;
    const auto& [from, move] = *found;
    const auto candidate = trainingCandidate(request_.observation);
    if (candidate && *candidate != chess::opposite(from.sideToMove)) {
      quarantine(board);  // the page says otherwise: no silent flip
      return true;
    }
    if (from.sideToMove != tracked().position.sideToMove) {
      // The guessed side was wrong; the move shows the right one.
      tracked().position = from;
      s_.recordedLine = RecordedLine(from);
    }
    playMoves({move}, moveProvenance(tracked().exact, s_.trainingPosition));
    return true;
  }

  // The page showed an intermediate board before: a path through it.
  bool followPathThroughPendingBoard(const Board& board) {
    if (!tracked().exact || !s_.pending) return false;
    const auto first = findTrackedMove(tracked().position, s_.pending->board, {});
    if (!first) return false;
    const auto second =
        findTrackedMove(chess::applyMove(tracked().position, *first), board, request_.observation.lastMoveSquares);
    if (!second) return false;
    playMoves({*first, *second}, Provenance::kNativeLegalResync);
    return true;
  }

  // A pending board followed by one legal move of itself was a real board
  // (a garbage frame is not continued by a legal move): it is resolved as if
  // seen again, and the new move is tracked from it.
  bool confirmPendingByContinuation(const Board& board) {
    if (!s_.pending || s_.pending->board == boardOf(tracked().position)) return false;
    SessionTrack trial = s_;
    SessionUpdate resolving(trial, request_);
    resolving.resolveConfirmedBoard(PendingChange(*trial.pending));
    if (!trial.tracked || trial.pending || !resolving.followMove(board) || trial.pending) return false;
    s_ = std::move(trial);
    return true;
  }

  // The initial position while the line starts there too begins a new game:
  // it is not a step back into the old one.
  bool startsNewGame(const PendingChange& change) const {
    const SceneObservation& o = change.observation;
    if (change.board != startBoard() || (o.trainingPosition && !o.lessonPosition)) return false;
    return s_.recordedLine.rootFen() == chess::kStartFen;
  }

  // A confirmed board: the recorded line or a two-ply line explains it when
  // they do not disagree on what the board cannot show; otherwise it is
  // taken afresh from the observation that showed it.
  void resolveConfirmedBoard(const PendingChange& change) {
    if (startsNewGame(change)) {
      takeFresh(change.observation, change.selectedSquare, FreshBoard::kSameGame);
      return;
    }
    const bool fromExact = tracked().exact;
    const auto onLine = explainByRecordedLine(s_.recordedLine, change.board, change.observation.lastMoveSquares);
    std::optional<std::vector<Move>> twoPly;
    if (fromExact || s_.trainingPosition) twoPly = findTwoPlyLine(tracked().position, change.board);
    if (onLine && twoPly && !sameRuleState(onLine->result(), afterMoves(tracked().position, *twoPly))) {
      takeFresh(change.observation, change.selectedSquare, FreshBoard::kSameGame);
      return;
    }
    if (onLine) {
      followRecordedLine(*onLine);
      return;
    }
    if (twoPly) {
      playMoves(*twoPly, resyncProvenance(fromExact));
      return;
    }
    takeFresh(change.observation, change.selectedSquare, FreshBoard::kSameGame);
  }

  void followRecordedLine(const LineExplanation& found) {
    s_.recordedLine.stepTo(found.ply);
    tracked().position = found.position;
    s_.repetitionHistoryExact = false;  // the tracked position is no longer where the game was
    if (found.move) playMoves({*found.move}, Provenance::kNativeHistoryNavigation);
    tracked().provenance = Provenance::kNativeHistoryNavigation;
    s_.pending.reset();
    s_.pendingWitnessSquares.reset();
  }

  SessionTrack& s_;
  const SceneRequest& request_;
};

bool containsToken(const std::vector<std::string>& tokens, const std::optional<std::string>& token) {
  return token && std::find(tokens.begin(), tokens.end(), *token) != tokens.end();
}

// A reset with a token the session has not seen (a reloaded page counting
// from 0 again) starts a new revision sequence.
bool startsNewRevisionSequence(const SessionTrack& session, const SceneRequest& request) {
  return request.interaction.reset && request.interaction.resetToken &&
         !containsToken(session.appliedResetTokens, request.interaction.resetToken);
}

// Applies an effective reset: the session is new, or the token differs from
// the last one applied (a page may resend the same reset). What the session
// showed goes with it.
bool applyReset(TrackedScene& session, const SceneRequest& request, bool fresh) {
  if (!request.interaction.reset || (!fresh && session.lastResetToken == request.interaction.resetToken)) return false;
  std::vector<std::string> tokens = std::move(session.appliedResetTokens);
  session = TrackedScene{};
  session.lastResetToken = request.interaction.resetToken;
  if (request.interaction.resetToken && !containsToken(tokens, request.interaction.resetToken)) {
    tokens.push_back(*request.interaction.resetToken);
    if (tokens.size() > SceneTracker::kRememberedResetTokens) tokens.erase(tokens.begin());
  }
  session.appliedResetTokens = std::move(tokens);
  return true;
}

void applyPlayerColour(TrackedScene& session, const SceneRequest& request) {
  std::optional<Color> player;
  if (request.preferences.playerColorMode == PlayerColorMode::kWhite) player = chess::kWhite;
  if (request.preferences.playerColorMode == PlayerColorMode::kBlack) player = chess::kBlack;
  if (request.preferences.playerColorMode == PlayerColorMode::kAuto) player = request.observation.detectedPlayerColor;
  if (player && player != session.resolvedPlayerColor) {
    session.ownTransition.reset();
    session.opponentTransition.reset();
    session.presentation.ownVerdict.reset();
    session.presentation.opponentVerdict.reset();
    session.presentation.shownPreMoveVerdicts.clear();
    session.resolvedPlayerColor = player;
  }
}

}  // namespace

std::optional<Color> resolvePlayerColor(const SceneRequest& request, const TrackedScene& scene) {
  const PlayerColorMode mode = request.preferences.playerColorMode;
  if (mode == PlayerColorMode::kWhite) return chess::kWhite;
  if (mode == PlayerColorMode::kBlack) return chess::kBlack;
  if (request.observation.detectedPlayerColor) return request.observation.detectedPlayerColor;
  if (request.observation.trainingPosition && !request.observation.lessonPosition) return scene.trainingPlayerColor;
  return std::nullopt;
}

PreparedUpdate SceneTracker::prepare(const SceneRequest& request) const {
  auto found = sessions_.find(request.sessionId);
  if (found != sessions_.end() && request.revision <= found->second.track.revision &&
      !startsNewRevisionSequence(found->second.track, request)) {
    throw ProtocolError("stale_revision", "Scene revision is not newer", false);
  }
  const bool fresh = found == sessions_.end();
  PreparedUpdate prepared{request.sessionId, {}};
  if (!fresh) prepared.session = TrackedScene{found->second.track, found->second.presentation};
  TrackedScene& session = prepared.session;
  const bool reset = applyReset(session, request, fresh);
  if (request.interaction.displayedPreMoveTokenPresent && request.interaction.displayedPreMoveToken != session.preMoveToken) {
    session.preMoveToken = request.interaction.displayedPreMoveToken;
  }
  applyPlayerColour(session, request);

  SessionUpdate update(session, request);
  const bool sameKindOfPage = session.trainingPosition == request.observation.trainingPosition &&
                              session.lessonPosition == request.observation.lessonPosition;
  if (!reset && session.tracked && sameKindOfPage) {
    update.match();
    if (!session.pending) update.followHints();
  } else {
    update.takeFresh(request.observation, request.interaction.selectedSquare, FreshBoard::kNewGame);
    // A fresh position that another witness established still learns
    // which piece the page's hints show.
    if (!session.hintPiece && !session.pending) update.followHints();
  }
  session.lastObservedBoard = observedBoard(request.observation);
  session.revision = request.revision;
  return prepared;
}

TrackedScene SceneTracker::commit(SessionCommit commit) {
  const std::string& sessionId = commit.update.sessionId;
  if (!sessions_.count(sessionId) && sessions_.size() >= kCapacity) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.useStamp < b.second.useStamp;
    });
    sessions_.erase(oldest);
  }
  TrackedScene& prepared = commit.update.session;
  StoredSession& stored = sessions_[sessionId];
  stored.presentation = std::move(prepared.presentation);
  stored.track = std::move(static_cast<SessionTrack&>(prepared));
  stored.useStamp = ++useCounter_;

  PresentationChanges& presented = commit.presented;
  for (PublishedToken& published : presented.published) {
    stored.presentation.rememberToken(published.token, std::move(published.shown));
  }
  if (presented.lastMoves) {
    stored.presentation.ownVerdict = std::move(presented.lastMoves->own);
    stored.presentation.opponentVerdict = std::move(presented.lastMoves->opponent);
  }
  if (presented.recoverySuggestedAt && stored.track.openingDeviation) {
    auto& shown = stored.track.openingDeviation->suggestedAt;
    if (std::find(shown.begin(), shown.end(), *presented.recoverySuggestedAt) == shown.end()) {
      shown.push_back(std::move(*presented.recoverySuggestedAt));
    }
  }
  return TrackedScene{stored.track, stored.presentation};
}

TrackedScene SceneTracker::update(const SceneRequest& request) { return commit(SessionCommit{prepare(request), {}}); }

}  // namespace tarn::scene
