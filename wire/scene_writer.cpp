#include "wire/scene_writer.h"

#include "wire/scene_json.h"

namespace tarn::wire {

void SceneWriter::postScene(std::string_view messageId, const scene::SceneRequest& request,
                            const scene::SceneMessage& message) {
  output_.post(sceneMessage(messageId, request, message));
}

void SceneWriter::postProgress(std::string_view messageId, const scene::SceneRequest& request,
                               const AnalysisProgress& progress) {
  output_.post(sceneProgressMessage(messageId, request, progress));
}

}  // namespace tarn::wire
