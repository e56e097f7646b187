// The verdict vocabulary: the kinds a move can be graded with, their badge
// texts, and the verdict a loss in centipawns earns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

enum class VerdictKind {
  kBrilliant,
  kGreat,
  kBest,
  kExcellent,
  kGood,
  kBook,
  kInaccuracy,
  kMistake,
  kMiss,
  kBlunder,
  kMissedMate,
  kAllowsMate,
  kMateLossPersists,
  kAnalysisInconclusive,
};

struct VerdictKindInfo {
  VerdictKind kind;
  std::string_view name;   // the wire text and label key: "brilliant", "mate-loss-persists"
  std::string_view badge;  // the badge text: "!!", "??", "·"
  bool drawn;              // whether a board badge is drawn for it
};

// Every kind in table order.
inline constexpr VerdictKindInfo kVerdictKinds[] = {
    {VerdictKind::kBrilliant, "brilliant", "!!", true},
    {VerdictKind::kGreat, "great", "!", true},
    {VerdictKind::kBest, "best", "\u2605", true},
    {VerdictKind::kExcellent, "excellent", "\u2713", true},
    {VerdictKind::kGood, "good", "OK", true},
    {VerdictKind::kBook, "book", "\u25a4", true},
    {VerdictKind::kInaccuracy, "inaccuracy", "?!", true},
    {VerdictKind::kMistake, "mistake", "?", true},
    {VerdictKind::kMiss, "miss", "\u00d7", true},
    {VerdictKind::kBlunder, "blunder", "??", true},
    {VerdictKind::kMissedMate, "missed-mate", "\u00d7", true},
    {VerdictKind::kAllowsMate, "allows-mate", "??", true},
    {VerdictKind::kMateLossPersists, "mate-loss-persists", "\u00b7", false},
    {VerdictKind::kAnalysisInconclusive, "analysis-inconclusive", "\u00b7", false},
};

// The badge text of any kind that is not in the table.
inline constexpr std::string_view kUnknownVerdictBadge = "\u00b7";

std::string_view verdictKindName(VerdictKind kind);
std::optional<VerdictKind> parseVerdictKind(std::string_view name);
std::string_view verdictBadge(VerdictKind kind);
// "·" for a name that is not a kind.
std::string_view verdictBadge(std::string_view name);
bool isBadgeDrawn(VerdictKind kind);

// A grader's result: the kind and, where the verdict rests on one, the loss.
struct MoveVerdict {
  VerdictKind kind = VerdictKind::kAnalysisInconclusive;
  std::optional<std::int32_t> cpLoss;
  friend bool operator==(const MoveVerdict&, const MoveVerdict&) = default;
};

// The engine preferences grading reads, filled from the scene's request.
struct GradingPreferences {
  std::int32_t blunderThresholdCp = 250;
  std::int32_t minimumTacticGainCp = 180;
  bool showBlunderDetection = true;
  bool showOpponentMoveEvaluation = false;
  bool showPreMoveBlunderHints = true;
};

// Any of the three switches that ask for grading is on.
bool gradingSwitchOn(const GradingPreferences& preferences);

// "blunder" from the threshold up, then "mistake" from 150, "inaccuracy"
// from 80, "good" above 20, else "excellent"; the loss is kept.
MoveVerdict verdictFromLoss(std::int32_t loss, const GradingPreferences& preferences);

}  // namespace tarn
