/*
 * Runs the engine phases of one scene and records each finished search in an AnalysisState.
 * runAnalysis answers every search from the cache, the Lichess cloud or a local engine, in that
 * order. runEnginePhases does its phases in a fixed order: cached recoveries, then the baseline,
 * then the validation search (optionally preceded by a shallow estimate), then engine recoveries.
 * It calls preview with sequence 0, 1, 2 and then 2 plus the count of recovery searches as stages
 * land. nextRecovery rereads the state each time, so the recovery loops advance only by appending
 * records that it then finds.
 */
#include "scene/analysis/analysis_run.h"

#include <algorithm>
#include <set>

#include "chess/fen.h"
#include "chess/moves.h"
#include "engine/engine_errors.h"
#include "engine/evidence_floor.h"
#include "scene/analysis/analysis_requests.h"
#include "scene/analysis/risk_check.h"

namespace tarn::scene {
namespace {

// Searches asking for more lines than this always go to the engine.
constexpr std::int32_t kMaxCloudLines = 5;

bool cloudMayAnswer(const AnalysisServices& services, const AnalysisRequest& search, const SceneRequest& request,
                    bool grading) {
  // The cloud answers only plain, unrestricted Stockfish position searches: no searchmoves, no
  // replayed history, 1 to 5 lines, not grading, and only when the user enabled it and the run is
  // not cancelled.
  return services.cloud && request.preferences.engine.useLichessCloudEval && search.engine == EngineId::kStockfish &&
         !grading && search.searchmoves.empty() && search.historyMoves.empty() && search.multiPv >= 1 &&
         search.multiPv <= kMaxCloudLines && !services.cancel.cancelled();
}

std::optional<AnalysisOutput> askCloud(AnalysisServices& services, const AnalysisRequest& search) {
  lichess::CloudEvalResult result = services.cloud->evaluate(search, services.cancel);
  if (result.kind != lichess::CloudEvalKind::Found || !result.output) return std::nullopt;
  const AnalysisOutput& output = *result.output;
  // Depths are widened to a signed 64-bit type so the comparison holds whatever their declared
  // types. For example, a cloud answer at depth 18 for a depth-20 request is refused, and the
  // search falls through to the engine.
  const bool deepEnough = static_cast<std::int64_t>(output.depth) >= static_cast<std::int64_t>(search.depth);
  const bool enoughLines = static_cast<std::int32_t>(output.lines.size()) >= search.multiPv;
  if (!deepEnough || !enoughLines) return std::nullopt;
  return std::move(result.output);
}

}  // namespace

// The baseline wins over recoveries, and recoveries are scanned newest first, so a later search of
// the same FEN shadows earlier ones. The pointer refers into `state` and is valid only until
// `recoveries` grows.
const AnalysisRecord* analysisOf(const AnalysisState& state, const std::string& fen) {
  if (state.baseline && state.baseline->request.fen == fen) return &*state.baseline;
  for (auto it = state.recoveries.rbegin(); it != state.recoveries.rend(); ++it) {
    if (it->request.fen == fen) return &*it;
  }
  return nullptr;
}

// The scene request is unused here; only the descriptor, search, cancel token and progress
// callback reach the engine.
AnalysisOutput analyzeWith(AnalysisServices& services, const EngineDescriptor& descriptor, const SceneRequest&,
                           const AnalysisRequest& search) {
  return services.engine.analyze(descriptor, search, services.cancel, services.progress);
}

AnalysisOutput runAnalysis(AnalysisServices& services, const AnalysisRequest& search, const SceneRequest& request,
                           SearchSources sources) {
  // The cache is read only when allowed, but every cloud or engine answer below is stored, so
  // later lookups can reuse it.
  if (sources.cacheAllowed) {
    if (auto hit = services.cache.find(search)) return *hit;
  }
  if (cloudMayAnswer(services, search, request, sources.grading)) {
    if (auto answer = askCloud(services, search)) {
      services.cache.store(search, *answer);
      return *answer;
    }
  }
  // Checked before the engine starts, since the cache and cloud paths may have taken time.
  services.cancel.throwIfCancelled();
  AnalysisOutput output = selectEngine(search.engine, services.engines, [&](const EngineDescriptor& descriptor) {
    return analyzeWith(services, descriptor, request, search);
  });
  services.cache.store(search, output);
  return output;
}

std::optional<AnalysisRequest> nextRecovery(const SceneRequest& request, const TrackedScene& scene,
                                            const AnalysisState& state) {
  // Positions are tried in a fixed order: the own move's before and after positions, then the
  // opponent's. The first one lacking a record, or whose latest record is below the evidence
  // floor, is returned.
  const ScenePreferences& p = request.preferences;
  std::vector<const Transition*> graded;
  if (p.showBlunderDetection && scene.ownTransition) graded.push_back(&*scene.ownTransition);
  if (p.showOpponentMoveEvaluation && scene.opponentTransition) graded.push_back(&*scene.opponentTransition);
  for (const Transition* transition : graded) {
    for (const chess::Position* position : {&transition->before, &transition->after}) {
      // A finished game needs no search to be judged.
      if (chess::legalMoves(*position).empty()) continue;
      AnalysisRequest search = recoverySearch(request, scene, *position);
      const AnalysisRecord* record = analysisOf(state, search.fen);
      if (!record || !meetsEvidenceFloor(record->request, record->output)) return search;
    }
  }
  return std::nullopt;
}

namespace {

// Applies cached searches of the positions around the played moves while
// they make progress.
void recoverFromCache(AnalysisServices& services, const SceneRequest& request, const TrackedScene& scene,
                      AnalysisState& state) {
  // The cap is 4 applied cache hits. If a hit is applied but still fails the floor, nextRecovery
  // returns the same search again. The `last` comparison stops that repeat instead of reapplying
  // the same entry.
  std::optional<AnalysisRequest> last;
  for (std::size_t i = 0; i < kMaxCacheRecoveries; ++i) {
    std::optional<AnalysisRequest> search = nextRecovery(request, scene, state);
    if (!search || (last && sameSearch(*last, *search))) return;
    auto hit = services.cache.find(*search);
    if (!hit) return;
    state.recoveries.push_back(AnalysisRecord{*search, std::move(*hit)});
    last = std::move(search);
  }
}

// Searches the positions the cache could not supply, at most two engine
// searches and never one position twice. Returns whether evidence is still
// missing afterwards.
bool recoverWithEngine(AnalysisServices& services, const SceneRequest& request, const TrackedScene& scene,
                       AnalysisState& state, const std::function<void(std::int64_t)>& preview) {
  // Positions are keyed by FEN. A position that comes back after being tried already received a
  // record that still fails the floor, so the loop gives up.
  std::set<std::string> tried;
  std::size_t searches = 0;
  for (std::size_t pass = 0; pass < kMaxRecoveryPasses; ++pass) {
    services.cancel.throwIfCancelled();
    std::optional<AnalysisRequest> search = nextRecovery(request, scene, state);
    if (!search) return false;
    if (!tried.insert(search->fen).second) break;
    // Cache hits count only against the six passes, not against the budget of two engine searches.
    if (auto hit = services.cache.find(*search)) {
      state.recoveries.push_back(AnalysisRecord{*search, std::move(*hit)});
      continue;
    }
    if (searches >= kMaxRecoverySearches) break;
    AnalysisOutput output = runAnalysis(services, *search, request, {.grading = true});
    ++searches;
    state.recoveries.push_back(AnalysisRecord{*search, std::move(output)});
    // The first recovery search previews as 3 and the second as 4, following the 0 to 2 of
    // runEnginePhases.
    preview(2 + static_cast<std::int64_t>(searches));
  }
  services.cancel.throwIfCancelled();
  return nextRecovery(request, scene, state).has_value();
}

// Grades the selected piece's moves at a shallow depth first, so that the
// page has a first answer at about the cost of one plain search while the
// full validation search runs.
void runEstimate(AnalysisServices& services, const SceneRequest& request, const AnalysisRequest& base,
                 const AnalysisRequest& validation, AnalysisState& state) {
  const std::optional<AnalysisRequest> baseEstimate = estimateSearch(base);
  const std::optional<AnalysisRequest> validationEstimate = estimateSearch(validation);
  if (!baseEstimate || !validationEstimate) return;
  AnalysisOutput position = runAnalysis(services, *baseEstimate, request, {.grading = true, .cacheAllowed = true});
  AnalysisOutput moves = runAnalysis(services, *validationEstimate, request, {.grading = true, .cacheAllowed = true});
  // Both shallow searches must clear their floors, or neither estimate record is stored and the
  // caller skips its preview.
  if (!meetsEvidenceFloor(*baseEstimate, position) || !meetsRestrictedEvidenceFloor(*validationEstimate, moves)) return;
  state.estimateBaseline = AnalysisRecord{*baseEstimate, std::move(position)};
  state.estimateRestricted = AnalysisRecord{*validationEstimate, std::move(moves)};
}

}  // namespace

void recoverForFinishedGame(AnalysisServices& services, const SceneRequest& request, const ScenePlan& plan,
                            const TrackedScene& scene, AnalysisState& state) {
  // Only a grading plan needs the evidence; otherwise `state.recoveries` stays untouched.
  if (!plan.grading) return;
  recoverFromCache(services, request, scene, state);
  // No preview is published for a finished game.
  if (recoverWithEngine(services, request, scene, state, [](std::int64_t) {})) {
    state.error = kRecoveryIncomplete;
    // A lacking recovery is reported as a non-retryable error instead of being thrown.
    state.errorRetryable = false;
  }
}

void runEnginePhases(AnalysisServices& services, const SceneRequest& request, const ScenePlan& plan,
                     const TrackedScene& scene, const std::vector<TacticalRisk>& risks, AnalysisState& state,
                     const std::function<void(std::int64_t sequence)>& preview) {
  const bool grading = plan.grading;
  state.analysisRunning = true;
  // Cache recoveries come first, so that the nextRecovery check below counts only positions still
  // needing the engine.
  recoverFromCache(services, request, scene, state);

  const AnalysisRequest base = baseSearch(request, plan, scene);
  std::optional<AnalysisRequest> validation = validationSearch(request, base, validationCandidates(plan, scene, risks));
  state.preMoveAnalysisPending = validation.has_value() && plan.preMoveHints;
  // Without a validation search no risk can be confirmed: the check is
  // settled at once.
  if (!validation && plan.riskValidation) {
    state.riskCheck = checkRisks(plan, scene.tracked->position, risks, nullptr);
  }
  // The reference move must be added before the validation cache lookup, because the lookup uses
  // the request with that move included.
  std::optional<AnalysisOutput> cachedBase = services.cache.find(base);
  if (validation && cachedBase) validation = withReferenceMove(*validation, *cachedBase);
  std::optional<AnalysisOutput> cachedValidation;
  if (validation) cachedValidation = services.cache.find(*validation);
  // Preview 0 announces engine work only when some part will not come from the cache.
  const bool searchAhead = !cachedBase || (validation && !cachedValidation) ||
                           nextRecovery(request, scene, state).has_value();
  if (searchAhead) preview(0);

  // A baseline that a validation search is weighed against comes from the
  // same engine as that search, never from the cloud.
  const bool freshBase = !cachedBase;
  // Marking the baseline as grading whenever a validation search exists keeps the cloud from
  // answering it.
  const bool baseGrading = grading || validation.has_value();
  state.baseline = AnalysisRecord{
      base, cachedBase ? std::move(*cachedBase) : runAnalysis(services, base, request, {.grading = baseGrading})};
  if (grading && !meetsEvidenceFloor(base, state.baseline->output)) {
    throw EngineFailure(EngineFailureKind::kBelowEvidenceFloor,
                        "Current engine baseline did not reach the move-grade evidence floor", true);
  }
  services.cancel.throwIfCancelled();
  // A fresh baseline had no best move to reference yet. Once the move is added, the changed
  // request is looked up in the cache again.
  if (validation && freshBase) {
    validation = withReferenceMove(*validation, state.baseline->output);
    cachedValidation = services.cache.find(*validation);
  }
  // A fresh baseline is previewed only when more searches follow; otherwise the final result is
  // what gets published.
  if (freshBase && (validation || nextRecovery(request, scene, state))) preview(1);
  // With the baseline known beforehand, preview 1 is free for a fast
  // estimate of the selected piece's moves.
  if (validation && !cachedValidation && !freshBase && plan.gradedPiece) {
    runEstimate(services, request, base, *validation, state);
    services.cancel.throwIfCancelled();
    if (state.estimateRestricted) preview(1);
  }

  if (validation) {
    const bool freshValidation = !cachedValidation;
    state.restricted = AnalysisRecord{*validation, cachedValidation
                                                       ? std::move(*cachedValidation)
                                                       : runAnalysis(services, *validation, request, {.grading = true})};
    // Grades from here on come from the full search, not the estimate.
    state.preMove.reset();
    state.preMoveAnalysisPending = false;
    // The floors are enforced only when pre-move hints are shown; otherwise a weak restricted
    // search is still used for the risk check.
    if (plan.preMoveHints && !(meetsEvidenceFloor(base, state.baseline->output) &&
                               meetsRestrictedEvidenceFloor(*validation, state.restricted->output))) {
      throw EngineFailure(EngineFailureKind::kBelowEvidenceFloor,
                          "Restricted engine cohort did not reach the move-grade evidence floor", true);
    }
    services.cancel.throwIfCancelled();
    if (plan.riskValidation) {
      state.riskCheck = checkRisks(plan, scene.tracked->position, risks, &state.restricted->output);
    }
    // A cached validation adds nothing new to preview.
    if (freshValidation) preview(2);
  }

  // Recovery runs last and receives `preview`, so its searches publish as 3 and 4.
  if (recoverWithEngine(services, request, scene, state, preview)) {
    state.error = kRecoveryIncomplete;
    state.errorRetryable = false;
  }
}

}  // namespace tarn::scene
