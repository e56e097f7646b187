#include "scene/coordinator.h"

#include <exception>
#include <optional>

#include "engine/engine_errors.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "scene/scene_messages.h"

namespace tarn::scene {

SceneCoordinator::SceneCoordinator(CpuFeatures cpu, DiscoveredEngines engines)
    : cpu_(cpu), engines_(std::move(engines)) {}

JobQueue::RunFunction SceneCoordinator::runFunction() {
  return [this](JobQueue& queue, const std::string& messageId, const SceneRequest& request, bool observationOnly) {
    run(queue, messageId, request, observationOnly);
  };
}

void SceneCoordinator::publishResult(JobQueue& queue, const std::string& messageId, const SceneRequest& request,
                                     const TrackedScene& scene) {
  const AnalysisState finished;  // no analysis runs any more
  json::Value result = buildSceneResult(messageId, request, scene, finished, [&] { return queue.cancelRequested(); });
  queue.output().post(result);
  if (auto token = presentationToken(request, finished)) tracker_.rememberPresentationToken(request.sessionId, *token);
}

void SceneCoordinator::run(JobQueue& queue, const std::string& messageId, const SceneRequest& request,
                           bool observationOnly) {
  auto cancelled = [&] {
    queue.output().post(makeError(messageId, "CANCELLED", "Native analysis was canceled", false, request.requestId));
  };
  try {
    // The matching work runs without the queue's lock, so admissions go on
    // meanwhile (only this worker touches the tracker); storing its result
    // takes the lock, so a cancellation still lands before or after it.
    std::optional<PreparedUpdate> prepared;
    std::exception_ptr refusal;
    try {
      prepared = tracker_.prepare(request);
    } catch (const ProtocolError&) {
      refusal = std::current_exception();  // a cancellation that came first still wins
    }
    TrackedScene scene;
    queue.applyObservation([&] {
      if (refusal) std::rethrow_exception(refusal);
      scene = tracker_.commit(std::move(*prepared));
    });
    if (!observationOnly && queue.cancelRequested()) throw EngineCanceled(true);
    // Engine phases come on top of this; without them the scene is built
    // from the tracked position alone (gated scenes come back blocked).
    publishResult(queue, messageId, request, scene);
  } catch (const EngineCanceled&) {
    cancelled();
  } catch (const SceneBuildCanceled&) {
    cancelled();
  } catch (const ProtocolError& e) {
    queue.output().post(makeError(messageId, e.code(), e.what(), e.retryable(), request.requestId));
  }
}

}  // namespace tarn::scene
