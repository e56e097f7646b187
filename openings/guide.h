// Recognising a position in the opening book, reached by any move order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "openings/book.h"

namespace tarn::openings {

struct OpeningChoice {
  BookMove move;
  const OpeningLine* line = nullptr;
  std::uint32_t ply = 0;
};

struct OpeningGuide {
  bool found = false;
  std::string eco;
  std::string name;  // "Opening choice stage" while no line is named yet
  std::string variation;
  std::vector<std::string> related;  // at most 4: "name · variation"
  std::vector<OpeningChoice> choices;  // ranked book continuations
  std::vector<std::string> bookMoves;  // their UCI texts
  // The current book occurrence: its line and how many of its moves lead here.
  const OpeningLine* line = nullptr;
  std::uint32_t ply = 0;
};

inline constexpr std::string_view kOpeningChoiceStage = "Opening choice stage";

// Placement | side | castling mask | en-passant square ("-" unless an
// en-passant capture is legal there): the counters do not count.
std::string openingPositionKey(const chess::Position& position);
OpeningGuide lookupOpening(const chess::Position& position);
// Whether `uci` is a book move in `position`.
bool isBookMove(const chess::Position& position, std::string_view uci);
// The part a move plays among the ways through the opening.
enum class OpeningChoiceRole : std::uint8_t { kMain, kAlternative, kSideline, kRecovery };
// Indexed by `OpeningChoiceRole`: the wire text, also the line-role key.
inline constexpr std::array<std::string_view, 4> kOpeningChoiceRoleNames = {"opening-main", "opening-alternative",
                                                                            "opening-sideline", "opening-recovery"};
static_assert(kOpeningChoiceRoleNames.size() == static_cast<std::size_t>(OpeningChoiceRole::kRecovery) + 1);

// "opening-main", "opening-alternative", "opening-sideline", "opening-recovery".
constexpr std::string_view openingChoiceRoleName(OpeningChoiceRole role) {
  return kOpeningChoiceRoleNames[static_cast<std::size_t>(role)];
}
// The role of a book move's kind ("alternative", "sideline", "recovery"; any other is the main role).
OpeningChoiceRole openingChoiceRole(std::string_view kind);

}  // namespace tarn::openings
