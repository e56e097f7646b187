// The kinds of static tactical risk, with their one table of wire names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

enum class RiskKind : std::uint8_t {
  kCheck,
  kHanging,
  kBadExchange,
  kDoubleAttack,
  kSkewer,
  kUnderdefended,
  kAbsolutePin,
  kRelativePin,
  kDefenderRemoval,
  kOverloadedDefender,
  kPromotionThreat,
  kXrayBattery,
};

// Indexed by `RiskKind`: the wire text, also the risk label key.
inline constexpr std::array<std::string_view, 12> kRiskKindNames = {
    "check",        "hanging",      "bad-exchange",     "double-attack",       "skewer",           "underdefended",
    "absolute-pin", "relative-pin", "defender-removal", "overloaded-defender", "promotion-threat", "xray-battery"};
static_assert(kRiskKindNames.size() == static_cast<std::size_t>(RiskKind::kXrayBattery) + 1);

// The wire name of `kind` ("hanging", "absolute-pin", ...).
constexpr std::string_view riskKindName(RiskKind kind) { return kRiskKindNames[static_cast<std::size_t>(kind)]; }

// The kind whose wire name is `name`; nothing for any other text.
constexpr std::optional<RiskKind> parseRiskKind(std::string_view name) {
  for (std::size_t i = 0; i < kRiskKindNames.size(); ++i) {
    if (kRiskKindNames[i] == name) return static_cast<RiskKind>(i);
  }
  return std::nullopt;
}

}  // namespace tarn
