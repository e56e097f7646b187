#include "scene/analysis/forced_line.h"

#include <algorithm>

#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/engine_line_gain.h"
#include "tactics/replay_line.h"

namespace tarn::scene {
namespace {

const AnalysisLine* topLine(const AnalysisOutput& output) {
  const auto first = std::find_if(output.lines.begin(), output.lines.end(),
                                  [](const AnalysisLine& l) { return l.multipv == 1; });
  if (first != output.lines.end()) return &*first;
  return output.lines.empty() ? nullptr : &output.lines.front();
}

}  // namespace

std::int32_t materialLostOnLastMove(const TrackedScene& scene) {
  if (!scene.tracked || !scene.opponentTransition) return 0;
  const Transition& last = *scene.opponentTransition;
  const chess::Position& now = scene.tracked->position;
  if (last.after != now || last.mover == now.sideToMove) return 0;
  const chess::Color mover = now.sideToMove;
  return std::max(materialBalance(last.before, mover) - materialBalance(now, mover), 0);
}

std::optional<ForcedLine> findForcedLine(const SceneRequest& request, const chess::Position& position,
                                         const AnalysisOutput& baseline, const CancelToken& cancel,
                                         std::int32_t lostOnLastMove) {
  const AnalysisLine* top = topLine(baseline);
  if (!top || !top->score.isExact() || top->pv.empty()) return std::nullopt;
  const std::optional<chess::Move> first = chess::parseUciMove(position, top->pv.front());
  if (!first) return std::nullopt;
  ForcedLine found;
  found.line = *top;
  found.plies = replayLine(position, top->pv, position.sideToMove);
  if (found.plies.empty() || !lineReplays(found.plies, top->pv.size())) return std::nullopt;
  if (top->score.isMate()) {
    // Material picked up on the way to being mated is no tactic.
    if (top->score.value <= 0) return std::nullopt;
    found.mate = true;
    found.mateIn = top->score.value;
    found.proved = verifyForcedMate(position, *first, top->score.value, cancel).status == VerifierStatus::kProven;
    // The mover's moves and the replies between them, up to the mate.
    if (found.proved) found.provedPlies = std::min<std::size_t>(found.plies.size(), 2 * top->score.value - 1);
    return found;
  }
  const std::int32_t least = std::max(kLeastForcedLineGainCp, request.preferences.engine.minimumTacticGainCp);
  // A line the engine itself does not rate as winning material shows only
  // what it cut off before the recapture; the gain counts from before the
  // opponent's capture.
  if (!engineLineKeepsGain(position, *top, least + lostOnLastMove)) return std::nullopt;
  const std::int32_t boardGain = found.plies.back().materialGain;
  found.gainCp = boardGain - lostOnLastMove;
  // The card promises at least the line's gain: the verifier must hold all
  // of it (and what the opponent just took) against every reply.
  found.proved = verifyMaterialGain(position, *first, boardGain, kMaterialGainDepth, cancel).status ==
                 VerifierStatus::kProven;
  if (found.proved) found.provedPlies = std::min<std::size_t>(found.plies.size(), 1 + kMaterialGainDepth);
  return found;
}

void searchForcedLine(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                      AnalysisState& state, const CancelToken& cancel) {
  if (state.forcedLineSearched || !state.baseline || !plan.forcedLine) return;
  state.forcedLine = findForcedLine(request, scene.tracked->position, state.baseline->output, cancel,
                                    materialLostOnLastMove(scene));
  state.forcedLineSearched = true;
}

}  // namespace tarn::scene
