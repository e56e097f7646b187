// The analysis job queue and its single worker thread: admission with its
// refusals, supersession, scheduling by interaction priority with
// per-session ordering, cancellation and the stop sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/job_context.h"
#include "scene/request/request.h"

namespace tarn::scene {

struct AnalysisJob {
  std::string messageId;
  SceneRequest request;
  std::uint64_t sequence = 0;
  bool observationOnly = false;
};

class JobQueue final : private IdleContext {
 public:
  static constexpr std::size_t kMaxWaitingJobs = 128;

  // One job's whole work. It reports everything it produces, failures
  // included, through the output channel, watches the job's cancel token at
  // its checkpoints and commits its observation through `job`.
  using RunFunction = std::function<void(JobContext& job, const std::string& messageId, const SceneRequest& request,
                                         bool observationOnly)>;

  // Work the worker takes up while no job waits, one step per call, such as
  // preparing what the next request will probably ask for. It returns
  // whether it may have more to do; the worker calls it again after each job
  // and otherwise only while it returns true. A step must poll a yield
  // token of `idle` and stop soon once it says so.
  using IdleFunction = std::function<bool(const IdleContext& idle)>;

  // Where jobs run: on the queue's own worker thread, or on the thread that
  // calls runNextJob (a deterministic driver such as the fuzz target).
  enum class Worker { Thread, Caller };

  // Starts the worker thread, which hands each job to `run` and, while none
  // waits, calls `idle`; with Caller no thread is started.
  JobQueue(OutputChannel& output, RunFunction run, Worker worker = Worker::Thread);
  JobQueue(OutputChannel& output, RunFunction run, IdleFunction idle, Worker worker = Worker::Thread);
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Admits a job; throws ProtocolError "host_stopping", "duplicate_request"
  // or "queue_full". Older waiting jobs of the session with the same
  // observation are answered "CANCELLED" (makeCancelled).
  void submit(const std::string& messageId, SceneRequest request) TARN_EXCLUDES(mutex_);
  // Cancels the running or a waiting job; false when there is no such job.
  bool cancel(const std::string& requestId, bool preserveObservation) TARN_EXCLUDES(mutex_);

  struct Status {
    std::optional<std::string> activeRequestId;
    bool busy = false;
  };
  Status statusSnapshot() const TARN_EXCLUDES(mutex_);

  // Refuses new work, drops waiting jobs unanswered, cancels the running one
  // and joins the worker. Idempotent.
  void stop() TARN_EXCLUDES(mutex_);

  // Worker::Caller only: runs the job the worker would choose next on the
  // calling thread; false when none is waiting or the queue stopped.
  bool runNextJob() TARN_EXCLUDES(mutex_);

  // The running job's cancel flag, as its cancel token sees it.
  bool cancelRequested() const TARN_EXCLUDES(mutex_);

  // The checkpoint of idle work: true once the queue stops or a job waits
  // that `keepFor` does not accept. `keepFor` runs under the queue's lock
  // for each waiting job, so it may only look at the job and note what it
  // needs (no posting, no queue calls).
  bool idleWorkShouldYield(const std::function<bool(const AnalysisJob&)>& keepFor = {}) const TARN_EXCLUDES(mutex_);

  // Worker::Caller only: one step of idle work on the calling thread; false
  // when there is none, a job waits or the queue stopped.
  bool runIdleStep() TARN_EXCLUDES(mutex_);
  // No job waits or runs and idle work has nothing left to do (it has run
  // since the last job and said so).
  bool settled() const TARN_EXCLUDES(mutex_);

 private:
  // The JobContext handed to the running job.
  class RunningJob;

  // JobContext::commitObservation of the running job.
  void applyObservation(const std::function<void()>& apply) TARN_EXCLUDES(mutex_);
  CancelToken yieldToken(std::function<bool(const AnalysisJob&)> keepFor) const override;
  void workerLoop() TARN_EXCLUDES(mutex_);
  // Runs one idle step outside the lock (released and taken again) and
  // notes whether more may follow.
  void runIdle() TARN_REQUIRES(mutex_);
  // One idle step; whether more may follow (not after a failure).
  bool idleStep() TARN_EXCLUDES(mutex_);
  // Takes the next job and makes it the active one; with at least one job
  // waiting. Its observationOnly is the one to run it with.
  AnalysisJob startNextJob() TARN_REQUIRES(mutex_);
  // Runs the active job outside the lock (released and taken again), then
  // clears the active state.
  void runActiveJob(const AnalysisJob& job) TARN_REQUIRES(mutex_);
  // Runs a job, answering for it should it throw.
  void runJob(const AnalysisJob& job) TARN_EXCLUDES(mutex_);
  // Index of the job to run next among `jobs_`.
  std::size_t chooseNextJob() const TARN_REQUIRES(mutex_);
  int effectivePriority(std::size_t index) const TARN_REQUIRES(mutex_);
  void postCancelled(const AnalysisJob& job);

  OutputChannel& output_;
  RunFunction run_;
  IdleFunction idle_;

  // Guards the jobs and the state of the running one; never held while a
  // job or idle step runs, nor while posting.
  mutable Mutex mutex_;
  CondVar jobsChanged_;
  std::vector<AnalysisJob> jobs_ TARN_GUARDED_BY(mutex_);
  std::uint64_t nextSequence_ TARN_GUARDED_BY(mutex_) = 0;
  bool cancelRequested_ TARN_GUARDED_BY(mutex_) = false;
  bool discardObservation_ TARN_GUARDED_BY(mutex_) = false;
  bool stopping_ TARN_GUARDED_BY(mutex_) = false;
  // Idle work may have something to do: set after every job, cleared when
  // an idle step says it has nothing left.
  bool idleWorkPending_ TARN_GUARDED_BY(mutex_) = false;
  bool idleRunning_ TARN_GUARDED_BY(mutex_) = false;
  std::optional<std::string> activeRequestId_ TARN_GUARDED_BY(mutex_);
  std::optional<SceneRequest> activeRequest_ TARN_GUARDED_BY(mutex_);
  std::thread worker_;
};

// The base priority of a request: selection 100, hover 90, grading 80,
// forced-line display 70, otherwise 60.
int basePriority(const SceneRequest& request);

}  // namespace tarn::scene
