// The scene build: the primitives, the panel card and the runtime facts of
// one scene, as a value (written as scene.result or scene.preview by the
// wire edge, wire/scene_json.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/cancel_token.h"
#include "scene/analysis/analysis_state.h"
#include "scene/model/scene.h"
#include "scene/model/scene_plan.h"
#include "scene/request/request.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {

// The scene of `request` over the tracked `scene` with what the analysis
// produced so far; `plan` is the plan of `request` over `scene`. A gated
// plan gives the blocked scene. Throws Canceled when `cancel` is cancelled
// at the start or once the scene is assembled: nothing partial is sent.
Scene buildScene(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                 const AnalysisState& analysis, const CancelToken& cancel = {});

// requestId + ":" + stage when the request carried displayedPreMoveToken.
std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis);

// One scene as a message carries it: scene.preview when it has a preview
// sequence number, else scene.result.
struct SceneMessage {
  std::optional<std::string> presentationToken;
  std::optional<std::int64_t> previewSequence;
  Scene scene;
};

}  // namespace tarn::scene
