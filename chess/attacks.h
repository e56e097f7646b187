// Attack detection: geometric, with blockers; the attacked square's own
// content plays no part.
#pragma once

#include <vector>

#include "chess/position.h"

namespace tarn::chess {

// Whether `piece`, standing on `from`, attacks `target`. False for squares
// above 63, equal squares or a piece without a type.
bool attacksSquare(const Position& position, Square from, Piece piece, Square target);
// Whether any piece of `color` attacks `square` (false above 63).
bool isSquareAttacked(const Position& position, Square square, Color color);
// The squares of every piece of `color` attacking `square`, ascending.
std::vector<Square> attackersOf(const Position& position, Square square, Color color);
// Whether the first king of `color` is attacked; true when it has no king.
bool isInCheck(const Position& position, Color color);

namespace reference {
// The literal scan of squares 0..63 with attacksSquare; isSquareAttacked
// gives the same answer faster.
bool isSquareAttacked(const Position& position, Square square, Color color);
}  // namespace reference

}  // namespace tarn::chess
