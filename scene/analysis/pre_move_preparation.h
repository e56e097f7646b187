// The searches that selecting each of the player's pieces would start,
// worked out once a scene with the player to move is final, so that idle
// time can run them ahead and a later selection is answered from the cache.
#pragma once

#include <optional>
#include <vector>

#include "chess/types.h"
#include "engine/analysis.h"
#include "scene/request/request.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "tactics/risks.h"

namespace tarn::scene {

// A search a selection of one of the player's pieces asks for.
struct PreparedSelection {
  AnalysisRequest search;
  // The piece whose selection runs exactly this validation search; none for
  // the fast estimates, which are quick to redo.
  std::optional<chess::Square> piece;
};

// The searches a selection of each piece of the side to move with a legal
// move would start (with its destinations hinted), exactly as it would build
// them against `baseline`: first the fast estimates (of the position, then
// of each piece's moves), cheap enough to be ready before most clicks, then
// the validation searches, the hovered piece first, then the most mobile
// ones, whose searches take longest when left to the click. None unless the
// request is enabled and its plan (`plan`, of `request` over `scene`) shows
// pre-move verdicts with the player to move. Each selection is planned
// afresh, as its own request would be.
std::vector<PreparedSelection> preMoveSelections(const SceneRequest& request, const ScenePlan& plan,
                                                 const TrackedScene& scene, const std::vector<TacticalRisk>& risks,
                                                 const AnalysisOutput& baseline);

// Whether `waiting`, a request not yet run, is the selection of `piece` on
// the board `planned` was made for, so that the search prepared for it
// should finish rather than make way.
bool selects(const SceneRequest& waiting, const SceneRequest& planned, chess::Square piece);

}  // namespace tarn::scene
