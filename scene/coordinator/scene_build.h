// The scene build: the primitives, the panel card and the runtime facts of
// one scene, as a value (written as scene.result or scene.preview by the
// wire edge, wire/scene_json.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "scene/analysis/analysis_state.h"
#include "scene/request/request.h"
#include "scene/model/scene.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {

// The build noticed a cancellation; nothing partial is sent.
class SceneBuildCanceled : public std::runtime_error {
 public:
  SceneBuildCanceled() : std::runtime_error("scene build canceled") {}
};

using CancelCheck = std::function<bool()>;

// The scene of `request` over the tracked `scene` with what the analysis
// produced so far; `plan` is the plan of `request` over `scene`. A gated
// plan gives the blocked scene. Throws SceneBuildCanceled when `cancelled`
// reports true at the start or once the scene is assembled.
Scene buildScene(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                 const AnalysisState& analysis, const CancelCheck& cancelled = {});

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
