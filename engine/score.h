// An engine's score of a line: centipawns or mate in moves, and whether the
// search proved it exactly or only as a bound. Text only where a message is
// read or written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

enum class ScoreKind : std::uint8_t { kCp, kMate };
// Indexed by `ScoreKind`: the names UCI and our messages use.
inline constexpr std::array<std::string_view, 2> kScoreKindNames = {"cp", "mate"};

enum class ScoreBound : std::uint8_t { kExact, kLower, kUpper };
// Indexed by `ScoreBound`.
inline constexpr std::array<std::string_view, 3> kScoreBoundNames = {"exact", "lower", "upper"};

struct Score {
  ScoreKind kind = ScoreKind::kCp;
  std::int32_t value = 0;  // centipawns, or moves to mate (negative: the side to move is mated)
  ScoreBound bound = ScoreBound::kExact;

  bool isCp() const { return kind == ScoreKind::kCp; }
  bool isMate() const { return kind == ScoreKind::kMate; }
  bool isExact() const { return bound == ScoreBound::kExact; }
  friend bool operator==(const Score&, const Score&) = default;
};

// "cp" or "mate".
constexpr std::string_view scoreKindName(ScoreKind kind) { return kScoreKindNames[static_cast<std::size_t>(kind)]; }
// "exact", "lower" or "upper".
constexpr std::string_view scoreBoundName(ScoreBound bound) {
  return kScoreBoundNames[static_cast<std::size_t>(bound)];
}

// The kind named `name`; nothing for any other text.
constexpr std::optional<ScoreKind> parseScoreKind(std::string_view name) {
  for (std::size_t i = 0; i < kScoreKindNames.size(); ++i) {
    if (kScoreKindNames[i] == name) return static_cast<ScoreKind>(i);
  }
  return std::nullopt;
}
// The bound named `name`; nothing for any other text.
constexpr std::optional<ScoreBound> parseScoreBound(std::string_view name) {
  for (std::size_t i = 0; i < kScoreBoundNames.size(); ++i) {
    if (kScoreBoundNames[i] == name) return static_cast<ScoreBound>(i);
  }
  return std::nullopt;
}

}  // namespace tarn
