#include "scene/analysis/analysis_requests.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/engine_settings.h"
#include "protocol/errors.h"
#include "scene/request/analysis_settings.h"

namespace tarn::scene {
namespace {

bool samePlace(const chess::Position& a, const chess::Position& b) {
  return a.board == b.board && a.sideToMove == b.sideToMove && a.castling == b.castling && a.enPassant == b.enPassant;
}

bool givesCheck(const chess::Position& position, const chess::Move& move) {
  const chess::Position after = chess::applyMove(position, move);
  return chess::isInCheck(after, after.sideToMove);
}

// Whether `move` carries out `risk`: it lands on the endangered square, or
// it leaves one of the risk's squares with a capture or a check, or it
// promotes the threatening pawn.
bool carriesOut(const chess::Position& position, const chess::Move& move, const TacticalRisk& risk) {
  if (move.to == risk.square) return true;
  const bool capture = (move.flags & chess::kCaptureFlag) != 0;
  const bool fromRiskSquare = std::find(risk.squares.begin(), risk.squares.end(), move.from) != risk.squares.end();
  if (fromRiskSquare && (capture || givesCheck(position, move))) return true;
  return risk.kind == RiskKind::kPromotionThreat && move.from == risk.square && (move.flags & chess::kPromotionFlag) != 0;
}

bool capturesOnly(RiskKind kind) {
  return kind == RiskKind::kAbsolutePin || kind == RiskKind::kRelativePin || kind == RiskKind::kSkewer;
}

}  // namespace

SearchHistory historyFor(const RecordedLine& line, const chess::Position& position) {
  if (!line.hasRoot()) return {};
  const std::vector<chess::Position> positions = line.positions();
  std::optional<std::size_t> upToCurrent, beyond;
  for (std::size_t ply = 0; ply < positions.size(); ++ply) {
    if (samePlace(positions[ply], position)) (ply <= line.currentPly() ? upToCurrent : beyond) = ply;
  }
  const std::optional<std::size_t> reached = upToCurrent ? upToCurrent : beyond;
  if (!reached || *reached == 0) return {};
  std::vector<std::string> moves = line.uciMoves();
  moves.resize(*reached);
  return SearchHistory{line.rootFen(), std::move(moves)};
}

std::vector<std::string> validationCandidates(const ScenePlan& plan, const TrackedScene& scene,
                                              const std::vector<TacticalRisk>& risks) {
  if (!scene.tracked) return {};
  const chess::Position& position = scene.tracked->position;
  const chess::MoveList moves = chess::legalMoves(position);
  std::vector<std::string> candidates;
  auto add = [&](const chess::Move& move) {
    if (candidates.size() >= kMaxValidationCandidates) return;
    std::string uci = chess::moveToUci(move);
    if (std::find(candidates.begin(), candidates.end(), uci) == candidates.end()) candidates.push_back(std::move(uci));
  };
  if (plan.gradedPiece) {
    for (const chess::Move& move : moves) {
      if (move.from == *plan.gradedPiece) add(move);
    }
  }
  if (plan.riskValidation) {
    for (const TacticalRisk& risk : risks) {
      for (const chess::Move& move : moves) {
        if (capturesOnly(risk.kind) && (move.flags & chess::kCaptureFlag) == 0) continue;
        if (carriesOut(position, move, risk)) add(move);
      }
    }
  }
  return candidates;
}

AnalysisRequest positionSearch(const SceneRequest& request, const TrackedScene& scene, const chess::Position& position,
                               std::string_view suffix, std::string_view purpose) {
  const SceneEnginePreferences& e = request.preferences.engine;
  AnalysisRequest r;
  r.id = request.requestId + std::string(suffix);
  r.fen = chess::toFen(position);
  r.sideToMove = position.sideToMove;
  const SearchHistory history = historyFor(scene.recordedLine, position);
  r.historyRootFen = history.rootFen;
  r.historyMoves = history.moves;
  r.engine = analysisEngine(request);
  r.depth = static_cast<std::uint32_t>(std::max(e.depth, 0));
  r.nodes = nodeLimit(request);
  r.multiPv = effectiveMultiPv(request, chess::legalMoves(position).size());
  r.hashMb = static_cast<std::uint32_t>(std::max(e.hashMb, 0));
  r.moveTimeMs = static_cast<std::uint32_t>(std::max(e.moveTimeMs, 0));
  r.timeoutMs = e.timeoutMs;
  r.threads = e.threads;
  r.purpose = std::string(purpose);
  return r;
}

AnalysisRequest baseSearch(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene) {
  if (const auto& gate = plan.gate) {
    const std::string code(gateCodeName(*gate));
    switch (*gate) {
      case Gate::kPositionTransitionPending:
        throw ProtocolError(code, "Board transition is not yet coherent", true);
      case Gate::kPositionSideUnverified:
        throw ProtocolError(code, "Side to move is not established", true);
      case Gate::kPlayerColorUnresolved:
        throw ProtocolError(code, "Auto player color is unavailable until the page identifies it", true);
    }
  }
  return positionSearch(request, scene, scene.tracked->position, ":base", "position");
}

std::optional<AnalysisRequest> validationSearch(const SceneRequest& request, const AnalysisRequest& base,
                                                const std::vector<std::string>& candidates) {
  if (base.engine == EngineId::kMaia || candidates.empty()) return std::nullopt;
  AnalysisRequest r = base;
  r.id = base.id.substr(0, base.id.size() - std::string_view(":base").size()) + ":validation";
  r.purpose = "scene-validation";
  r.searchmoves = candidates;
  // One line per candidate: every candidate gets its own score to be judged by.
  r.multiPv = static_cast<std::int32_t>(candidates.size());
  // Grading needs 64 nodes for every restricted move, more than the base
  // search's limit when many moves are searched.
  if (r.engine == EngineId::kLc0) {
    r.nodes = effectiveLc0Nodes(request.preferences.engine.lc0NodeLimit, gradingPreferences(request.preferences),
                                candidates.size());
  }
  return r;
}

AnalysisRequest withReferenceMove(AnalysisRequest validation, const AnalysisOutput& baseline) {
  if (validation.engine != EngineId::kLc0 || !baseline.bestMove || baseline.bestMove->empty()) return validation;
  std::vector<std::string>& moves = validation.searchmoves;
  if (moves.size() >= kMaxValidationCandidates ||
      std::find(moves.begin(), moves.end(), *baseline.bestMove) != moves.end()) {
    return validation;
  }
  // A node limit that met grading's floor for the moves keeps meeting it
  // with the reference move added.
  const bool metFloor = validation.nodes > 0 && validation.nodes >= lc0GradingNodeFloor(moves.size());
  moves.push_back(*baseline.bestMove);
  validation.multiPv = static_cast<std::int32_t>(moves.size());
  if (metFloor) {
    validation.nodes =
        static_cast<std::int32_t>(std::max<std::int64_t>(validation.nodes, lc0GradingNodeFloor(moves.size())));
  }
  return validation;
}

std::optional<AnalysisRequest> estimateSearch(const AnalysisRequest& search) {
  if (search.engine != EngineId::kStockfish || search.nodes > 0 || search.moveTimeMs > 0 ||
      search.depth <= kEstimateDepth + 2) {
    return std::nullopt;
  }
  AnalysisRequest estimate = search;
  estimate.id += ":estimate";
  estimate.depth = kEstimateDepth;
  return estimate;
}

AnalysisRequest recoverySearch(const SceneRequest& request, const TrackedScene& scene, const chess::Position& position) {
  return positionSearch(request, scene, position, ":move-grade-recovery", "position");
}

}  // namespace tarn::scene
