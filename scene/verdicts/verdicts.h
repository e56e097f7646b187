// scene/verdicts: grades of played and hinted moves and their badges.
//
// Move verdicts in the scene: the grade of each side's last move, kept in the
// session's verdict slots, the grades of the selected piece's hinted moves
// before one is played, and the badges that show them.
#pragma once

#include <optional>
#include <set>

#include "grading/verifier_memo.h"
#include "grading/verifiers.h"
#include "scene/analysis/analysis_state.h"
#include "scene/request/request.h"
#include "scene/model/scene.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "scene/tracking/verdict_memory.h"

namespace tarn::scene {

// Grades the last move of each side whose switch is on, unless its slot
// already holds the position after it, and updates the slots of `scene`.
// A slot is filled once the grade had its evidence (both analyses, or none
// needed); a move still waiting for an analysis is graded again later.
void gradeLastMoves(const SceneRequest& request, TrackedScene& scene, const AnalysisState& analysis,
                    const CancelToken& cancel);

// The grades of the selected piece's hinted moves from the baseline and the
// restricted search, with how far they can be trusted; none when the scene
// shows no pre-move hints, grades no piece (`plan.gradedPiece`) or either
// search is missing. `plan` is the plan of `request` over `scene`, as below.
// Verifier answers come from `memo` when it has them.
std::optional<PreMoveGrading> gradePreMoveHints(const SceneRequest& request, const ScenePlan& plan,
                                                const TrackedScene& scene, const AnalysisState& analysis,
                                                const CancelToken& cancel, VerifierMemo* memo = nullptr);
// The same grades from the estimate searches, while the restricted search
// runs; none without them.
std::optional<PreMoveGrading> gradePreMoveEstimate(const SceneRequest& request, const ScenePlan& plan,
                                                   const TrackedScene& scene, const AnalysisState& analysis,
                                                   const CancelToken& cancel, VerifierMemo* memo = nullptr);

// The pre-move verdicts a scene shows: its own grades, or while the
// restricted search still runs, those the page displays under the token it
// names (for the same position and piece).
std::optional<ShownPreMoveVerdicts> shownPreMoveVerdicts(const SceneRequest& request, const ScenePlan& plan,
                                                         const TrackedScene& scene, const AnalysisState& analysis);

// The verdict badges of a scene: "move-verdict" for the last moves, and
// "pre-move-verdict" per graded hint or one "pre-move-loading" badge.
struct VerdictBadges {
  std::vector<Primitive> moveVerdicts;
  std::vector<Primitive> preMove;
  std::set<chess::Square> preMoveSquares;  // squares carrying a pre-move verdict
};
VerdictBadges buildVerdictBadges(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                                 const AnalysisState& analysis);

}  // namespace tarn::scene
