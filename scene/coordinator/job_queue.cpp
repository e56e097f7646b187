/*
 * Admits, schedules, runs and cancels analysis jobs under one mutex. submit refuses work, cancels
 * superseded waiting jobs and marks the session's other waiting jobs observation-only. A worker,
 * either the queue's own thread in workerLoop or a caller through runNextJob and runIdleStep,
 * picks a job with chooseNextJob, makes it active in startNextJob and runs it with the mutex
 * released, then retakes it to clear the active state and flag idle work as pending. Cancellation
 * only sets cancelRequested_, which the running job's token polls; discardObservation_ also makes
 * commitObservation refuse. Idle work runs only while no job waits and yields through yieldToken.
 */
#include "scene/coordinator/job_queue.h"

#include <algorithm>

#include "protocol/envelope.h"
#include "protocol/errors.h"

namespace tarn::scene {

// Checks run in this order and the first match wins, so a request with both a selected and a
// hovered square gets 100.
int basePriority(const SceneRequest& request) {
  if (request.interaction.selectedSquare) return 100;
  if (request.interaction.hoveredSquare) return 90;
  if (request.preferences.showBlunderDetection || request.preferences.showOpponentMoveEvaluation) return 80;
  if (request.preferences.showForcedTacticalLine) return 70;
  return 60;
}

// The token polls cancelRequested(), taking the lock on each check; it holds a reference to the
// queue, so it is only valid while the job runs.
class JobQueue::RunningJob final : public JobContext {
 public:
  explicit RunningJob(JobQueue& queue) : queue_(queue), token_([&queue] { return queue.cancelRequested(); }) {}
  const CancelToken& cancelToken() const override { return token_; }
  void post(const json::Value& message) override { queue_.output_.post(message); }
  void commitObservation(const std::function<void()>& apply) override { queue_.applyObservation(apply); }

 private:
  JobQueue& queue_;
  const CancelToken token_;
};

JobQueue::JobQueue(OutputChannel& output, RunFunction run, Worker worker)
    : JobQueue(output, std::move(run), IdleFunction{}, worker) {}

JobQueue::JobQueue(OutputChannel& output, RunFunction run, IdleFunction idle, Worker worker)
    : output_(output), run_(std::move(run)), idle_(std::move(idle)) {
  if (worker == Worker::Thread) worker_ = std::thread([this] { workerLoop(); });
}

JobQueue::~JobQueue() { stop(); }

void JobQueue::postCancelled(const AnalysisJob& job) {
  output_.post(makeCancelled(job.messageId, job.request.requestId));
}

void JobQueue::submit(const std::string& messageId, SceneRequest request) {
  // Superseded jobs are collected under the lock but answered after it is released, because
  // posting never happens under the lock.
  std::vector<AnalysisJob> superseded;
  {
    MutexLock lock(mutex_);
    if (stopping_) throw ProtocolError("host_stopping", "Native host is stopping", true);
    // A requestId counts as a duplicate whether it is running or still waiting.
    const bool duplicate = activeRequestId_ == request.requestId ||
                           std::any_of(jobs_.begin(), jobs_.end(), [&](const AnalysisJob& j) {
                             return j.request.requestId == request.requestId;
                           });
    if (duplicate) throw ProtocolError("duplicate_request", "Duplicate native analysis requestId", false);
    auto supersedes = [&](const AnalysisJob& j) {
      return j.request.sessionId == request.sessionId && sameObservation(j.request, request);
    };
    // The cap counts waiting jobs after supersession: with 128 waiting and 1 superseded, 127 <
    // 128, so the request is admitted and the queue is back to 128.
    const auto replaced = static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), supersedes));
    if (jobs_.size() - replaced >= kMaxWaitingJobs) {
      throw ProtocolError("queue_full", "Native analysis queue is full", true);
    }
    // A running job of the same session with other scene inputs is cancelled, but
    // discardObservation_ stays unset, so it may still commit its observation.
    if (activeRequest_ && activeRequest_->sessionId == request.sessionId &&
        !sameSceneInputs(*activeRequest_, request)) {
      cancelRequested_ = true;
    }
    std::vector<AnalysisJob> kept;
    kept.reserve(jobs_.size() + 1);
    for (AnalysisJob& job : jobs_) {
      if (job.request.sessionId == request.sessionId) {
        if (supersedes(job)) {
          superseded.push_back(std::move(job));
          continue;
        }
        // Waiting jobs of the session that are not superseded are kept but now run
        // observation-only, since a newer request follows them.
        job.observationOnly = true;
      }
      kept.push_back(std::move(job));
    }
    jobs_ = std::move(kept);
    const bool observationOnly = request.interaction.observationOnly;
    // Sequence numbers only grow, so they give arrival order for scheduling ties and per-session
    // ordering.
    jobs_.push_back(AnalysisJob{messageId, std::move(request), nextSequence_++, observationOnly});
  }
  for (const AnalysisJob& job : superseded) postCancelled(job);
  // Wakes the worker thread if it is waiting in workerLoop.
  jobsChanged_.notifyOne();
}

