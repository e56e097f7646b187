// The UCI text forms: parsing engine lines and building position and go
// commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/analysis.h"

namespace tarn {

// One option declaration from the handshake.
struct EngineOption {
  std::string name;
  std::string type;  // lower case: button, check, combo, spin, string
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  std::vector<std::string> vars;
};

// True for 4 or 5 characters: two squares and an optional b, n, q or r.
bool isUciMoveText(std::string_view text);

std::optional<EngineOption> parseOptionLine(std::string_view line);
// A scored line: an "info" line with a score and a non-empty principal variation.
std::optional<AnalysisLine> parseInfoLine(std::string_view line);

struct BestMove {
  std::optional<std::string> move;
  std::optional<std::string> ponder;
};
// Any "bestmove" line ends a search, even one without a usable move.
std::optional<BestMove> parseBestmoveLine(std::string_view line);

// "position fen ..." with the history moves when there are any; nullopt when
// a text is unsafe to send.
std::optional<std::string> buildPositionCommand(std::string_view fen, std::string_view historyRootFen,
                                                const std::vector<std::string>& historyMoves);
std::string buildGoCommand(std::uint32_t depth, std::uint32_t moveTimeMs, std::int32_t nodeLimit,
                           const std::vector<std::string>& searchmoves);

}  // namespace tarn
