// Move rules: generation, legality and application.
#pragma once

#include "chess/move.h"
#include "chess/position.h"

namespace tarn::chess {

// Moves of the side to move by piece movement alone (kings not left in check
// are not checked), scanning squares 0..63 in the fixed direction order.
MoveList pseudoLegalMoves(const Position& position);
// The pseudo-legal moves that leave the mover with an unattacked king, in
// the same order.
MoveList legalMoves(const Position& position);
// The position after `move`; checks only the listed basics (see apply.cpp).
Position applyMove(const Position& position, const Move& move);

bool isCheckmate(const Position& position);
bool isStalemate(const Position& position);

namespace reference {
// The literal make-and-test generator: every pseudo-legal move applied and
// the mover's king tested by a scan of the board. legalMoves gives the same
// result faster; this one also serves boards the fast path does not take.
MoveList legalMoves(const Position& position);
}  // namespace reference

}  // namespace tarn::chess
