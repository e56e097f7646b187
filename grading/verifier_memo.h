// Verifier answers kept across gradings: the same question about the same
// position always gets the same answer (budgets count nodes, not time), so
// a grading that asks it again, such as a selection answered from searches
// prepared beforehand, skips the search. Not thread-safe: one owner thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "chess/position.h"
#include "engine/analysis.h"
#include "grading/verifiers.h"

namespace tarn {

class VerifierMemo {
 public:
  // Past this many answers the memo starts afresh.
  static constexpr std::size_t kCapacity = 4096;

  // findVerifiedTactic, answered from the memo when it was asked before.
  std::optional<VerifiedTactic> verifiedTactic(const AnalysisLine& top, const chess::Position& position,
                                               const GradingPreferences& preferences, const CancelToken& cancel);
  // moveMissesTactic, likewise.
  bool missesTactic(const VerifiedTactic& tactic, const chess::Position& position, const std::string& uci,
                    const CancelToken& cancel);

  std::size_t size() const { return tactics_.size() + misses_.size(); }

 private:
  void makeRoom();

  std::unordered_map<std::string, std::optional<VerifiedTactic>> tactics_;
  std::unordered_map<std::string, bool> misses_;
};

}  // namespace tarn
