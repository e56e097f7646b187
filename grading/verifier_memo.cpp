#include "grading/verifier_memo.h"

#include "chess/fen.h"

namespace tarn {

std::optional<VerifiedTactic> VerifierMemo::verifiedTactic(const AnalysisLine& top, const chess::Position& position,
                                                           const GradingPreferences& preferences,
                                                           const CancelToken& cancel) {
  // Everything findVerifiedTactic reads of the line and the preferences.
  std::string key = chess::toFen(position) + '|' + std::string(scoreKindName(top.score.kind)) + '|' +
                    std::to_string(top.score.value) + '|' + std::string(scoreBoundName(top.score.bound)) + '|' +
                    std::to_string(preferences.minimumTacticGainCp);
  for (const std::string& move : top.pv) key += ' ' + move;
  if (auto it = tactics_.find(key); it != tactics_.end()) return it->second;
  std::optional<VerifiedTactic> answer = findVerifiedTactic(top, position, preferences, cancel);
  makeRoom();
  tactics_.emplace(std::move(key), answer);
  return answer;
}

bool VerifierMemo::missesTactic(const VerifiedTactic& tactic, const chess::Position& position, const std::string& uci,
                                const CancelToken& cancel) {
  std::string key = chess::toFen(position) + '|' + (tactic.kind == TacticKind::kMate ? "mate" : "material") + '|' +
                    std::to_string(tactic.value) + '|' + uci;
  if (auto it = misses_.find(key); it != misses_.end()) return it->second;
  const bool answer = moveMissesTactic(tactic, position, uci, cancel);
  makeRoom();
  misses_.emplace(std::move(key), answer);
  return answer;
}

void VerifierMemo::makeRoom() {
  if (size() < kCapacity) return;
  tactics_.clear();
  misses_.clear();
}

}  // namespace tarn
