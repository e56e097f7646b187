// Routes each incoming frame by its message type: answers hello, status and
// scene.cancel itself and hands scene.compute to the job queue.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine_catalog.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/job_queue.h"

namespace tarn {

class Dispatcher {
 public:
  enum class Next { Continue, Shutdown };

  Dispatcher(OutputChannel& output, scene::JobQueue& jobs, const CpuFeatures& cpu, const DiscoveredEngines& engines)
      : output_(output), jobs_(jobs), cpu_(cpu), engines_(engines) {}

  // Handles one payload. Refusals are answered with an `error` message here;
  // anything else thrown ends host mode. `messageId` is set to the envelope's
  // as soon as it is known, for the caller's last-resort error reply.
  Next handle(std::string_view payload, std::string& messageId);

 private:
  Next route(std::string_view payload, std::string& messageId);

  OutputChannel& output_;
  scene::JobQueue& jobs_;
  const CpuFeatures& cpu_;
  const DiscoveredEngines& engines_;
  bool handshakeDone_ = false;
};

}  // namespace tarn
