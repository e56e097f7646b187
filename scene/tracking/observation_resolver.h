// What one observation shows on its own: the observed pieces as a position,
// with the page's witnesses for the side to move (its own FEN, the
// highlighted last move, a training page's side, its move hints).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chess/position.h"
#include "scene/request/request.h"

namespace tarn::scene {

using Board = std::array<std::optional<chess::Piece>, chess::kSquareCount>;

// The witness that set the side to move of an observed position.
enum class SideWitness : std::uint8_t { kNone, kPageFen, kStartPosition, kLastMove, kTrainingCandidate, kHintTest };

struct ObservedPosition {
  std::optional<chess::Position> position;  // nullopt: the pieces make no position
  bool exact = false;                       // castling rights, en passant and clocks are known
  bool sideEstablished = false;
  bool sideConflict = false;                // two witnesses disagree on the side
  SideWitness witness = SideWitness::kNone;
  std::optional<chess::Square> hintPiece;   // the piece whose moves the page's hints show
};

// Resolves one observation. `verifiedSide` is the side to move of the
// session's verified position, when it has one: the guess when no witness
// speaks. `selectedSquare` is the square the user selected.
ObservedPosition resolveObservedPosition(const SceneObservation& observation,
                                         std::optional<chess::Square> selectedSquare,
                                         std::optional<chess::Color> verifiedSide);

// The position after the move the highlighted last-move squares show, when
// they show one that a legal previous position explains.
std::optional<chess::Position> lastMoveWitness(const SceneObservation& observation);

// The square of the one piece of `color` whose legal destinations are
// exactly the page's hint squares (the selected piece when one is selected);
// nullopt when no piece, or more than one, matches, or there are no hints.
std::optional<chess::Square> hintTest(const chess::Position& position, chess::Color color,
                                      const SceneObservation& observation,
                                      std::optional<chess::Square> selectedSquare);

// The side a training page names, when the observation is a training position.
std::optional<chess::Color> trainingCandidate(const SceneObservation& observation);

Board observedBoard(const SceneObservation& observation);
inline Board boardOf(const chess::Position& position) { return position.board; }
// The board of the standard initial position.
const Board& startBoard();

}  // namespace tarn::scene
