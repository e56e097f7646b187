// scene/coordinator: one request from parse to answer, the job queue that runs
// it, and the scene build.
//
// The run of one scene.compute request, from observation to answer. The
// coordinator keeps what outlives a single request: the tracked state of
// every board session, the analysis cache and the engine process.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis_cache.h"
#include "engine/engine_catalog.h"
#include "engine/kept_engine.h"
#include "grading/verifier_memo.h"
#include "lichess/cloud_eval.h"
#include "scene/analysis/analysis_state.h"
#include "scene/coordinator/job_queue.h"
#include "scene/analysis/pre_move_preparation.h"
#include "scene/request/request.h"
#include "scene/coordinator/scene_output.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "tactics/risks.h"

namespace tarn::scene {

class SceneCoordinator {
 public:
  // Scene messages go to `output`, which must outlive the coordinator.
  SceneCoordinator(CpuFeatures cpu, DiscoveredEngines engines, SceneOutput& output);
  SceneCoordinator(const SceneCoordinator&) = delete;
  SceneCoordinator& operator=(const SceneCoordinator&) = delete;

  // One job: tracking, the gate, the scene build and exactly one final
  // message (scene.result or an error), posted through `job`, or for an
  // engine failure through the scene output. Once the observation is
  // accepted, the session's changes are stored by one commit as the job
  // ends, however it ends. Called on the queue's worker thread only.
  void run(JobContext& job, const std::string& messageId, const SceneRequest& request, bool observationOnly);

  // run, as the queue's run function.
  JobQueue::RunFunction runFunction();
  // The queue's idle work: once a scene with the player to move is final,
  // the searches that selecting each of the player's pieces would start run
  // ahead, one per step, into the analysis cache. A step makes way for any
  // waiting job except the selection of the piece it is searching for,
  // whose progress it then reports. Called on the worker thread only.
  bool prepareNextSelection(const IdleContext& idle);
  // prepareNextSelection, as the queue's idle function.
  JobQueue::IdleFunction idleFunction();

  const CpuFeatures& cpu() const { return cpu_; }
  const DiscoveredEngines& engines() const { return engines_; }
  // The cloud evaluations asked before a plain search; none: always local.
  void setCloud(lichess::CloudEvaluator* cloud) { cloud_ = cloud; }
  // The kept engine's process id, 0 when none runs.
  int engineProcessId() const { return engine_.processId(); }

 private:
  // The work of run up to its final message. The request works on its own
  // copy of the session; from the moment its observation is accepted,
  // `changes` holds everything it changes in the session, for run to commit.
  // Reads as the request's steps: track, plan, analyse, then build and
  // write the scene.
  void answer(JobContext& job, const std::string& messageId, const SceneRequest& request, bool observationOnly,
              std::optional<SessionCommit>& changes);
  // Matches the observation to the session and accepts it through `job`
  // (a cancellation first leaves the session as it was); returns the
  // request's copy of the session, whose changes `changes` then collects.
  TrackedScene track(JobContext& job, const SceneRequest& request, std::optional<SessionCommit>& changes);
  // Everything the scene needs beyond tracking: the engine phases (with
  // `risks`, the position's), the finished game's recovery, the forced line
  // and the verdicts.
  void analyseScene(JobContext& job, const std::string& messageId, const SceneRequest& request, const ScenePlan& plan,
                    TrackedScene& scene, std::vector<TacticalRisk>& risks, AnalysisState& state,
                    PresentationChanges& presented);
  // The engine phases for a position that may be analysed, with previews
  // and progress published as they come; `risks` are the position's.
  // Each step reads the request's `plan`, made once after tracking.
  void analyse(JobContext& job, const std::string& messageId, const SceneRequest& request, const ScenePlan& plan,
               const TrackedScene& scene, const std::vector<TacticalRisk>& risks, AnalysisState& state,
               PresentationChanges& presented);
  // The analyses that grade the move that ended the game.
  void recoverFinished(JobContext& job, const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                       AnalysisState& state);
  // Grades the hinted moves and the last moves for the final scene.
  void gradeVerdicts(JobContext& job, const SceneRequest& request, const ScenePlan& plan, TrackedScene& scene,
                     AnalysisState& state, PresentationChanges& presented);
  // Notes the presentation token of a published scene with its pre-move verdicts.
  void rememberToken(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                     const AnalysisState& state, PresentationChanges& presented);
  void publishResult(JobContext& job, const std::string& messageId, const SceneRequest& request, const ScenePlan& plan,
                     const TrackedScene& scene, const AnalysisState& state, PresentationChanges& presented);
  // Plans the selections to prepare after a final scene whose engine
  // phases ran with `risks`.
  void planSelections(const SceneRequest& request, const ScenePlan& scenePlan, const TrackedScene& scene,
                      const std::vector<TacticalRisk>& risks, const AnalysisState& state);

  // Grades the moves of the piece `prepared` was searched for, as its
  // selection will, so the verifier answers are in the memo by then.
  void warmGrades(const IdleContext& idle, const PreparedSelection& prepared, const AnalysisOutput& output);

  // The selections still to prepare for the latest final scene.
  struct SelectionPlan {
    SceneRequest request;
    TrackedScene scene;
    AnalysisRecord baseline;
    std::deque<PreparedSelection> pending;
  };

  const CpuFeatures cpu_;
  SceneOutput& output_;
  const DiscoveredEngines engines_;
  SceneTracker tracker_;
  AnalysisCache cache_;
  KeptEngine engine_;
  lichess::CloudEvaluator* cloud_ = nullptr;
  std::optional<SelectionPlan> plan_;
  VerifierMemo verifierMemo_;
};

}  // namespace tarn::scene
