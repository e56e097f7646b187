#include "scene/coordinator/coordinator.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "chess/moves.h"
#include "engine/engine_errors.h"
#include "openings/guide.h"
#include "platform/cancel_token.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "scene/analysis/analysis_run.h"
#include "scene/analysis/forced_line.h"
#include "scene/coordinator/scene_build.h"
#include "scene/verdicts/verdicts.h"
#include "tactics/risks.h"
#include "tactics/threats.h"

namespace tarn::scene {

SceneCoordinator::SceneCoordinator(CpuFeatures cpu, DiscoveredEngines engines, SceneOutput& output)
    : cpu_(cpu), output_(output), engines_(std::move(engines)), engine_(cpu.logicalProcessors) {}

JobQueue::RunFunction SceneCoordinator::runFunction() {
  return [this](JobContext& job, const std::string& messageId, const SceneRequest& request, bool observationOnly) {
    run(job, messageId, request, observationOnly);
  };
}

JobQueue::IdleFunction SceneCoordinator::idleFunction() {
  return [this](const IdleContext& idle) { return prepareNextSelection(idle); };
}

void SceneCoordinator::planSelections(const SceneRequest& request, const ScenePlan& scenePlan,
                                      const TrackedScene& scene, const std::vector<TacticalRisk>& risks,
                                      const AnalysisState& state) {
  if (!state.baseline || state.error || !scene.tracked) return;
  SelectionPlan plan{request, scene, *state.baseline, {}};
  for (PreparedSelection& s : preMoveSelections(request, scenePlan, scene, risks, state.baseline->output)) {
    if (!cache_.find(s.search)) plan.pending.push_back(std::move(s));
  }
  if (!plan.pending.empty()) plan_ = std::move(plan);
}

void SceneCoordinator::warmGrades(const IdleContext& idle, const PreparedSelection& prepared,
                                  const AnalysisOutput& output) {
  SceneRequest selection = plan_->request;
  selection.interaction.selectedSquare = prepared.piece;
  selection.interaction.hoveredHintSquare.reset();
  selection.observation.hints.clear();
  TrackedScene scene = plan_->scene;
  scene.hintPiece = prepared.piece;
  for (const chess::Move& move : chess::legalMoves(scene.tracked->position)) {
    if (move.from != *prepared.piece) continue;
    const bool taken = std::any_of(selection.observation.hints.begin(), selection.observation.hints.end(),
                                   [&](const PageHint& h) { return h.square == move.to; });
    if (!taken) selection.observation.hints.push_back(PageHint{move.to, "move"});
  }
  AnalysisState state;
  state.baseline = plan_->baseline;
  state.restricted = AnalysisRecord{prepared.search, output};
  try {
    gradePreMoveHints(selection, planScene(selection, scene), scene, state, idle.yieldToken(), &verifierMemo_);
  } catch (const Canceled&) {
    // The selection grades what is left itself.
  }
}

bool SceneCoordinator::prepareNextSelection(const IdleContext& idle) {
  while (plan_ && !plan_->pending.empty()) {
    const PreparedSelection next = plan_->pending.front();
    if (cache_.find(next.search)) {
      plan_->pending.pop_front();
      continue;
    }
    // The waiting selection of this very piece, if one came meanwhile: the
    // search goes on for it and its page sees the progress.
    std::optional<std::pair<std::string, SceneRequest>> adopted;
    const SceneRequest& planned = plan_->request;
    auto keepFor = [&](const AnalysisJob& job) {
      if (!next.piece || !selects(job.request, planned, *next.piece)) return false;
      if (!adopted) adopted.emplace(job.messageId, job.request);
      return true;
    };
    AnalysisServices services{
        cache_, engine_, engines_, nullptr, idle.yieldToken(keepFor), [&](const AnalysisProgress& progress) {
          if (adopted) output_.postProgress(adopted->first, adopted->second, progress);
        }};
    AnalysisOutput output;
    try {
      output = runAnalysis(services, next.search, planned, {.grading = true});
    } catch (const Canceled&) {
      return true;  // made way for a job; the plan stays for later
    } catch (const std::exception&) {
      plan_.reset();  // an engine that fails here would fail the selection too: leave it to the selection
      return false;
    }
    if (next.piece) warmGrades(idle, next, output);
    plan_->pending.pop_front();
    return true;
  }
  plan_.reset();
  return false;
}

void SceneCoordinator::publishResult(JobContext& job, const std::string& messageId, const SceneRequest& request,
                                     const ScenePlan& plan, const TrackedScene& scene, const AnalysisState& state,
                                     PresentationChanges& presented) {
  SceneMessage result{presentationToken(request, state), std::nullopt,
                      buildScene(request, plan, scene, state, job.cancelToken())};
  output_.postScene(messageId, request, result);
  if (result.scene.card && result.scene.card->kind == CardKind::kOpeningRecovery) {
    presented.recoverySuggestedAt = openings::openingPositionKey(scene.tracked->position);
  }
  rememberToken(request, plan, scene, state, presented);
}

void SceneCoordinator::rememberToken(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                                     const AnalysisState& state, PresentationChanges& presented) {
  if (auto token = presentationToken(request, state)) {
    presented.published.push_back({*token, shownPreMoveVerdicts(request, plan, scene, state)});
  }
}

// The verdicts of the final scene: the hinted moves once, and each side's
// last move, whose slots the session keeps once both are graded.
void SceneCoordinator::gradeVerdicts(JobContext& job, const SceneRequest& request, const ScenePlan& plan,
                                     TrackedScene& scene, AnalysisState& state, PresentationChanges& presented) {
  if (state.restricted && !state.preMove) {
    state.preMove = gradePreMoveHints(request, plan, scene, state, job.cancelToken(), &verifierMemo_);
  }
  gradeLastMoves(request, scene, state, job.cancelToken());
  presented.lastMoves = GradedLastMoves{scene.presentation.ownVerdict, scene.presentation.opponentVerdict};
}

void SceneCoordinator::analyse(JobContext& job, const std::string& messageId, const SceneRequest& request,
                               const ScenePlan& plan, const TrackedScene& scene,
                               const std::vector<TacticalRisk>& risks, AnalysisState& state,
                               PresentationChanges& presented) {
  AnalysisServices services{
      cache_, engine_, engines_, cloud_, job.cancelToken(), [&](const AnalysisProgress& progress) {
        output_.postProgress(messageId, request, progress);
      }};
  runEnginePhases(services, request, plan, scene, risks, state, [&](std::int64_t sequence) {
    if (state.restricted && !state.preMove) {
      state.preMove = gradePreMoveHints(request, plan, scene, state, job.cancelToken(), &verifierMemo_);
    }
    if (!state.restricted && !state.preMove) {
      state.preMove = gradePreMoveEstimate(request, plan, scene, state, job.cancelToken(), &verifierMemo_);
    }
    searchForcedLine(request, plan, scene, state, job.cancelToken());
    output_.postScene(messageId, request,
                      SceneMessage{presentationToken(request, state), sequence, buildScene(request, plan, scene, state)});
    rememberToken(request, plan, scene, state, presented);
  });
}

void SceneCoordinator::recoverFinished(JobContext& job, const SceneRequest& request, const ScenePlan& plan,
                                       const TrackedScene& scene, AnalysisState& state) {
  AnalysisServices services{cache_, engine_, engines_, cloud_, job.cancelToken(), [](const AnalysisProgress&) {}};
  recoverForFinishedGame(services, request, plan, scene, state);
}

void SceneCoordinator::run(JobContext& job, const std::string& messageId, const SceneRequest& request,
                           bool observationOnly) {
  // Whatever this request changes, the selections planned for the session's
  // previous scene are planned afresh from this one's.
  if (plan_ && plan_->request.sessionId == request.sessionId) plan_.reset();
  // An accepted observation stands whatever follows: the answer, a
  // cancellation or a failure store the tracking with the scenes published
  // by then. Only this worker touches the tracker, so nothing reads the
  // store before the commit.
  std::optional<SessionCommit> changes;
  std::exception_ptr failure;
  try {
    answer(job, messageId, request, observationOnly, changes);
  } catch (...) {
    failure = std::current_exception();  // answered by the queue, after the commit
  }
  if (changes) tracker_.commit(std::move(*changes));
  if (failure) std::rethrow_exception(failure);
}

TrackedScene SceneCoordinator::track(JobContext& job, const SceneRequest& request,
                                     std::optional<SessionCommit>& changes) {
  // The matching work runs without the queue's lock, so admissions go on
  // meanwhile; accepting its result takes the lock, so a cancellation
  // still lands before it (nothing is stored) or after it.
  std::optional<PreparedUpdate> prepared;
  std::exception_ptr refusal;
  try {
    prepared = tracker_.prepare(request);
  } catch (const ProtocolError&) {
    refusal = std::current_exception();  // a cancellation that came first still wins
  }
  job.commitObservation([&] {
    if (refusal) std::rethrow_exception(refusal);
    changes.emplace(SessionCommit{std::move(*prepared), {}});
  });
  return changes->update.session;
}

void SceneCoordinator::analyseScene(JobContext& job, const std::string& messageId, const SceneRequest& request,
                                    const ScenePlan& plan, TrackedScene& scene, std::vector<TacticalRisk>& risks,
                                    AnalysisState& state, PresentationChanges& presented) {
  job.cancelToken().throwIfCancelled();
  // A gated scene comes back blocked, and a finished game is judged from
  // the position alone.
  const bool trusted = !plan.gate;
  const bool finished = trusted && chess::legalMoves(scene.tracked->position).empty();
  if (trusted && !finished && plan.engineWork) {
    const chess::Position& position = scene.tracked->position;
    risks = detectTacticalRisks(position, analyzeThreats(position), RiskSelection::kScene);
    analyse(job, messageId, request, plan, scene, risks, state, presented);
  }
  if (trusted && finished && request.preferences.enabled) recoverFinished(job, request, plan, scene, state);
  state.analysisRunning = false;
  searchForcedLine(request, plan, scene, state, job.cancelToken());
  if (trusted) gradeVerdicts(job, request, plan, scene, state, presented);
}

void SceneCoordinator::answer(JobContext& job, const std::string& messageId, const SceneRequest& request,
                              bool observationOnly, std::optional<SessionCommit>& changes) {
  try {
    TrackedScene scene = track(job, request, changes);
    const ScenePlan plan = planScene(request, scene);
    AnalysisState state;
    // The position's risks, found once for the engine phases and the
    // selections prepared after them.
    std::vector<TacticalRisk> risks;
    if (!observationOnly) analyseScene(job, messageId, request, plan, scene, risks, state, changes->presented);
    publishResult(job, messageId, request, plan, scene, state, changes->presented);
    if (!observationOnly) planSelections(request, plan, scene, risks, state);
  } catch (const Canceled&) {
    job.post(makeCancelled(messageId, request.requestId));
  } catch (const EngineFailure& e) {
    output_.postEngineFailure(messageId, request, e);
  } catch (const AnsweredError& e) {
    // Refusals of the request.
    job.post(makeError(messageId, e, request.requestId));
  }
}

}  // namespace tarn::scene
