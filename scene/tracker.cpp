#include "scene/tracker.h"

#include <algorithm>
#include <set>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "host/errors.h"

namespace tarn::scene {
namespace {

using chess::Color;
using chess::Position;
using chess::Square;

Board observedBoard(const SceneRequest& request) {
  Board board{};
  for (const chess::ObservedPiece& p : request.observation.pieces) {
    if (p.square < chess::kSquareCount) board[p.square] = p.piece;
  }
  return board;
}

// The observed pieces as a position with `side` to move, or nullopt when
// they do not make one.
std::optional<Position> piecesPosition(const SceneRequest& request, Color side, std::optional<Square> enPassant) {
  try {
    return chess::positionFromPieces(request.observation.pieces, side, enPassant);
  } catch (const chess::Error&) {
    return std::nullopt;
  }
}

const Board& startBoard() {
  static const Board board = boardOf(chess::parseFen(chess::kStartFen));
  return board;
}

std::optional<Color> trainingCandidate(const SceneRequest& request) {
  return request.observation.trainingPosition ? request.observation.sideToMoveCandidate : std::nullopt;
}

// The move the page's highlighted last-move squares show, and the position after it.
std::optional<Position> lastMoveWitness(const SceneRequest& request) {
  const auto& squares = request.observation.lastMoveSquares;
  if (squares.size() != 2) return std::nullopt;
  const Board board = observedBoard(request);
  const bool firstOccupied = board[squares[0]].has_value(), secondOccupied = board[squares[1]].has_value();
  if (firstOccupied == secondOccupied) return std::nullopt;
  const Square to = firstOccupied ? squares[0] : squares[1];
  const Square from = firstOccupied ? squares[1] : squares[0];
  const chess::Piece moved = *board[to];
  const Color mover = moved.color;
  std::optional<Square> enPassant;
  if (moved.type == chess::kPawn && chess::fileOf(from) == chess::fileOf(to) &&
      (from > to ? from - to : to - from) == 16) {
    enPassant = (from + to) / 2;
  }
  auto after = piecesPosition(request, chess::opposite(mover), enPassant);
  if (!after) return std::nullopt;
  // The mover's king may not stand attacked by the side now to move.
  if (auto king = chess::findKing(*after, mover); !king || chess::isSquareAttacked(*after, *king, after->sideToMove)) {
    return std::nullopt;
  }
  // Undo the move: the previous position must be legal and the move legal in it.
  Position before = *after;
  before.enPassant.reset();
  before.sideToMove = mover;
  before.board[to].reset();
  before.board[from] = moved;
  std::string uci = chess::squareName(from) + chess::squareName(to);
  bool legal = false;
  try {
    chess::validatePosition(before);
    legal = chess::parseUciMove(before, uci).has_value();
  } catch (const chess::Error&) {
  }
  if (!legal && moved.type != chess::kPawn && (chess::rankOf(to) == 0 || chess::rankOf(to) == 7)) {
    // A promotion: the piece was a pawn before it moved.
    before.board[from] = chess::Piece{mover, chess::kPawn};
    constexpr char kLetters[] = " pnbrqk";
    try {
      chess::validatePosition(before);
      legal = chess::parseUciMove(before, uci + kLetters[moved.type]).has_value();
    } catch (const chess::Error&) {
    }
  }
  return legal ? after : std::nullopt;
}

struct Resolution {
  std::optional<Position> position;
  bool exact = false;
  bool sideEstablished = false;
  bool lastMoveWitnessUsed = false;
  bool sideConflict = false;
  bool trainingWitnessUsed = false;
  bool hintTestUsed = false;
  std::optional<Square> hintPiece;
};

// Turns one observation into a position, with how far its side to move and
// its details can be trusted.
Resolution resolveObservedPosition(const SceneRequest& request, const SessionTrack* previous) {
  Resolution r;
  const auto candidate = trainingCandidate(request);
  // 1. The page's own FEN, when its board is the observed one.
  if (request.observation.fenCandidate) {
    try {
      const Position fen = chess::parseFen(*request.observation.fenCandidate);
      auto built = piecesPosition(request, fen.sideToMove, std::nullopt);
      if (built && boardOf(*built) == boardOf(fen)) {
        r.position = fen;
        if (candidate && *candidate != fen.sideToMove) {
          r.sideConflict = true;
        } else {
          r.exact = r.sideEstablished = true;
        }
        return r;
      }
    } catch (const chess::Error&) {
    }
  }
  // 2-3. The highlighted last move.
  if (auto witnessed = lastMoveWitness(request)) {
    r.position = witnessed;
    if (!candidate || *candidate == witnessed->sideToMove) {
      r.sideEstablished = r.lastMoveWitnessUsed = true;
    } else {
      r.sideConflict = true;
    }
  } else {
    // 4. Choose the side another way.
    Color side = chess::kWhite;
    const auto& selected = request.interaction.selectedSquare;
    const Board board = observedBoard(request);
    if (candidate) {
      side = *candidate;
      r.sideEstablished = r.trainingWitnessUsed = true;
    } else if (previous && previous->hasPosition && previous->sideVerified) {
      side = previous->position.sideToMove;
    } else if (request.observation.hints.empty()) {
      side = chess::kWhite;
    } else if (selected && board[*selected]) {
      side = board[*selected]->color;
      if (auto position = piecesPosition(request, side, std::nullopt)) {
        r.hintPiece = hintTest(*position, side, request);
        r.sideEstablished = r.hintTestUsed = r.hintPiece.has_value();
      }
    } else {
      std::vector<std::pair<Color, Square>> passing;
      for (Color c : {chess::kWhite, chess::kBlack}) {
        if (auto position = piecesPosition(request, c, std::nullopt)) {
          if (auto piece = hintTest(*position, c, request)) passing.emplace_back(c, *piece);
        }
      }
      if (passing.size() == 1) {
        side = passing[0].first;
        r.hintPiece = passing[0].second;
        r.sideEstablished = r.hintTestUsed = true;
      }
    }
    r.position = piecesPosition(request, side, std::nullopt);
  }
  // 5. The recognised initial position.
  if (r.position && boardOf(*r.position) == startBoard() &&
      (!request.observation.trainingPosition || request.observation.lessonPosition)) {
    r.position = chess::parseFen(chess::kStartFen);
    r.exact = r.sideEstablished = true;
    r.sideConflict = false;
  }
  return r;
}

// The one legal move of `from` whose result shows `board`.
std::optional<chess::Move> findTrackedMove(const Position& from, const Board& board,
                                           const std::vector<Square>& lastMoveSquares) {
  std::optional<chess::Move> found;
  for (const chess::Move& m : chess::legalMoves(from)) {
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
std::optional<std::pair<chess::Move, chess::Move>> findTwoPlyLine(const Position& from, const Board& board) {
  std::optional<std::pair<chess::Move, chess::Move>> found;
  for (const chess::Move& first : chess::legalMoves(from)) {
    const Position middle = chess::applyMove(from, first);
    for (const chess::Move& reply : chess::legalMoves(middle)) {
      if (boardOf(chess::applyMove(middle, reply)) != board) continue;
      if (found) return std::nullopt;
      found = std::pair{first, reply};
    }
  }
  return found;
}

class SessionUpdate {
 public:
  SessionUpdate(SessionTrack& session, const SceneRequest& request) : s_(session), request_(request) {}

  void freshFrom(const Resolution& r) {
    s_.pendingDomTransition = false;
    s_.pendingBoard.reset();
    s_.pendingWitnessSquares.reset();
    s_.trainingPosition = request_.observation.trainingPosition;
    s_.lessonPosition = request_.observation.lessonPosition;
    s_.hintPiece = r.hintPiece;
    if (!r.position) {
      s_.hasPosition = s_.sideVerified = s_.exact = false;
      s_.provenance = "observed-pieces-conservative";
      s_.recordedLine = {};
      s_.repetitionHistoryExact = false;
      return;
    }
    s_.position = *r.position;
    s_.hasPosition = true;
    s_.exact = r.exact;
    s_.sideVerified = r.sideEstablished && !r.sideConflict;
    if (r.sideConflict) {
      s_.provenance = "side-witness-conflict";
    } else if (r.exact) {
      s_.provenance = request_.observation.fenCandidate ? "page-fen-verified" : "initial-position";
    } else if (r.lastMoveWitnessUsed) {
      s_.provenance = "last-move-dom-witness";
    } else if (r.trainingWitnessUsed) {
      s_.provenance = "training-position-side-witness";
      s_.trainingPlayerColor = s_.position.sideToMove;
    } else if (r.hintTestUsed) {
      s_.provenance = "selected-piece-legal-hint";
    } else {
      s_.provenance = "side-to-move-unverified";
    }
    s_.recordedLine = {chess::toFen(s_.position), {}};
    s_.repetitionHistoryExact = !r.sideConflict && chess::toFen(s_.position) == chess::kStartFen;
  }

  // Applies `moves` one after the other to the tracked position, recording each.
  void advance(const std::vector<chess::Move>& moves, std::string provenance) {
    for (const chess::Move& m : moves) {
      const Position before = s_.position;
      s_.position = chess::applyMove(before, m);
      s_.recordedLine.moves.push_back(chess::moveToUci(m));
      Transition t{before, m, before.sideToMove, s_.position};
      (s_.resolvedPlayerColor == before.sideToMove ? s_.ownTransition : s_.opponentTransition) = t;
    }
    s_.provenance = std::move(provenance);
    s_.pendingDomTransition = false;
    s_.pendingBoard.reset();
    s_.pendingWitnessSquares.reset();
  }

  void quarantine(const Board& board) {
    s_.pendingBoard = board;
    s_.pendingDomTransition = true;
  }

  // The one position along the recorded line that shows `board`.
  std::optional<std::pair<Position, std::size_t>> findOnRecordedLine(const Board& board) const {
    if (s_.recordedLine.rootFen.empty()) return std::nullopt;
    std::optional<std::pair<Position, std::size_t>> found;
    try {
      Position p = chess::parseFen(s_.recordedLine.rootFen);
      for (std::size_t i = 0;; ++i) {
        if (boardOf(p) == board) {
          if (found) return std::nullopt;
          found = std::pair{p, i};
        }
        if (i == s_.recordedLine.moves.size()) break;
        auto m = chess::parseUciMove(p, s_.recordedLine.moves[i]);
        if (!m) break;
        p = chess::applyMove(p, *m);
      }
    } catch (const chess::Error&) {
      return std::nullopt;
    }
    return found;
  }

  std::string resyncTag(bool wasExact) const { return wasExact ? "native-legal-resync" : "native-training-resync"; }
  std::string moveTag(bool wasExact) const {
    if (wasExact) return "native-legal-tracker";
    return s_.trainingPosition ? "native-training-tracker" : "observed-pieces-conservative";
  }

  // Matches the observation against the tracked position.
  void match() {
    const Board board = observedBoard(request_);
    const auto candidate = trainingCandidate(request_);
    const bool wasExact = s_.exact;
    const auto& lastMove = request_.observation.lastMoveSquares;

    if (board == boardOf(s_.position)) {
      s_.pendingBoard.reset();
      s_.pendingDomTransition = false;
      if (candidate && *candidate != s_.position.sideToMove) {
        quarantine(board);
        return;
      }
      adoptChangedWitness(candidate);
      return;
    }
    if (auto move = findTrackedMove(s_.position, board, lastMove)) {
      const Position after = chess::applyMove(s_.position, *move);
      if (candidate && *candidate != after.sideToMove) {
        quarantine(board);  // the page says otherwise: no silent flip
        return;
      }
      const bool witnessed = lastMove.size() == 2;
      advance({*move}, moveTag(wasExact));
      s_.sideVerified = s_.sideVerified || witnessed;
      return;
    }
    if (s_.pendingBoard != board) {
      // First sighting: a path through the board the page showed before?
      if (wasExact && s_.pendingBoard) {
        if (auto first = findTrackedMove(s_.position, *s_.pendingBoard, {})) {
          const Position middle = chess::applyMove(s_.position, *first);
          if (auto second = findTrackedMove(middle, board, lastMove)) {
            advance({*first, *second}, resyncTag(wasExact));
            return;
          }
        }
      }
      quarantine(board);
      correctRecordedLine(board);
      return;
    }
    // Seen again: history navigation, a two-ply line, or a fresh start.
    if (auto onLine = findOnRecordedLine(board)) {
      s_.position = onLine->first;
      s_.provenance = "native-history-navigation";
      s_.repetitionHistoryExact = false;  // the line no longer ends at the shown position
      s_.pendingBoard.reset();
      s_.pendingDomTransition = false;
      return;
    }
    if (wasExact || s_.trainingPosition) {
      if (auto line = findTwoPlyLine(s_.position, board)) {
        advance({line->first, line->second}, resyncTag(wasExact));
        return;
      }
    }
    freshFrom(resolveObservedPosition(request_, &s_));
  }

  // A board one legal move away from a position along the recorded line
  // (a move taken back and replaced, or a move played after stepping back)
  // rewrites the line's tail, while the board itself stays pending.
  void correctRecordedLine(const Board& board) {
    if (s_.recordedLine.rootFen.empty()) return;
    std::vector<Position> along;
    try {
      Position p = chess::parseFen(s_.recordedLine.rootFen);
      along.push_back(p);
      for (const std::string& uci : s_.recordedLine.moves) {
        auto m = chess::parseUciMove(p, uci);
        if (!m) break;
        p = chess::applyMove(p, *m);
        along.push_back(p);
      }
    } catch (const chess::Error&) {
      return;
    }
    for (std::size_t i = along.size(); i-- > 0;) {
      if (auto move = findTrackedMove(along[i], board, request_.observation.lastMoveSquares)) {
        s_.recordedLine.moves.resize(i);
        s_.recordedLine.moves.push_back(chess::moveToUci(*move));
        return;
      }
    }
  }

  // A guessed position taken from a last-move witness follows a changed
  // witness for the same board once it is seen twice, or at once when the
  // training candidate agrees.
  void adoptChangedWitness(const std::optional<Color>& candidate) {
    if (s_.provenance != "last-move-dom-witness" || s_.exact) return;
    auto witnessed = lastMoveWitness(request_);
    if (!witnessed || (witnessed->sideToMove == s_.position.sideToMove && witnessed->enPassant == s_.position.enPassant)) {
      s_.pendingWitnessSquares.reset();
      return;
    }
    const auto& squares = request_.observation.lastMoveSquares;
    if (s_.pendingWitnessSquares == squares || (candidate && *candidate == witnessed->sideToMove)) {
      s_.position = *witnessed;
      s_.recordedLine = {chess::toFen(s_.position), {}};
      s_.pendingWitnessSquares.reset();
    } else {
      s_.pendingWitnessSquares = squares;
    }
  }

 private:
  SessionTrack& s_;
  const SceneRequest& request_;
};

}  // namespace

Board boardOf(const Position& position) { return position.board; }

std::optional<Square> hintTest(const Position& position, Color color, const SceneRequest& request) {
  const auto& hints = request.observation.hints;
  if (hints.empty()) return std::nullopt;
  std::set<Square> hinted;
  for (const PageHint& h : hints) hinted.insert(h.square);
  Position copy = position;
  if (copy.sideToMove != color) copy.enPassant.reset();
  copy.sideToMove = color;
  std::map<Square, std::set<Square>> destinations;
  for (const chess::Move& m : chess::legalMoves(copy)) destinations[m.from].insert(m.to);
  const auto& selected = request.interaction.selectedSquare;
  if (selected) {
    const auto& piece = copy.board[*selected];
    if (!piece || piece->color != color) return std::nullopt;
    auto it = destinations.find(*selected);
    return it != destinations.end() && it->second == hinted ? selected : std::nullopt;
  }
  std::optional<Square> match;
  for (const auto& [from, to] : destinations) {
    if (to != hinted) continue;
    if (match) return std::nullopt;
    match = from;
  }
  return match;
}

std::optional<Color> resolvePlayerColor(const SceneRequest& request, const TrackedScene& scene) {
  const std::string& mode = request.preferences.playerColorMode;
  if (mode == "white") return chess::kWhite;
  if (mode == "black") return chess::kBlack;
  if (request.observation.detectedPlayerColor) return request.observation.detectedPlayerColor;
  if (request.observation.trainingPosition && !request.observation.lessonPosition) return scene.trainingPlayerColor;
  return std::nullopt;
}

void SceneTracker::rememberPresentationToken(const std::string& sessionId, const std::string& token) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  auto& tokens = it->second.presentationTokens;
  tokens.push_back(token);
  if (tokens.size() > kRememberedTokens) tokens.erase(tokens.begin());
}

TrackedScene SceneTracker::update(const SceneRequest& request) {
  auto found = sessions_.find(request.sessionId);
  if (found != sessions_.end() && request.revision <= found->second.revision) {
    throw ProtocolError("stale_revision", "Scene revision is not newer", false);
  }
  const bool fresh = found == sessions_.end();
  if (fresh && sessions_.size() >= kCapacity) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.useStamp < b.second.useStamp;
    });
    sessions_.erase(oldest);
  }
  // Work on a copy: the stored session changes only when the update completes.
  SessionTrack session = fresh ? SessionTrack{} : found->second;

  bool reset = false;
  if (request.interaction.reset && (fresh || session.lastResetToken != request.interaction.resetToken)) {
    session = SessionTrack{};
    session.lastResetToken = request.interaction.resetToken;
    reset = true;
  }
  if (request.interaction.displayedPreMoveTokenPresent && request.interaction.displayedPreMoveToken != session.preMoveToken) {
    session.preMoveToken = request.interaction.displayedPreMoveToken;
  }
  std::optional<Color> player;
  if (request.preferences.playerColorMode == "white") player = chess::kWhite;
  if (request.preferences.playerColorMode == "black") player = chess::kBlack;
  if (request.preferences.playerColorMode == "auto") player = request.observation.detectedPlayerColor;
  if (player && player != session.resolvedPlayerColor) {
    session.ownTransition.reset();
    session.opponentTransition.reset();
    session.resolvedPlayerColor = player;
  }

  SessionUpdate update(session, request);
  const bool sameMode = session.trainingPosition == request.observation.trainingPosition &&
                        session.lessonPosition == request.observation.lessonPosition;
  if (!reset && session.hasPosition && sameMode) {
    update.match();
    if (!session.pendingDomTransition) {
      // The hint test follows the latest hints on the tracked position.
      session.hintPiece.reset();
      for (Color c : {session.position.sideToMove, chess::opposite(session.position.sideToMove)}) {
        if (auto piece = hintTest(session.position, c, request)) {
          session.hintPiece = piece;
          break;
        }
      }
    }
  } else {
    update.freshFrom(resolveObservedPosition(request, sameMode && session.hasPosition ? &session : nullptr));
  }
  session.lastObservedBoard = observedBoard(request);
  session.revision = request.revision;
  session.useStamp = ++useCounter_;
  sessions_[request.sessionId] = session;
  return session;
}

}  // namespace tarn::scene
