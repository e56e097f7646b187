// The scene messages of a run, written as frames on the output channel.
#pragma once

#include "protocol/output_channel.h"
#include "scene/coordinator/scene_output.h"

namespace tarn::wire {

class SceneWriter final : public scene::SceneOutput {
 public:
  explicit SceneWriter(OutputChannel& output) : output_(output) {}

  void postScene(std::string_view messageId, const scene::SceneRequest& request,
                 const scene::SceneMessage& message) override;
  void postProgress(std::string_view messageId, const scene::SceneRequest& request,
                    const AnalysisProgress& progress) override;
  void postEngineFailure(std::string_view messageId, const scene::SceneRequest& request,
                         const EngineFailure& failure) override;

 private:
  OutputChannel& output_;
};

}  // namespace tarn::wire
