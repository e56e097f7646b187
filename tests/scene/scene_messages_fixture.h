// The scene messages the wire edge writes for one scene build, for tests
// that check what a page receives (runtime members, tokens, positionKey).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json.h"
#include "scene/coordinator/scene_build.h"
#include "wire/scene_json.h"

namespace tarn::scene {

// Builds the final scene message: the sequence slot is left empty, and the caller's cancel token
// (default-constructed unless a test passes one) goes on to buildScene.
inline json::Value buildSceneResult(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                                    const TrackedScene& scene, const AnalysisState& analysis,
                                    const CancelToken& cancel = {}) {
  return wire::sceneMessage(messageId, request,
                            SceneMessage{presentationToken(request, analysis), std::nullopt,
                                         buildScene(request, plan, scene, analysis, cancel)});
}

// Builds a preview message, which differs from the final one in carrying `sequence` in the second
// slot of SceneMessage.
inline json::Value buildScenePreview(std::string_view messageId, const SceneRequest& request, const ScenePlan& plan,
                                     const TrackedScene& scene, const AnalysisState& analysis, std::int64_t sequence) {
  // buildScene is called here without a cancel token.
  return wire::sceneMessage(
      messageId, request,
      SceneMessage{presentationToken(request, analysis), sequence, buildScene(request, plan, scene, analysis)});
}

// A progress message needs neither plan nor tracked scene, only the request and the analysis
// progress, and goes through its own wire writer.
inline json::Value buildSceneProgress(std::string_view messageId, const SceneRequest& request,
                                      const AnalysisProgress& progress) {
  return wire::sceneProgressMessage(messageId, request, progress);
}

}  // namespace tarn::scene
