// The job queue under a fake run that the test holds and releases, so every
// ordering is decided by the queue rules alone.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "scene/coordinator/coordinator.h"
#include "scene/coordinator/job_queue.h"
#include "scene/request_fixture.h"
#include "wire/scene_request.h"
#include "wire/scene_writer.h"

namespace tarn::scene {
namespace {

using testing_support::parseJson;
using testing_support::sceneComputeMessage;
using testing_support::withMember;

// Records every payload written to it, under a mutex because the queue's output may write from
// another thread than the test reads on. Every write reports success.
class RecordingSink : public FrameSink {
 public:
  bool write(std::string_view payload) override {
    std::lock_guard lock(mutex_);
    frames_.emplace_back(payload);
    return true;
  }
  // The type of every frame written so far.
  std::vector<std::string> types() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Parses each frame as JSON and dereferences its "type" member, so every recorded frame must
    // carry one.
    for (const auto& f : frames_) out.push_back(json::find(parseJson(f), "type")->asString());
    return out;
  }
  // "code:requestId" of every error written so far.
  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& f : frames_) {
      json::Value v = parseJson(f);
      if (json::find(v, "type")->asString() == "error") {
        // The request id is stringified as JSON, so string ids keep their quotes, as in
        // `CANCELLED:"r1"`.
        out.push_back(json::find(v, "code")->asString() + ":" + json::stringify(*json::find(v, "requestId")));
      }
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> frames_;
};

// Each run announces itself and waits until the test lets it finish.
class HeldRuns {
 public:
  // Each run records its id, with "(obs)" added for observation-only runs, and wakes waiters. It
  // then blocks until `released_` exceeds `finished_`, so each releaseOne lets exactly one run
  // return. After release it records whether it was cancelled and whether committing its
  // observation throws Canceled.
  JobQueue::RunFunction function() {
    return [this](JobContext& c, const std::string&, const SceneRequest& r, bool observationOnly) {
      std::unique_lock lock(mutex_);
      started_.push_back(r.requestId + (observationOnly ? "(obs)" : ""));
      changed_.notify_all();
      // The shared condition variable serves both directions: runs wait here for releases, and the
      // test waits in waitStarted for new starts.
      changed_.wait(lock, [&] { return released_ > finished_; });
      ++finished_;
      // Read after the release, so a cancel issued while the run was held is seen.
      sawCancel_.push_back(c.cancelToken().cancelled());
      // A discarded observation may no longer be committed.
      bool discarded = false;
      try {
        // The commit does nothing itself; only whether the queue lets it through, or throws
        // Canceled, is recorded.
        c.commitObservation([] {});
      } catch (const Canceled&) {
        discarded = true;
      }
      sawDiscard_.push_back(discarded);
    };
  }
  // Fails the test after ten seconds instead of hanging. ASSERT in a void helper returns only from
  // the helper.
  void waitStarted(std::size_t n) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_.size() >= n; }));
  }
  void releaseOne() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // Lets the running job finish and waits for the next one to start.
  void finishAndWaitNext() {
    // The count is taken before releasing, so the wait is for a run that starts after this
    // release.
    std::size_t n = startedCount();
    releaseOne();
    waitStarted(n + 1);
  }
  std::size_t startedCount() {
    std::lock_guard lock(mutex_);
    return started_.size();
  }
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  bool sawCancel(std::size_t run) {
    std::lock_guard lock(mutex_);
    return sawCancel_.at(run);
  }
  bool sawDiscard(std::size_t run) {
    std::lock_guard lock(mutex_);
    return sawDiscard_.at(run);
  }
  void releaseAll() {
    std::lock_guard lock(mutex_);
    // A count no test reaches, so every held and later run returns at once.
    released_ = 1 << 20;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::vector<bool> sawCancel_, sawDiscard_;
  int released_ = 0;
  int finished_ = 0;
};

