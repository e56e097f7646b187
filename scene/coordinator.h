// The run of one scene.compute request, from observation to answer. The
// coordinator keeps what outlives a single request: the tracked state of
// every board session.
#pragma once

#include <string>

#include "engine/engine_catalog.h"
#include "scene/job_queue.h"
#include "scene/request.h"
#include "scene/tracker.h"

namespace tarn::scene {

class SceneCoordinator {
 public:
  SceneCoordinator(CpuFeatures cpu, DiscoveredEngines engines);
  SceneCoordinator(const SceneCoordinator&) = delete;
  SceneCoordinator& operator=(const SceneCoordinator&) = delete;

  // One job: tracking, the gate, the scene build and exactly one final
  // message (scene.result or an error), posted through the queue's output.
  // Called on the queue's worker thread only.
  void run(JobQueue& queue, const std::string& messageId, const SceneRequest& request, bool observationOnly);

  // run, as the queue's run function.
  JobQueue::RunFunction runFunction();

  const CpuFeatures& cpu() const { return cpu_; }
  const DiscoveredEngines& engines() const { return engines_; }

 private:
  void publishResult(JobQueue& queue, const std::string& messageId, const SceneRequest& request,
                     const TrackedScene& scene);

  const CpuFeatures cpu_;
  const DiscoveredEngines engines_;
  SceneTracker tracker_;
};

}  // namespace tarn::scene
