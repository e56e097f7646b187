// Reading and writing positions as FEN.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chess/position.h"

namespace tarn::chess {

// Strict reader; the result is validated. Throws Error with a fixed message.
Position parseFen(std::string_view text);
// The same reader where a failure only means "not a position": nullopt
// instead of an exception.
std::optional<Position> tryParseFen(std::string_view text);
// Canonical FEN (castling letters in KQkq order); validates first.
std::string toFen(const Position& position);

// The placement field alone ("rnbqkbnr/pppppppp/..."); no validation, so it
// also serves boards that are not (yet) legal positions.
std::string placementField(const Position& position);
// The castling field in KQkq order, "-" when no right is left.
std::string castlingField(CastlingRights rights);

}  // namespace tarn::chess
