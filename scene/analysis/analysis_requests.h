// The searches a scene asks of an engine: the position itself (":base"), the
// moves the scene is about to judge (":validation"), and the positions around
// a played move that its grade still lacks (":move-grade-recovery").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "engine/analysis.h"
#include "scene/request/request.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "tactics/risks.h"

namespace tarn::scene {

inline constexpr std::size_t kMaxValidationCandidates = 32;

// The root and moves a search replays to reach its position.
struct SearchHistory {
  std::string rootFen;
  std::vector<std::string> moves;  // UCI
};

// The recorded line cut where replaying it reaches `position` (placement,
// side, castling rights, en passant): the latest such point up to the
// tracked ply, else the latest after it. No root and no moves when it never
// does or when no move is needed.
SearchHistory historyFor(const RecordedLine& line, const chess::Position& position);

// The moves a restricted search checks, in first-found order without
// duplicates, at most 32: the hinted moves of the graded piece
// (`plan.gradedPiece`), then, when risks are validated, the moves that would
// carry out a tactical risk (captures only for pins and skewers).
std::vector<std::string> validationCandidates(const ScenePlan& plan, const TrackedScene& scene,
                                              const std::vector<TacticalRisk>& risks);

// A search of `position` with the request's engine settings; `suffix` is
// appended to the request id and `purpose` names the phase.
AnalysisRequest positionSearch(const SceneRequest& request, const TrackedScene& scene, const chess::Position& position,
                               std::string_view suffix, std::string_view purpose);

// The ":base" search of the tracked position. Throws ProtocolError with the
// gate's code when the plan holds the position at the gate.
AnalysisRequest baseSearch(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene);

// The ":validation" search over `candidates`, one line per candidate; none
// for Maia or without candidates.
std::optional<AnalysisRequest> validationSearch(const SceneRequest& request, const AnalysisRequest& base,
                                                const std::vector<std::string>& candidates);

// `validation` with the baseline's best move added for lc0, whose restricted
// lines are weighed against the best move's line of the same search; as it
// is for other engines, when the move is already listed or the list is full.
AnalysisRequest withReferenceMove(AnalysisRequest validation, const AnalysisOutput& baseline);

// How deep a fast estimate of the hinted moves searches.
inline constexpr std::uint32_t kEstimateDepth = 6;

// `search` at kEstimateDepth, for a quick first grade of the hinted moves
// while the full search runs: a pair of them (the baseline's and the
// validation's) is weighed like the full pair and shown as a fast estimate.
// None for node- or time-limited searches, for engines other than Stockfish
// and when the search itself is hardly deeper.
std::optional<AnalysisRequest> estimateSearch(const AnalysisRequest& search);

// The ":move-grade-recovery" search of one position around a played move.
AnalysisRequest recoverySearch(const SceneRequest& request, const TrackedScene& scene, const chess::Position& position);

}  // namespace tarn::scene
