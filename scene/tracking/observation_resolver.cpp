#include "scene/tracking/observation_resolver.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace tarn::scene {
namespace {

using chess::Color;
using chess::Position;
using chess::Square;

std::optional<Position> piecesPosition(const SceneObservation& observation, Color side,
                                       std::optional<Square> enPassant = std::nullopt) {
  return chess::tryPositionFromPieces(observation.pieces, side, enPassant);
}

// The page's own FEN, when its board is the observed one.
std::optional<ObservedPosition> fromPageFen(const SceneObservation& observation) {
  if (!observation.fenCandidate) return std::nullopt;
  const auto fen = chess::tryParseFen(*observation.fenCandidate);
  if (!fen || observedBoard(observation) != boardOf(*fen)) return std::nullopt;
  if (!piecesPosition(observation, fen->sideToMove)) return std::nullopt;
  ObservedPosition r;
  r.position = fen;
  const auto candidate = trainingCandidate(observation);
  if (candidate && *candidate != fen->sideToMove) {
    r.sideConflict = true;
  } else {
    r.exact = r.sideEstablished = true;
    r.witness = SideWitness::kPageFen;
  }
  return r;
}

// The highlighted last move, checked against the training page's side.
std::optional<ObservedPosition> fromLastMoveWitness(const SceneObservation& observation) {
  auto witnessed = lastMoveWitness(observation);
  if (!witnessed) return std::nullopt;
  ObservedPosition r;
  r.position = witnessed;
  const auto candidate = trainingCandidate(observation);
  if (!candidate || *candidate == witnessed->sideToMove) {
    r.sideEstablished = true;
    r.witness = SideWitness::kLastMove;
  } else {
    r.sideConflict = true;
  }
  return r;
}

// The side chosen without a FEN or last move: the training page's side, the
// verified previous side, the page's move hints, or white as a guess.
ObservedPosition fromChosenSide(const SceneObservation& observation, std::optional<Square> selected,
                                std::optional<Color> verifiedSide) {
  ObservedPosition r;
  Color side = chess::kWhite;
  const Board board = observedBoard(observation);
  if (const auto candidate = trainingCandidate(observation)) {
    side = *candidate;
    r.sideEstablished = true;
    r.witness = SideWitness::kTrainingCandidate;
  } else if (verifiedSide) {
    side = *verifiedSide;
  } else if (observation.hints.empty()) {
    side = chess::kWhite;
  } else if (selected && board[*selected]) {
    side = board[*selected]->color;
    if (auto position = piecesPosition(observation, side)) r.hintPiece = hintTest(*position, side, observation, selected);
  } else {
    std::vector<std::pair<Color, Square>> passing;
    for (Color c : {chess::kWhite, chess::kBlack}) {
      if (auto position = piecesPosition(observation, c)) {
        if (auto piece = hintTest(*position, c, observation, selected)) passing.emplace_back(c, *piece);
      }
    }
    if (passing.size() == 1) {
      side = passing[0].first;
      r.hintPiece = passing[0].second;
    }
  }
  if (r.hintPiece) {
    r.sideEstablished = true;
    r.witness = SideWitness::kHintTest;
  }
  r.position = piecesPosition(observation, side);
  return r;
}

// The standard initial position outside a training line (or in a lesson) is
// known in full: white to move, every castling right.
void recogniseStartPosition(const SceneObservation& observation, ObservedPosition& r) {
  if (!r.position || boardOf(*r.position) != startBoard()) return;
  if (observation.trainingPosition && !observation.lessonPosition) return;
  r.position = chess::parseFen(chess::kStartFen);
  r.exact = r.sideEstablished = true;
  r.sideConflict = false;
  r.witness = SideWitness::kStartPosition;
}

// The position before `moved` went from `from` to `to`, when it is legal and
// the move legal in it (a piece on the last rank may have been a pawn).
bool undoesIntoLegalPosition(const Position& after, Square from, Square to, chess::Piece moved) {
  Position before = after;
  before.enPassant.reset();
  before.sideToMove = moved.color;
  before.board[to].reset();
  before.board[from] = moved;
  const std::string uci = chess::squareName(from) + chess::squareName(to);
  if (!chess::positionFault(before) && chess::parseUciMove(before, uci)) return true;
  if (moved.type == chess::kPawn || (chess::rankOf(to) != 0 && chess::rankOf(to) != 7)) return false;
  before.board[from] = chess::Piece{moved.color, chess::kPawn};
  constexpr char kLetters[] = " pnbrqk";
  return !chess::positionFault(before) && chess::parseUciMove(before, uci + kLetters[moved.type]);
}

}  // namespace