// A request of `session` whose observation is told apart by `pawn` (a square
// name for the extra white pawn).
SceneRequest job(const std::string& session, const std::string& id, const std::string& pawn = "e4",
                 std::vector<std::pair<std::vector<std::string>, std::string>> changes = {}) {
  // Builds a scene.compute message from the fixture and parses it through the wire parser, as a
  // real message would be. The board has two kings and one white pawn on `pawn`, so requests of
  // one session with different pawn squares carry different observations.
  json::Value m = sceneComputeMessage();
  m = withMember(m, {"request", "sessionId"}, json::Value(session));
  m = withMember(m, {"request", "requestId"}, json::Value(id));
  m = withMember(m, {"request", "observation", "pieces"},
                 parseJson(R"([{"square":"e1","color":"white","type":"king"},{"square":"e8","color":"black","type":"king"},
                               {"square":")" + pawn + R"(","color":"white","type":"pawn"}])"));
  // Nothing here asks for engine work: the runs need no engine installed.
  m = withMember(m, {"request", "preferences", "validateTacticalRisksWithEngine"}, json::Value(false));
  // With validation off and no opening suggestions, the comment above says the request asks for no
  // engine work.
  m = withMember(m, {"request", "preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  // Each change is a path below "request" and a JSON text. For example
  // {{"interaction","hoveredSquare"}, "\"e4\""} sets request.interaction.hoveredSquare to the
  // string "e4".
  for (auto& [path, value] : changes) {
    std::vector<std::string> full = {"request"};
    full.insert(full.end(), path.begin(), path.end());
    m = withMember(m, full, parseJson(value));
  }
  return wire::parseSceneRequest("scene.compute", m);
}

// The members are built in declaration order: the queue needs the output and the run function to
// exist first. They are destroyed in reverse, after TearDown has released and stopped.
struct JobQueueTest : testing::Test {
  RecordingSink sink;
  OutputChannel output{sink};
  HeldRuns runs;
  JobQueue queue{output, runs.function()};

  // Starts a job of session "busy" and waits until it runs, so that later
  // submissions wait in the queue.
  void occupyWorker() {
    // Fills the worker with a held run, so every later submission waits and the queue's ordering
    // rules decide what runs next.
    queue.submit("m-busy", job("busy", "busy"));
    runs.waitStarted(1);
  }
  std::vector<std::string> errors() {
    // Stopping the queue and then the output before reading, so every error frame has been written
    // to the sink.
    queue.stop();
    output.stop();
    return sink.errors();
  }
  // Returns "code: message", with " (retryable)" when the error says so, or an empty string when
  // the submission was accepted.
  std::string refusal(const SceneRequest& r) {
    try {
      queue.submit("m", r);
    } catch (const ProtocolError& e) {
      return e.code() + ": " + e.what() + (e.retryable() ? " (retryable)" : "");
    }
    return "";
  }
  void TearDown() override {
    // Releases every held run before stopping, so a run still blocked in HeldRuns can return and
    // stop is not left waiting on it.
    runs.releaseAll();
    queue.stop();
  }
};

// The id check spans sessions: r1 is waiting and busy is running, and the duplicates are refused
// for both although they come from session b.
TEST_F(JobQueueTest, DuplicateRequestIdIsRefusedWhetherWaitingOrRunning) {
  occupyWorker();
  queue.submit("m1", job("a", "r1"));
  EXPECT_EQ(refusal(job("b", "r1")), "duplicate_request: Duplicate native analysis requestId");
  EXPECT_EQ(refusal(job("b", "busy")), "duplicate_request: Duplicate native analysis requestId");
}

// r1, r2 and r3 are in the same session with the same pawn, so identical observations. Only the
// newest runs, and each superseded job still gets a CANCELLED reply.
TEST_F(JobQueueTest, NewerIdenticalObservationsSupersedeWaitingOnes) {
  occupyWorker();
  queue.submit("m1", job("a", "r1"));
  queue.submit("m2", job("a", "r2"));
  queue.submit("m3", job("a", "r3"));
  runs.finishAndWaitNext();
  runs.releaseAll();
  EXPECT_EQ(runs.started(), (std::vector<std::string>{"busy", "r3"}));
  EXPECT_EQ(errors(), (std::vector<std::string>{"CANCELLED:\"r1\"", "CANCELLED:\"r2\""}));
}

// Here the pawn differs (e4, then d4). The older job is not dropped: it runs first as observation
// only, then the newer one runs in full, and neither gets an error.
TEST_F(JobQueueTest, OlderObservationOfASessionRunsFirstAsObservationOnly) {
  occupyWorker();
  queue.submit("m1", job("a", "r1", "e4"));
  queue.submit("m2", job("a", "r2", "d4"));
  runs.finishAndWaitNext();
  runs.finishAndWaitNext();
  EXPECT_EQ(runs.started(), (std::vector<std::string>{"busy", "r1(obs)", "r2"}));
  runs.releaseAll();
  EXPECT_TRUE(errors().empty());
}

// A selected square ranks above a hovered one, which ranks above none. Session d's newer selected
// job lends its rank to d1, which therefore runs as observation only before d2 and ahead of b1 and
// a1.
TEST_F(JobQueueTest, HigherPriorityRunsFirstAndNewerJobsLendTheirPriority) {
  occupyWorker();
  queue.submit("m1", job("a", "a1"));
  queue.submit("m2", job("b", "b1", "e4", {{{"interaction", "hoveredSquare"}, "\"e4\""}}));
  queue.submit("m3", job("c", "c1", "e4", {{{"interaction", "selectedSquare"}, "\"e4\""}}));
  // Session d: an old plain job that must run before its newer selected job.
  queue.submit("m4", job("d", "d1", "e4"));
  queue.submit("m5", job("d", "d2", "d4", {{{"interaction", "selectedSquare"}, "\"d4\""}}));
  // Five releases: busy and four of the five submitted jobs; d1 runs as observation only, so five
  // jobs start after busy.
  for (int i = 0; i < 5; ++i) runs.finishAndWaitNext();
  EXPECT_EQ(runs.started(), (std::vector<std::string>{"busy", "c1", "d1(obs)", "d2", "b1", "a1"}));
}

// The expected order puts opponent-move grading above the forced-line switch, and both above a job
// with neither.
TEST_F(JobQueueTest, GradingAndForcedLineSwitchesSetThePriority) {
  occupyWorker();
  queue.submit("m1", job("a", "plain"));
  queue.submit("m2", job("b", "forced", "e4", {{{"preferences", "showForcedTacticalLine"}, "true"}}));
  queue.submit("m3", job("c", "grading", "e4", {{{"preferences", "showOpponentMoveEvaluation"}, "true"}}));
  for (int i = 0; i < 3; ++i) runs.finishAndWaitNext();
  EXPECT_EQ(runs.started(), (std::vector<std::string>{"busy", "grading", "forced", "plain"}));
}

// With `true` the cancelled job keeps its observation and still runs as observation only, with no
// reply. With `false` it is dropped and answered CANCELLED. A second cancel of the same id, or a
// cancel of an unknown id, returns false.
TEST_F(JobQueueTest, CancelOfAWaitingJob) {
  occupyWorker();
  queue.submit("m1", job("a", "keep"));
  queue.submit("m2", job("b", "drop"));
  EXPECT_TRUE(queue.cancel("keep", true));
  EXPECT_TRUE(queue.cancel("drop", false));
  EXPECT_FALSE(queue.cancel("drop", false));
  EXPECT_FALSE(queue.cancel("unknown", true));
  runs.finishAndWaitNext();
  EXPECT_EQ(runs.started(), (std::vector<std::string>{"busy", "keep(obs)"}));
  runs.releaseAll();
  EXPECT_EQ(errors(), std::vector<std::string>{"CANCELLED:\"drop\""});
}

// Cancelling the running job with `true` flags it cancelled but still lets it commit its
// observation. Cancelling "next" with `false` while it runs makes the commit throw.
TEST_F(JobQueueTest, CancelOfTheRunningJobSetsItsFlags) {
  occupyWorker();
  EXPECT_TRUE(queue.cancel("busy", true));
  queue.submit("m1", job("a", "next"));
  runs.finishAndWaitNext();
  EXPECT_TRUE(runs.sawCancel(0));
  EXPECT_FALSE(runs.sawDiscard(0));
  EXPECT_TRUE(queue.cancel("next", false));
  runs.releaseOne();
  // Stop waits for "next" to finish, so its flags are recorded before they are read.
  queue.stop();
  EXPECT_TRUE(runs.sawCancel(1));
  EXPECT_TRUE(runs.sawDiscard(1));
}

// A newer job of the running job's session cancels it only when its inputs change the scene: a
// hover alone does not, and a deeper engine search does.
TEST_F(JobQueueTest, NewInputsOfTheRunningSessionCancelTheRunningJob) {
  occupyWorker();
  queue.submit("m1", job("busy", "same-inputs", "e4", {{{"interaction", "hoveredSquare"}, "\"e1\""}}));
  EXPECT_FALSE(queue.cancelRequested()) << "a hover alone does not change the scene";
  queue.submit("m2", job("busy", "deeper", "e4", {{{"preferences", "engine", "depth"}, "9"}}));
  EXPECT_TRUE(queue.cancelRequested());
}

TEST_F(JobQueueTest, QueueFullCountsWhatSupersessionRemoves) {
  occupyWorker();
  // 127 jobs of different sessions, plus x1 below, wait behind the busy run.
  for (int i = 0; i < 127; ++i) queue.submit("m", job("s" + std::to_string(i), "r" + std::to_string(i)));
  queue.submit("m", job("x", "x1"));
  // A new session's job is refused as full and retryable.
  EXPECT_EQ(refusal(job("y", "y1")), "queue_full: Native analysis queue is full (retryable)");
  // x2 fits because it would supersede x1 of the same session, so the count drops before the limit
  // is checked.
  EXPECT_EQ(refusal(job("x", "x2")), "") << "replaces x1, so it fits";
  EXPECT_EQ(queue.statusSnapshot().busy, true);
  runs.releaseAll();
  EXPECT_EQ(errors(), std::vector<std::string>{"CANCELLED:\"x1\""});
}

TEST_F(JobQueueTest, StatusReportsTheRunningJob) {
  EXPECT_FALSE(queue.statusSnapshot().busy);
  EXPECT_FALSE(queue.statusSnapshot().activeRequestId);
  occupyWorker();
  auto status = queue.statusSnapshot();
  EXPECT_TRUE(status.busy);
  EXPECT_EQ(status.activeRequestId, "busy");
}

// Stop runs on its own thread while busy is still held. The loop waits until cancelRequested shows
// the stop has reached the running job, and only then releases it. The waiting job never runs and
// gets no reply, and later submissions are refused as the host stopping, retryable.
TEST_F(JobQueueTest, StopDropsWaitingJobsWithoutRepliesAndRefusesNewOnes) {
  occupyWorker();
  queue.submit("m1", job("a", "never"));
  std::thread stopper([&] { queue.stop(); });
  while (!queue.cancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runs.releaseAll();
  stopper.join();
  EXPECT_EQ(runs.started(), std::vector<std::string>{"busy"});
  EXPECT_TRUE(runs.sawCancel(0));
  EXPECT_EQ(refusal(job("a", "late")), "host_stopping: Native host is stopping (retryable)");
  EXPECT_TRUE(errors().empty());
}

TEST(SceneCoordinatorRun, AnswersEveryJobWithAScene) {
  RecordingSink sink;
  OutputChannel output(sink);
  {
    wire::SceneWriter writer(output);
    SceneCoordinator scenes(CpuFeatures{}, DiscoveredEngines{}, writer);
    JobQueue queue(output, scenes.runFunction());
    queue.submit("m1", job("a", "r1"));
    // A minute at most: on a loaded machine under a sanitizer a scene may
    // take seconds, and stopping the queue first would cancel it.
    for (int i = 0; i < 30000 && queue.statusSnapshot().busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  output.stop();
  EXPECT_TRUE(sink.errors().empty());
  // Exactly one frame: a scene result and no error.
  EXPECT_EQ(sink.types(), std::vector<std::string>{"scene.result"});
}

// Without a worker thread the caller runs the jobs, one per call, in the order
// the worker would choose them.
TEST(JobQueueCallerWorker, RunsJobsOnTheCallingThreadInSchedulingOrder) {
  RecordingSink sink;
  OutputChannel output(sink);
  std::vector<std::string> ran;
  const std::thread::id caller = std::this_thread::get_id();
  // With Worker::Caller, runs happen inside runNextJob on the calling thread, and the active
  // request id is set while each one runs.
  JobQueue queue(
      output,
      [&](JobContext&, const std::string&, const SceneRequest& r, bool observationOnly) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(queue.statusSnapshot().activeRequestId, r.requestId);
        ran.push_back(r.requestId + (observationOnly ? "(obs)" : ""));
      },
      JobQueue::Worker::Caller);
  // Returns false when nothing waits.
  EXPECT_FALSE(queue.runNextJob()) << "nothing waits";
  queue.submit("m1", job("a", "a1"));
  queue.submit("m2", job("b", "b1", "e4", {{{"interaction", "selectedSquare"}, "\"e4\""}}));
  queue.submit("m3", job("a", "a2", "d4"));
  // The waiting jobs count as busy before any of them has run.
  EXPECT_TRUE(queue.statusSnapshot().busy) << "jobs wait until the caller runs them";
  EXPECT_EQ(ran, std::vector<std::string>{});
  // b1, with a selected square, is chosen first, as the worker would choose it.
  EXPECT_TRUE(queue.runNextJob());
  EXPECT_EQ(ran, std::vector<std::string>{"b1"});
  // Dropping a2 answers it CANCELLED, but a1, already turned into an observation-only job by the
  // newer a2, still runs that way.
  EXPECT_TRUE(queue.cancel("a2", false));
  while (queue.runNextJob()) {
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"b1", "a1(obs)"})) << "a2 made a1 an observation to apply only";
  EXPECT_FALSE(queue.statusSnapshot().busy);
  queue.submit("m4", job("c", "c1"));
  // c1 is left waiting at stop and gets no reply; the only error is a2's cancellation.
  queue.stop();
  EXPECT_FALSE(queue.runNextJob()) << "a stopped queue runs nothing";
  output.stop();
  EXPECT_EQ(sink.errors(), std::vector<std::string>{"CANCELLED:\"a2\""});
}

TEST(JobQueueRun, AFailingRunStillAnswersItsRequest) {
  RecordingSink sink;
  OutputChannel output(sink);
  {
    // A run that throws must still produce a reply: the test expects a native_host_error for r1.
    JobQueue queue(
        output, [](JobContext&, const std::string&, const SceneRequest&, bool) { throw std::runtime_error("boom"); });
    queue.submit("m1", job("a", "r1"));
    for (int i = 0; i < 30000 && queue.statusSnapshot().busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  output.stop();
  EXPECT_EQ(sink.errors(), std::vector<std::string>{"native_host_error:\"r1\""});
}

}  // namespace
}  // namespace tarn::scene

namespace tarn::scene {
namespace {

// The real run: one final answer per job.
struct RealRun : testing::Test {
  // The real coordinator and scene writer write to the recording sink; the queue is held by
  // pointer and is built last, from the coordinator's run function.
  RecordingSink sink;
  OutputChannel output{sink};
  wire::SceneWriter writer{output};
  SceneCoordinator scenes{CpuFeatures{}, DiscoveredEngines{}, writer};
  std::unique_ptr<JobQueue> queue = std::make_unique<JobQueue>(output, scenes.runFunction());

  std::vector<std::string> finish() {
    // Stopping the queue and then the output before reading, so every frame is in the sink.
    queue->stop();
    output.stop();
    return sink.types();
  }
  void waitIdle() {
    // Polls every millisecond, up to 60000 times, until the queue is idle.
    for (int i = 0; i < 60000 && queue->statusSnapshot().busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

// Copies the request with a new revision and id; everything else, the session included, stays the
// same.
SceneRequest revision(SceneRequest r, int rev, const std::string& id) {
  r.revision = rev;
  r.requestId = id;
  return r;
}

// r1 is answered with a scene. r2 repeats revision 3 and is refused as stale. r3, at revision 4
// and marked observation only, still gets a scene result.
TEST_F(RealRun, EveryJobGetsExactlyOneFinalAnswer) {
  SceneRequest base = job("a", "r1");
  queue->submit("m1", base);
  waitIdle();
  queue->submit("m2", revision(base, 3, "r2"));  // the fixture's revision is 3: not newer
  waitIdle();
  SceneRequest watch = revision(base, 4, "r3");
  watch.interaction.observationOnly = true;
  queue->submit("m3", watch);
  waitIdle();
  EXPECT_EQ(finish(), (std::vector<std::string>{"scene.result", "error", "scene.result"}));
  EXPECT_EQ(sink.errors(), std::vector<std::string>{"stale_revision:\"r2\""});
}

}  // namespace
}  // namespace tarn::scene

namespace tarn::scene {
namespace {

// The real run, cancelled while it runs: with the observation dropped, or kept.
TEST(RealRunCancelled, AnswersCancelledAndKeepsTheObservationOnlyWhenAsked) {
  // The run function cancels its own job when the id starts with "cancel", with `preserve`
  // deciding whether the observation is kept, and then hands the job to the coordinator, which
  // meets the cancellation while it runs.
  RecordingSink sink;
  OutputChannel output(sink);
  std::atomic<bool> preserve{false};
  wire::SceneWriter writer(output);
  SceneCoordinator scenes(CpuFeatures{}, DiscoveredEngines{}, writer);
  JobQueue queue(output, [&](JobContext& c, const std::string& m, const SceneRequest& r, bool o) {
    // rfind from position 0 returns 0 only when the id starts with "cancel". `queue` is captured
    // by reference inside its own initializer; it is only used once a run starts, after
    // construction.
    if (r.requestId.rfind("cancel", 0) == 0) queue.cancel(r.requestId, preserve);
    scenes.run(c, m, r, o);
  });
  auto wait = [&] {
    for (int i = 0; i < 60000 && queue.statusSnapshot().busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  SceneRequest dropped = job("a", "cancel-1");
  queue.submit("m1", dropped);
  wait();
  // The dropped observation left no trace: the same revision is still new.
  SceneRequest again = job("a", "plain-1");
  queue.submit("m2", again);
  wait();
  // The next cancelled run keeps its observation.
  preserve = true;
  SceneRequest kept = job("b", "cancel-2");
  queue.submit("m3", kept);
  wait();
  // The kept observation was applied: its revision is now stale.
  queue.submit("m4", job("b", "plain-2"));
  wait();
  queue.stop();
  output.stop();
  EXPECT_EQ(sink.types(), (std::vector<std::string>{"error", "scene.result", "error", "error"}));
  EXPECT_EQ(sink.errors(), (std::vector<std::string>{"CANCELLED:\"cancel-1\"", "CANCELLED:\"cancel-2\"",
                                                     "stale_revision:\"plain-2\""}));
}

// A scene output whose first scene fails to be written, as an unexpected fault would.
class FailingOnce final : public SceneOutput {
 public:
  // Forwards every call to `next`. The first postScene throws instead; exchange marks the failure
  // atomically, so only one call can throw even across threads.
  explicit FailingOnce(SceneOutput& next) : next_(next) {}
  void postScene(std::string_view messageId, const SceneRequest& request, const SceneMessage& message) override {
    if (!failed_.exchange(true)) throw std::runtime_error("write failed");
    next_.postScene(messageId, request, message);
  }
  void postProgress(std::string_view messageId, const SceneRequest& request,
                    const AnalysisProgress& progress) override {
    next_.postProgress(messageId, request, progress);
  }
  void postEngineFailure(std::string_view messageId, const SceneRequest& request,
                         const EngineFailure& failure) override {
    next_.postEngineFailure(messageId, request, failure);
  }

 private:
  SceneOutput& next_;
  std::atomic<bool> failed_{false};
};

// A run that fails after its observation was accepted keeps the observation,
// as a cancelled run asked to keep it does.
TEST(RealRunFailing, KeepsTheAcceptedObservation) {
  RecordingSink sink;
  OutputChannel output(sink);
  wire::SceneWriter writer(output);
  FailingOnce failing(writer);
  SceneCoordinator scenes(CpuFeatures{}, DiscoveredEngines{}, failing);
  JobQueue queue(output, scenes.runFunction());
  auto wait = [&] {
    for (int i = 0; i < 60000 && queue.statusSnapshot().busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  queue.submit("m1", job("a", "failing"));
  wait();
  queue.submit("m2", job("a", "same-revision"));
  wait();
  queue.stop();
  output.stop();
  EXPECT_EQ(sink.errors(), (std::vector<std::string>{"native_host_error:\"failing\"",
                                                     "stale_revision:\"same-revision\""}));
}

// Idle work that counts its steps, has `steps` of them to do, and in each
// step spins until the queue tells it to yield (or `spin` is false).
struct CountedIdle {
  // Shared between the idle function and the test under `mutex`. `calls` counts steps started,
  // `steps` counts what remains, `yielded` counts spins that ended, and `keepFor` picks the
  // waiting jobs idle work is kept for.
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  int steps = 0;
  bool spin = false;
  int yielded = 0;
  std::function<bool(const AnalysisJob&)> keepFor;

  JobQueue::IdleFunction function() {
    // Each call counts itself and, when spinning, sleeps until the yield token is cancelled. It
    // then decrements `steps` and returns whether any remain: with steps = 3 the calls return
    // true, true, false, so the queue makes three calls.
    return [this](const IdleContext& idle) {
      {
        std::lock_guard lock(mutex);
        ++calls;
        changed.notify_all();
      }
      if (spin) {
        // The token comes from the queue and is cancelled when a waiting job needs the worker. A
        // job that `keepFor` accepts does not cancel it.
        const CancelToken yield = idle.yieldToken(keepFor);
        while (!yield.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(mutex);
        ++yielded;
      }
      std::lock_guard lock(mutex);
      return --steps > 0;
    };
  }
  void waitCalls(int n) {
    std::unique_lock lock(mutex);
    // Fails after twenty seconds, reporting the call count reached.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= n; })) << calls;
  }
  int callCount() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

void waitSettled(const JobQueue& queue) {
  // Polls every millisecond, up to 20000 times, until the queue reports itself settled, then
  // asserts it did.
  for (int i = 0; i < 20000 && !queue.settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(queue.settled());
}

// Idle work does not start before any job, takes steps until its function returns false, then
// stays asleep until another job has run.
TEST(JobQueueIdleWork, RunsAfterAJobUntilItHasNothingLeftAndNotBeforeTheNextJob) {
  RecordingSink sink;
  OutputChannel output{sink};
  HeldRuns runs;
  CountedIdle idle;
  idle.steps = 3;
  JobQueue queue{output, runs.function(), idle.function()};
  // A 20 ms window in which idle work, if it started on its own, would show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(idle.callCount(), 0) << "no idle work before the first job";
  runs.releaseAll();
  queue.submit("m1", job("a", "r1"));
  waitSettled(queue);
  EXPECT_EQ(idle.callCount(), 3) << "steps while it has more, then it sleeps";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(idle.callCount(), 3);
  // Set while idle work sleeps, so the next job's idle pass makes one step that returns false.
  idle.steps = 1;
  queue.submit("m2", job("a", "r2", "d4"));
  waitSettled(queue);
  EXPECT_EQ(idle.callCount(), 4) << "each job lets it look again";
  queue.stop();
  output.stop();
}

// Runs twice. Without keeping, a second session's job makes the spinning step yield. With keeping,
// session a's job waits for the idle step, and only the third job, from session c, makes it yield,
// so three runs start.
TEST(JobQueueIdleWork, YieldsToAWaitingJobUnlessItIsKeptForIt) {
  for (const bool kept : {false, true}) {
    RecordingSink sink;
    OutputChannel output{sink};
    HeldRuns runs;
    runs.releaseAll();
    CountedIdle idle;
    idle.steps = 2;
    idle.spin = true;
    // Kept for a selection of session "a": idle work goes on for it.
    idle.keepFor = [&](const AnalysisJob& j) { return kept && j.request.sessionId == "a"; };
    JobQueue queue{output, runs.function(), idle.function()};
    queue.submit("m1", job("a", "first"));
    idle.waitCalls(1);
    queue.submit("m2", job(kept ? "a" : "b", "second", "d4"));
    if (kept) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(runs.started().size(), 1u) << "the kept job waits for the idle step";
      // Another session's job still makes it yield.
      queue.submit("m3", job("c", "third"));
    }
    // Polls up to 20 seconds for the expected number of started runs.
    for (int i = 0; i < 20000 && runs.started().size() < (kept ? 3u : 2u); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(runs.started().size(), kept ? 3u : 2u);
    queue.stop();
    output.stop();
    // In both iterations at least one spinning step must have ended by yielding.
    EXPECT_GE(idle.yielded, 1);
  }
}

// With 100 steps left and a step spinning, stop must end the spin and join, and no further step
// may start.
TEST(JobQueueIdleWork, StopEndsASpinningStepAndJoins) {
  RecordingSink sink;
  OutputChannel output{sink};
  HeldRuns runs;
  runs.releaseAll();
  CountedIdle idle;
  idle.steps = 100;
  idle.spin = true;
  JobQueue queue{output, runs.function(), idle.function()};
  queue.submit("m1", job("a", "r1"));
  idle.waitCalls(1);
  queue.stop();
  output.stop();
  EXPECT_EQ(idle.callCount(), 1) << "no step after the stop";
}

}  // namespace
}  // namespace tarn::scene
