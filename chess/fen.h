// Reading and writing positions as FEN.
#pragma once

#include <string>
#include <string_view>

#include "chess/position.h"

namespace tarn::chess {

// Strict reader; the result is validated. Throws Error with a fixed message.
Position parseFen(std::string_view text);
// Canonical FEN (castling letters in KQkq order); validates first.
std::string toFen(const Position& position);

}  // namespace tarn::chess