Board observedBoard(const SceneObservation& observation) {
  Board board{};
  for (const chess::ObservedPiece& p : observation.pieces) {
    if (p.square < chess::kSquareCount) board[p.square] = p.piece;
  }
  return board;
}

const Board& startBoard() {
  static const Board board = boardOf(chess::parseFen(chess::kStartFen));
  return board;
}

std::optional<Color> trainingCandidate(const SceneObservation& observation) {
  return observation.trainingPosition ? observation.sideToMoveCandidate : std::nullopt;
}

std::optional<Position> lastMoveWitness(const SceneObservation& observation) {
  const auto& squares = observation.lastMoveSquares;
  if (squares.size() != 2 || squares[0] >= chess::kSquareCount || squares[1] >= chess::kSquareCount) {
    return std::nullopt;
  }
  const Board board = observedBoard(observation);
  const bool firstOccupied = board[squares[0]].has_value(), secondOccupied = board[squares[1]].has_value();
  if (firstOccupied == secondOccupied) return std::nullopt;
  const Square to = firstOccupied ? squares[0] : squares[1];
  const Square from = firstOccupied ? squares[1] : squares[0];
  const chess::Piece moved = *board[to];
  std::optional<Square> enPassant;
  if (moved.type == chess::kPawn && chess::fileOf(from) == chess::fileOf(to) &&
      (from > to ? from - to : to - from) == 16) {
    enPassant = (from + to) / 2;
  }
  auto after = piecesPosition(observation, chess::opposite(moved.color), enPassant);
  if (!after) return std::nullopt;
  // The mover's king may not stand attacked by the side now to move.
  const auto king = chess::findKing(*after, moved.color);
  if (!king || chess::isSquareAttacked(*after, *king, after->sideToMove)) return std::nullopt;
  if (!undoesIntoLegalPosition(*after, from, to, moved)) return std::nullopt;
  return after;
}

std::optional<Square> hintTest(const Position& position, Color color, const SceneObservation& observation,
                               std::optional<Square> selectedSquare) {
  const auto& hints = observation.hints;
  if (hints.empty()) return std::nullopt;
  std::set<Square> hinted;
  for (const PageHint& h : hints) hinted.insert(h.square);
  Position copy = position;
  if (copy.sideToMove != color) copy.enPassant.reset();
  copy.sideToMove = color;
  std::map<Square, std::set<Square>> destinations;
  for (const chess::Move& m : chess::legalMoves(copy)) destinations[m.from].insert(m.to);
  if (selectedSquare) {
    if (*selectedSquare >= chess::kSquareCount) return std::nullopt;
    const auto& piece = copy.board[*selectedSquare];
    if (!piece || piece->color != color) return std::nullopt;
    auto it = destinations.find(*selectedSquare);
    return it != destinations.end() && it->second == hinted ? selectedSquare : std::nullopt;
  }
  std::optional<Square> match;
  for (const auto& [from, to] : destinations) {
    if (to != hinted) continue;
    if (match) return std::nullopt;
    match = from;
  }
  return match;
}

ObservedPosition resolveObservedPosition(const SceneObservation& observation, std::optional<Square> selectedSquare,
                                         std::optional<Color> verifiedSide) {
  if (auto fen = fromPageFen(observation)) return *fen;
  ObservedPosition r = fromLastMoveWitness(observation).value_or(ObservedPosition{});
  if (!r.position) r = fromChosenSide(observation, selectedSquare, verifiedSide);
  recogniseStartPosition(observation, r);
  return r;
}

}  // namespace tarn::scene
