// Move notations: UCI coordinate text and SAN.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chess/move.h"
#include "chess/position.h"

namespace tarn::chess {

// "e2e4", "e7e8q". Throws "invalid square" or "invalid promotion piece".
std::string moveToUci(const Move& move);
// The legal move the text names, with its generated flags; nullopt for any
// malformed text or a move that is not legal. Never throws.
std::optional<Move> parseUciMove(const Position& position, std::string_view text);
// Standard algebraic notation with disambiguation and "+" / "#". Throws
// "cannot format an illegal move as SAN" for a move that is not legal.
std::string toSan(const Position& position, const Move& move);

}  // namespace tarn::chess