bool JobQueue::cancel(const std::string& requestId, bool preserveObservation) {
  AnalysisJob removed;
  {
    MutexLock lock(mutex_);
    // The running job cannot be removed; it is only flagged, and true is returned even though it
    // may still finish on its own.
    if (activeRequestId_ == requestId) {
      cancelRequested_ = true;
      if (!preserveObservation) discardObservation_ = true;
      return true;
    }
    auto it = std::find_if(jobs_.begin(), jobs_.end(),
                           [&](const AnalysisJob& j) { return j.request.requestId == requestId; });
    if (it == jobs_.end()) return false;
    // A preserved waiting job keeps its place and still runs, but only for its observation; it
    // gets no cancelled answer.
    if (preserveObservation) {
      it->observationOnly = true;
      return true;
    }
    removed = std::move(*it);
    jobs_.erase(it);
  }
  postCancelled(removed);
  return true;
}

JobQueue::Status JobQueue::statusSnapshot() const {
  MutexLock lock(mutex_);
  // Idle work does not count towards busy.
  return Status{activeRequestId_, activeRequestId_.has_value() || !jobs_.empty()};
}

void JobQueue::stop() {
  {
    MutexLock lock(mutex_);
    // Only the first call clears the jobs and sets the flags; waiting jobs are dropped without an
    // answer, and the running job's observation is discarded.
    if (!stopping_) {
      stopping_ = true;
      jobs_.clear();
      discardObservation_ = true;
      cancelRequested_ = true;
    }
  }
  jobsChanged_.notifyAll();
  // Only a queue built with Worker::Thread has a joinable worker.
  if (worker_.joinable()) worker_.join();
}

void JobQueue::applyObservation(const std::function<void()>& apply) {
  MutexLock lock(mutex_);
  // Both flags are needed: a cancel that preserves the observation sets only cancelRequested_, so
  // apply still runs. The lock is held across apply, so a concurrent cancel lands wholly before or
  // after it.
  if (discardObservation_ && cancelRequested_) throw Canceled(false);
  apply();
}

bool JobQueue::cancelRequested() const {
  MutexLock lock(mutex_);
  return cancelRequested_;
}

bool JobQueue::idleWorkShouldYield(const std::function<bool(const AnalysisJob&)>& keepFor) const {
  MutexLock lock(mutex_);
  if (stopping_) return true;
  if (jobs_.empty()) return false;
  // With no keepFor, any waiting job makes idle work yield; with one, it yields as soon as a
  // single waiting job is not accepted.
  return !keepFor || !std::all_of(jobs_.begin(), jobs_.end(), keepFor);
}

CancelToken JobQueue::yieldToken(std::function<bool(const AnalysisJob&)> keepFor) const {
  // The token captures this, so it is only usable while the queue exists.
  return CancelToken([this, keepFor = std::move(keepFor)] { return idleWorkShouldYield(keepFor); });
}

bool JobQueue::settled() const {
  MutexLock lock(mutex_);
  // Without an idle function, a stale idleWorkPending_ does not keep the queue unsettled.
  return jobs_.empty() && !activeRequestId_ && !idleRunning_ && (!idle_ || !idleWorkPending_);
}

bool JobQueue::idleStep() {
  try {
    // Exceptions not derived from std::exception are not caught here and reach runIdle.
    return idle_(*this);
  } catch (const std::exception&) {
    // Idle work answers no request: a failed step only ends it until the next job.
    return false;
  }
}

void JobQueue::runIdle() {
  // Set before unlocking so that settled() reports false while the step runs.
  idleRunning_ = true;
  bool more = false;
  mutex_.unlock();
  try {
    more = idleStep();
  } catch (...) {
    // Retaking the lock before rethrowing keeps the caller's MutexLock balanced when it unlocks
    // during unwinding.
    mutex_.lock();  // the caller's scoped lock releases it
    throw;
  }
  mutex_.lock();
  idleRunning_ = false;
  idleWorkPending_ = more;
}

