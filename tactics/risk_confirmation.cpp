#include "tactics/risk_confirmation.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/engine_traits.h"
#include "tactics/motifs.h"
#include "tactics/replay_line.h"

namespace tarn {
namespace {

using chess::Square;

constexpr std::int64_t kLeadLineNodes = 64;
constexpr std::int32_t kBestScoreWindowCp = 110;
constexpr std::int32_t kAcceptScoreCp = 80;
constexpr std::int32_t kAcceptMaterialCp = 90;

// Lines graded by expected score (Lc0's) count only with enough playouts.
bool isLc0(const AnalysisOutput& analysis) {
  return providerTraits(analysis.engine.id).grading == GradingScale::kExpectedScore;
}

bool hasNodes(const std::optional<AnalysisLine>& line, std::int64_t least) {
  return line && line->nodes && *line->nodes >= least;
}

// Lc0's lines are only as good as the playouts behind them.
bool referenceLinesTrusted(const RiskConfirmationContext& context, std::int64_t minNodes) {
  if (!isLc0(context.analysis)) return true;
  const auto& refs = context.referenceLines;
  auto ref = [&](std::size_t i) { return i < refs.size() ? std::optional<AnalysisLine>(refs[i]) : std::nullopt; };
  return hasNodes(ref(0), kLeadLineNodes) && hasNodes(ref(1), minNodes) && hasNodes(ref(2), minNodes);
}

bool givesCheck(const chess::Position& position, const chess::Move& move) {
  const chess::Position after = chess::applyMove(position, move);
  const auto king = chess::findKing(after, after.sideToMove);
  return king && chess::isSquareAttacked(after, *king, position.sideToMove);
}

bool promotes(const chess::Move& move) {
  return (move.flags & chess::kPromotionFlag) != 0 || move.promotion != chess::kNoPiece;
}

// The engine's first move lands on the risk, or starts from one of its
// squares with a capture or a check, or promotes the threatening pawn.
bool firstMoveConcernsRisk(const chess::Position& position, const chess::Move& move, const TacticalRisk& risk) {
  if (move.to == risk.square) return true;
  if (risk.kind == RiskKind::kPromotionThreat && move.from == risk.square && promotes(move)) return true;
  if (std::find(risk.squares.begin(), risk.squares.end(), move.from) == risk.squares.end()) return false;
  return (move.flags & chess::kCaptureFlag) != 0 || givesCheck(position, move);
}

// The replayed first step takes the piece at risk, or lands on its square
// with a capture, check or promotion, or promotes the threatening pawn.
bool firstStepConcernsRisk(const ReplayedPly& step, const TacticalRisk& risk) {
  if (step.capture && step.captureSquare == risk.square) return true;
  if (step.move.to == risk.square && (step.capture || step.check || promotes(step.move))) return true;
  return risk.kind == RiskKind::kPromotionThreat && step.move.from == risk.square && promotes(step.move);
}

// The motifs a risk kind must show on the line (either one); kinds not
// listed need none.
struct KindEvidence {
  RiskKind kind;
  std::string_view motif;
  std::string_view alternative;
};

constexpr KindEvidence kKindEvidence[] = {
    {RiskKind::kAbsolutePin, "pin", ""},
    {RiskKind::kRelativePin, "relative-pin", ""},
    {RiskKind::kSkewer, "skewer", ""},
    {RiskKind::kOverloadedDefender, "overload", ""},
    {RiskKind::kDefenderRemoval, "removal-of-defender", "deflection"},
};

const KindEvidence* evidenceFor(RiskKind kind) {
  for (const KindEvidence& e : kKindEvidence) {
    if (e.kind == kind) return &e;
  }
  return nullptr;
}

bool showsEvidence(const KindEvidence& evidence, const MotifList& motifs) {
  return motifs.confirms(evidence.motif) || (!evidence.alternative.empty() && motifs.confirms(evidence.alternative));
}

// The first move of the engine's best line: its best move, else the first
// move of its first line.
std::optional<std::string> bestFirstMove(const AnalysisOutput& analysis) {
  if (analysis.bestMove) return analysis.bestMove;
  const auto top =
      std::find_if(analysis.lines.begin(), analysis.lines.end(), [](const AnalysisLine& l) { return l.multipv == 1; });
  const AnalysisLine* line = top != analysis.lines.end() ? &*top
                             : analysis.lines.empty()    ? nullptr
                                                         : &analysis.lines[0];
  if (!line || line->pv.empty()) return std::nullopt;
  return line->pv.front();
}

}  // namespace

std::int32_t lineScoreCp(const AnalysisLine& line) {
  if (!line.score.isMate()) return line.score.value;
  const std::int64_t n = line.score.value;
  if (n >= 1) return static_cast<std::int32_t>((1000 - std::min<std::int64_t>(n, 99)) * 100);
  return static_cast<std::int32_t>((std::min<std::int64_t>(-n, 99) - 1000) * 100);
}

std::int64_t minimumLineNodes(const AnalysisOutput& analysis) {
  const std::int64_t limit = analysis.nodeLimit;
  if (limit <= 0) return kLeadLineNodes;
  const std::size_t restricted = !analysis.searchmoves.empty() ? analysis.searchmoves.size() : analysis.lines.size();
  const auto divisor = static_cast<std::int64_t>(std::max<std::size_t>(restricted, 1)) * 16;
  return std::clamp<std::int64_t>(limit / divisor, 64, 512);
}

std::optional<AnalysisLine> confirmRiskWithEngine(const RiskConfirmationContext& context, const TacticalRisk& risk) {
  if (risk.square >= chess::kSquareCount) throw chess::Error("invalid square");
  if (!context.validationEnabled || !context.analysisReady) return std::nullopt;
  if (risk.kind == RiskKind::kDoubleAttack) return std::nullopt;  // one engine line cannot show both threats were real
  const AnalysisOutput& analysis = context.analysis;
  const std::int64_t minNodes = minimumLineNodes(analysis);
  if (!referenceLinesTrusted(context, minNodes)) return std::nullopt;
  const std::optional<std::string> bestText = bestFirstMove(analysis);
  const std::optional<chess::Move> best = bestText ? chess::parseUciMove(context.position, *bestText) : std::nullopt;
  const KindEvidence* evidence = evidenceFor(risk.kind);
  const chess::Color sideToMove = context.position.sideToMove;

  const AnalysisLine* chosen = nullptr;
  std::int32_t chosenScore = 0;
  for (const AnalysisLine& line : analysis.lines) {
    if (line.pv.empty() || !line.score.isExact()) continue;
    if (isLc0(analysis) && !(line.nodes && *line.nodes >= minNodes)) continue;
    const std::optional<chess::Move> first = chess::parseUciMove(context.position, line.pv.front());
    if (!first || !firstMoveConcernsRisk(context.position, *first, risk)) continue;
    const std::int32_t score = lineScoreCp(line);
    const bool bestLine = best && best->sameAs(*first);
    if (!bestLine && static_cast<std::int64_t>(context.bestScoreCp) - score > kBestScoreWindowCp) continue;
    const std::vector<ReplayedPly> plies = replayLine(context.position, line.pv, sideToMove);
    if (plies.empty() || !lineReplays(plies, line.pv.size())) continue;
    if (!firstStepConcernsRisk(plies.front(), risk)) continue;
    if (evidence && !showsEvidence(*evidence, explainLine(context.position, plies))) continue;
    const bool mates = line.score.isMate() && line.score.value >= 1;
    // Material picked up on the way to being mated proves nothing.
    if (line.score.isMate() && !mates) continue;
    if (!mates && score < kAcceptScoreCp && plies.back().materialGain < kAcceptMaterialCp) continue;
    if (!chosen || score > chosenScore) {
      chosen = &line;
      chosenScore = score;
    }
  }
  if (!chosen) return std::nullopt;
  return *chosen;
}

}  // namespace tarn
