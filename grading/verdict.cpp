#include "grading/verdict.h"

namespace tarn {
namespace {

const VerdictKindInfo& infoOf(VerdictKind kind) {
  for (const VerdictKindInfo& info : kVerdictKinds) {
    if (info.kind == kind) return info;
  }
  return kVerdictKinds[std::size(kVerdictKinds) - 1];
}

constexpr std::int32_t kMistakeLoss = 150;
constexpr std::int32_t kInaccuracyLoss = 80;
constexpr std::int32_t kExcellentLoss = 20;

}  // namespace

std::string_view verdictKindName(VerdictKind kind) { return infoOf(kind).name; }

std::optional<VerdictKind> parseVerdictKind(std::string_view name) {
  for (const VerdictKindInfo& info : kVerdictKinds) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

std::string_view verdictBadge(VerdictKind kind) { return infoOf(kind).badge; }

std::string_view verdictBadge(std::string_view name) {
  const std::optional<VerdictKind> kind = parseVerdictKind(name);
  return kind ? verdictBadge(*kind) : kUnknownVerdictBadge;
}

bool isBadgeDrawn(VerdictKind kind) { return infoOf(kind).drawn; }

bool gradingSwitchOn(const GradingPreferences& p) {
  return p.showBlunderDetection || p.showOpponentMoveEvaluation || p.showPreMoveBlunderHints;
}

MoveVerdict verdictFromLoss(std::int32_t loss, const GradingPreferences& preferences) {
  VerdictKind kind = VerdictKind::kExcellent;
  if (loss >= preferences.blunderThresholdCp) {
    kind = VerdictKind::kBlunder;
  } else if (loss >= kMistakeLoss) {
    kind = VerdictKind::kMistake;
  } else if (loss >= kInaccuracyLoss) {
    kind = VerdictKind::kInaccuracy;
  } else if (loss > kExcellentLoss) {
    kind = VerdictKind::kGood;
  }
  return MoveVerdict{kind, loss};
}

}  // namespace tarn