int JobQueue::effectivePriority(std::size_t index) const {
  // Newer requests of a session lend their urgency to the older ones that must run first.
  const AnalysisJob& job = jobs_[index];
  // Example: an older job with base 60 and a newer job of the same session with base 100 give the
  // older one 100. The newer job is blocked behind it, so without the boost it would wait behind
  // unrelated work.
  int priority = basePriority(job.request);
  for (const AnalysisJob& other : jobs_) {
    if (other.request.sessionId == job.request.sessionId && other.sequence > job.sequence) {
      priority = std::max(priority, basePriority(other.request));
    }
  }
  return priority;
}

std::size_t JobQueue::chooseNextJob() const {
  std::size_t best = jobs_.size();
  int bestPriority = 0;
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    const AnalysisJob& job = jobs_[i];
    // Observations of one session are applied in arrival order.
    const bool blocked = std::any_of(jobs_.begin(), jobs_.end(), [&](const AnalysisJob& earlier) {
      return earlier.request.sessionId == job.request.sessionId && earlier.sequence < job.sequence &&
             !sameObservation(earlier.request, job.request);
    });
    if (blocked) continue;
    const int priority = effectivePriority(i);
    // Higher priority wins, and ties go to the lower sequence. The oldest job of each session is
    // never blocked, so a non-empty queue always yields a valid index.
    if (best == jobs_.size() || priority > bestPriority ||
        (priority == bestPriority && job.sequence < jobs_[best].sequence)) {
      best = i;
      bestPriority = priority;
    }
  }
  return best;
}

AnalysisJob JobQueue::startNextJob() {
  const std::size_t index = chooseNextJob();
  AnalysisJob job = std::move(jobs_[index]);
  jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
  // The job runs observation-only if any later waiting job of its session brings a different
  // observation.
  for (const AnalysisJob& later : jobs_) {
    if (later.request.sessionId == job.request.sessionId && later.sequence > job.sequence &&
        !sameObservation(job.request, later.request)) {
      job.observationOnly = true;
    }
  }
  activeRequestId_ = job.request.requestId;
  activeRequest_ = job.request;
  // Resetting both flags keeps a cancel aimed at the previous job from reaching this one.
  cancelRequested_ = false;
  discardObservation_ = false;
  return job;
}

void JobQueue::runJob(const AnalysisJob& job) {
  // The context is built inside the try block; exceptions not derived from std::exception
  // propagate to runActiveJob.
  try {
    RunningJob context(*this);
    run_(context, job.messageId, job.request, job.observationOnly);
  } catch (const std::exception&) {
    // A run answers for itself; should one fail anyway, its request is not lost.
    output_.post(makeError(job.messageId, "native_host_error", "Native host failed unexpectedly", false,
                           job.request.requestId));
  }
}

void JobQueue::runActiveJob(const AnalysisJob& job) {
  // Released so that submit, cancel and status calls proceed while the job runs.
  mutex_.unlock();
  try {
    runJob(job);
  } catch (...) {
    mutex_.lock();  // the caller's scoped lock releases it
    throw;
  }
  mutex_.lock();
  activeRequestId_.reset();
  activeRequest_.reset();
  discardObservation_ = false;
  // After every job, idle work is assumed to have something to do if an idle function exists.
  idleWorkPending_ = static_cast<bool>(idle_);
}

void JobQueue::workerLoop() {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stopping_ && jobs_.empty() && !idleWorkPending_) jobsChanged_.wait(mutex_);
    // stop clears jobs_, so the loop exits on the next pass after a stop.
    if (stopping_ && jobs_.empty()) return;
    // Idle work is taken only when nothing waits; a job submitted meanwhile makes the idle step
    // yield.
    if (jobs_.empty()) {
      runIdle();
      continue;
    }
    const AnalysisJob job = startNextJob();
    runActiveJob(job);
  }
}

bool JobQueue::runIdleStep() {
  MutexLock lock(mutex_);
  // Refused whenever a worker thread exists, so two threads never run work.
  if (stopping_ || !jobs_.empty() || !idle_ || worker_.joinable()) return false;
  runIdle();
  return idleWorkPending_;
}

bool JobQueue::runNextJob() {
  MutexLock lock(mutex_);
  if (stopping_ || jobs_.empty() || worker_.joinable()) return false;
  const AnalysisJob job = startNextJob();
  runActiveJob(job);
  return true;
}

}  // namespace tarn::scene
