// Static tactical risks of a position: checks, hanging and underdefended
// pieces, bad exchanges, double attacks, pins, skewers, batteries, defender
// duties and promotions, each with a severity and a fixed English sentence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "tactics/risk_kind.h"
#include "tactics/threats.h"

namespace tarn {

// Least severe first, so that severities compare by their order.
enum class RiskSeverity : std::uint8_t { kNotice, kWarning, kCritical };

inline constexpr std::array<std::string_view, 3> kRiskSeverityNames = {"notice", "warning", "critical"};

// The wire name of `severity` ("notice", "warning", "critical").
constexpr std::string_view riskSeverityName(RiskSeverity severity) {
  return kRiskSeverityNames[static_cast<std::size_t>(severity)];
}

struct TacticalRisk {
  chess::Square square = 0;
  RiskKind kind = RiskKind::kCheck;
  RiskSeverity severity = RiskSeverity::kNotice;
  std::string detail;
  std::vector<chess::Square> squares;
  friend bool operator==(const TacticalRisk&, const TacticalRisk&) = default;
};

inline constexpr std::size_t kMaxSceneRisks = 24;

// Which risks a caller wants.
enum class RiskSelection : std::uint8_t {
  kScene,  // merged by square, most severe and most valuable first, at most 24
  kEvery,  // every risk, for explanations: by square, kind and squares
};

std::vector<TacticalRisk> detectTacticalRisks(const chess::Position& position, const std::vector<ThreatTarget>& targets,
                                              RiskSelection selection);

// Merge priority of a kind: 12 for a check down to 2 for an x-ray battery.
int riskKindPriority(RiskKind kind);
// The marker the overlay draws for a kind.
std::string_view riskGlyph(RiskKind kind);
// "tactic-own" when the colour moving at `ply` of a line from `sideToMove`
// is `viewer`, else "tactic-opponent".
std::string_view tacticStyle(chess::Color sideToMove, int ply, chess::Color viewer);

}  // namespace tarn
