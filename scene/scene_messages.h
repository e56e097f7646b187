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
#include "scene/tracker.h"

namespace tarn::scene {

// The build noticed a cancellation; nothing partial is sent.
class SceneBuildCanceled : public std::runtime_error {
 public:
  SceneBuildCanceled() : std::runtime_error("scene build canceled") {}
};

// Why a tracked position may not be analysed.
enum class Gate : std::uint8_t { kPositionTransitionPending, kPositionSideUnverified, kPlayerColorUnresolved };

inline constexpr std::array<std::string_view, 3> kGateCodes = {
    "position_transition_pending", "position_side_unverified", "player_color_unresolved"};

// The wire code of `gate` ("position_transition_pending", ...).
constexpr std::string_view gateCodeName(Gate gate) { return kGateCodes[static_cast<std::size_t>(gate)]; }

// The gate that holds a tracked position back, or nullopt when it may be analysed.
std::optional<Gate> gateCode(const SceneRequest& request, const TrackedScene& scene);

using CancelCheck = std::function<bool()>;

// Throws SceneBuildCanceled when `cancelled` reports true at the start or
// once the scene is assembled.
json::Value buildSceneResult(std::string_view messageId, const SceneRequest& request, const TrackedScene& scene,
                             const AnalysisState& analysis, const CancelCheck& cancelled);
json::Value buildScenePreview(std::string_view messageId, const SceneRequest& request, const TrackedScene& scene,
                              const AnalysisState& analysis, std::int64_t sequence);
json::Value buildSceneProgress(std::string_view messageId, const SceneRequest& request,
                               const AnalysisProgress& progress);

// requestId + ":" + stage when the request carried displayedPreMoveToken.
std::optional<std::string> presentationToken(const SceneRequest& request, const AnalysisState& analysis);

}  // namespace tarn::scene
