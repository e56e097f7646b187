#include "scene/analysis/pre_move_preparation.h"

#include <algorithm>
#include <iterator>

#include "chess/moves.h"
#include "scene/analysis/analysis_requests.h"

namespace tarn::scene {

std::vector<PreparedSelection> preMoveSelections(const SceneRequest& request, const ScenePlan& plan,
                                                 const TrackedScene& scene, const std::vector<TacticalRisk>& risks,
                                                 const AnalysisOutput& baseline) {
  if (!request.preferences.enabled || !plan.preMoveHints || !plan.playerToMove) return {};
  const chess::Position& position = scene.tracked->position;
  const chess::MoveList moves = chess::legalMoves(position);
  if (moves.empty()) return {};

  std::vector<std::pair<chess::Square, std::size_t>> pieces;  // square, legal moves
  for (const chess::Move& move : moves) {
    auto it = std::find_if(pieces.begin(), pieces.end(), [&](const auto& e) { return e.first == move.from; });
    if (it == pieces.end()) {
      pieces.emplace_back(move.from, 1);
    } else {
      ++it->second;
    }
  }
  const auto& hovered = request.interaction.hoveredSquare;
  std::stable_sort(pieces.begin(), pieces.end(), [&](const auto& a, const auto& b) {
    const bool aHovered = hovered == a.first, bHovered = hovered == b.first;
    if (aHovered != bHovered) return aHovered;
    return a.second > b.second;
  });

  const AnalysisRequest base = baseSearch(request, plan, scene);
  SceneRequest selection = request;
  TrackedScene selected = scene;
  std::vector<PreparedSelection> estimates, validations;
  if (std::optional<AnalysisRequest> estimate = estimateSearch(base)) estimates.push_back({std::move(*estimate), {}});
  for (const auto& [square, count] : pieces) {
    selection.interaction.selectedSquare = square;
    selected.hintPiece = square;
    std::optional<AnalysisRequest> search =
        validationSearch(selection, base, validationCandidates(planScene(selection, selected), selected, risks));
    if (!search) continue;
    AnalysisRequest validation = withReferenceMove(std::move(*search), baseline);
    if (std::optional<AnalysisRequest> estimate = estimateSearch(validation)) estimates.push_back({std::move(*estimate), {}});
    validations.push_back({std::move(validation), square});
  }
  // The position's estimate alone grades no piece.
  if (estimates.size() == 1) estimates.clear();
  estimates.insert(estimates.end(), std::make_move_iterator(validations.begin()),
                   std::make_move_iterator(validations.end()));
  return estimates;
}

bool selects(const SceneRequest& waiting, const SceneRequest& planned, chess::Square piece) {
  return !waiting.interaction.observationOnly && waiting.interaction.selectedSquare == piece &&
         sameObservation(waiting, planned);
}

}  // namespace tarn::scene
