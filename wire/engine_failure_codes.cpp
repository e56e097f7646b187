#include "wire/engine_failure_codes.h"

#include <array>
#include <cstddef>

namespace tarn::wire {
namespace {

struct CodeRow {
  EngineFailureKind kind;
  std::string_view code;
};

// One row per kind, in the enum's order.
constexpr std::array kCodes{
    CodeRow{EngineFailureKind::kNotInstalled, "engine_not_installed"},
    CodeRow{EngineFailureKind::kStockfishNotInstalled, "stockfish_not_installed"},
    CodeRow{EngineFailureKind::kLc0NotInstalled, "lc0_not_installed"},
    CodeRow{EngineFailureKind::kMaiaNotInstalled, "maia_not_installed"},
    CodeRow{EngineFailureKind::kStartFailed, "engine_start_failed"},
    CodeRow{EngineFailureKind::kExited, "engine_exited"},
    CodeRow{EngineFailureKind::kIoFailed, "engine_io_failed"},
    CodeRow{EngineFailureKind::kTimeout, "engine_timeout"},
    CodeRow{EngineFailureKind::kIncompatible, "engine_incompatible"},
    CodeRow{EngineFailureKind::kProtocolError, "engine_protocol_error"},
    CodeRow{EngineFailureKind::kBelowEvidenceFloor, "move_grade_search_quality"},
    CodeRow{EngineFailureKind::kSelfTestFailed, "engine_self_test_failed"},
};

constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (static_cast<std::size_t>(kCodes[i].kind) != i) return false;
  }
  return true;
}
static_assert(inEnumOrder() && kCodes.size() == static_cast<std::size_t>(EngineFailureKind::kSelfTestFailed) + 1,
              "one row per EngineFailureKind, in its order");

}  // namespace

std::string_view errorCode(EngineFailureKind kind) { return kCodes[static_cast<std::size_t>(kind)].code; }

}  // namespace tarn::wire
