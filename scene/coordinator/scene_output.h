// Where a run's scene messages go. The wire edge writes them as frames
// (wire/scene_writer.h); the coordinator only hands over values.
#pragma once

#include <string_view>

#include "engine/analysis.h"
#include "engine/engine_errors.h"
#include "scene/coordinator/scene_build.h"
#include "scene/request/request.h"

namespace tarn::scene {

class SceneOutput {
 public:
  virtual ~SceneOutput() = default;
  // A preview or the final scene of `request`, answering message `messageId`.
  virtual void postScene(std::string_view messageId, const SceneRequest& request, const SceneMessage& message) = 0;
  // An engine report while a search of `request` runs.
  virtual void postProgress(std::string_view messageId, const SceneRequest& request,
                            const AnalysisProgress& progress) = 0;
  // The error that answers `request` when its engine work failed.
  virtual void postEngineFailure(std::string_view messageId, const SceneRequest& request,
                                 const EngineFailure& failure) = 0;
};

}  // namespace tarn::scene
