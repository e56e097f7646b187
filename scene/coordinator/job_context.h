// What a job and the idle work may do with the queue that runs them: no
// more than watch for cancellation, answer, and store the observation.
#pragma once

#include <functional>

#include "platform/cancel_token.h"
#include "protocol/output_channel.h"

namespace tarn::scene {

struct AnalysisJob;

// The running job's view of its queue, valid while the job runs.
class JobContext {
 public:
  virtual ~JobContext() = default;
  // Cancelled once the job is cancelled, superseded by new inputs of its
  // session, or the queue stops.
  virtual const CancelToken& cancelToken() const = 0;
  // Posts one message on the host's output channel.
  virtual void post(const json::Value& message) = 0;
  // Calls `apply` for the job's observation under the queue's lock, so that
  // a cancellation lands either before it (the observation is not applied)
  // or after it; throws Canceled(engineReusable false) when the job was
  // already cancelled without keeping its observation. Admissions wait
  // while `apply` runs: it should only store work done beforehand.
  virtual void commitObservation(const std::function<void()>& apply) = 0;
};

// The idle work's view of its queue.
class IdleContext {
 public:
  virtual ~IdleContext() = default;
  // A token cancelled once the queue stops or a job waits that `keepFor`
  // does not accept. `keepFor` runs under the queue's lock for each
  // waiting job, so it may only look at the job and note what it needs (no
  // posting, no queue calls); it must outlive the token.
  virtual CancelToken yieldToken(std::function<bool(const AnalysisJob&)> keepFor = {}) const = 0;
};

}  // namespace tarn::scene
