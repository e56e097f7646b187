#include "engine/engine_errors.h"
#include "host/envelope.h"
#include "host/errors.h"
#include "scene/coordinator.h"
#include "scene/scene_messages.h"

namespace tarn::scene {
namespace {

void publishResult(SceneCoordinator& coordinator, const std::string& messageId, const SceneRequest& request,
                   const TrackedScene& scene) {
  const AnalysisState finished;  // no analysis runs any more
  json::Value result =
      buildSceneResult(messageId, request, scene, finished, [&] { return coordinator.cancelRequested(); });
  coordinator.output().post(result);
  if (auto token = presentationToken(request, finished)) coordinator.rememberPresentationToken(request.sessionId, *token);
}

}  // namespace

void runScene(SceneCoordinator& coordinator, const std::string& messageId, const SceneRequest& request,
              bool observationOnly) {
  auto cancelled = [&] {
    coordinator.output().post(makeError(messageId, "CANCELLED", "Native analysis was canceled", false, request.requestId));
  };
  try {
    const TrackedScene scene = coordinator.trackObservation(request);
    if (!observationOnly && coordinator.cancelRequested()) throw EngineCanceled(true);
    // Engine phases come on top of this; without them the scene is built
    // from the tracked position alone (gated scenes come back blocked).
    publishResult(coordinator, messageId, request, scene);
  } catch (const EngineCanceled&) {
    cancelled();
  } catch (const SceneBuildCanceled&) {
    cancelled();
  } catch (const ProtocolError& e) {
    coordinator.output().post(makeError(messageId, e.code(), e.what(), e.retryable(), request.requestId));
  }
}

}  // namespace tarn::scene
