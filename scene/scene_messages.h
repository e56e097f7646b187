// scene.result, scene.preview and scene.progress: the scene build and the
// layout of the three messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/analysis.h"
#include "json/value.h"
#include "scene/analysis_state.h"
#include "scene/request.h"
#include "scene/scene_plan.h"
#include "scene/tracker.h"

namespace tarn::scene {

// The build noticed a cancellation; nothing partial is sent.
class SceneBuildCanceled : public std::runtime_error {
 public:
  SceneBuildCanceled() : std::runtime_error("scene build canceled") {}
};

using CancelCheck = std::function<bool()>;

// Throws SceneBuildCanceled when `cancelled` reports true at the start or
// once the scene is assembled.
// `plan` is the plan of `request` over `scene`.
json::Value buildSceneResult(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                             const TrackedScene& scene, const AnalysisState& analysis, const CancelCheck& cancelled);
json::Value buildScenePreview(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                              const TrackedScene& scene, const AnalysisState& analysis, std::int64_t sequence);
json::Value buildSceneProgress(std::string_view messageId, const SceneRequest& request,
                               const AnalysisProgress& progress);

// requestId + ":" + stage when the request carried displayedPreMoveToken.
std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis);

}  // namespace tarn::scene
