/*
 * Grades each side's last move and the page's hinted moves, and turns the grades into badge
 * primitives. gradeLastMoves reads the own and opponent transitions kept by the tracker, finds the
 * analysis records stored under the FENs before and after each move, and writes the result into
 * the session's presentation slots. gradePreMoveHints weighs every hinted move of the graded piece
 * within the restricted search, against the baseline's best line, and sets how far that grading
 * can be trusted. gradePreMoveEstimate runs the same grading over the estimate searches.
 * buildVerdictBadges then draws the slots that still apply, plus either fresh pre-move verdicts or
 * ones remembered under the displayed token.
 */
#include "scene/verdicts/verdicts.h"

#include <algorithm>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/candidates.h"
#include "grading/played_move.h"
#include "grading/scores.h"
#include "openings/guide.h"
#include "scene/request/analysis_settings.h"
#include "text/labels.h"

namespace tarn::scene {
namespace {

// A null record leaves the slot as it was rather than clearing it, so evidence that is missing
// stays absent.
void setGraded(std::optional<GradedAnalysis>& slot, const AnalysisRecord* record) {
  if (record != nullptr) slot.emplace(GradedAnalysis{record->request, record->output});
}

// Grades one side's last move and returns its new slot, or the old slot when
// the move is already graded or its grade still lacks evidence.
std::optional<VerdictSlot> gradeLastMove(const SceneRequest& request, const TrackedScene& scene,
                                         const AnalysisState& analysis, const Transition& transition,
                                         const std::optional<VerdictSlot>& slot, const CancelToken& cancel) {
  // A slot that already holds this FEN is returned unchanged, so a transition that stays the same
  // across requests is graded only once.
  const std::string fenAfter = chess::toFen(transition.after);
  if (slot && slot->fenAfter == fenAfter) return slot;
  const AnalysisRecord* before = analysisOf(analysis, chess::toFen(transition.before));
  const AnalysisRecord* after = analysisOf(analysis, fenAfter);

  // The best-move field stays empty unless the analysis before the move named a best move.
  PlayedMove move{transition.before, transition.after, transition.mover, chess::moveToUci(transition.move), ""};
  if (before != nullptr && before->output.bestMove) move.bestMove = *before->output.bestMove;
  PlayedMoveEvidence evidence;
  setGraded(evidence.before, before);
  setGraded(evidence.after, after);
  // Rule state counts as known for an exact tracked position or a training position.
  // gradeLastMoves checks that scene.tracked is set before this dereference.
  evidence.ruleState.known = scene.tracked->exact || scene.trainingPosition;
  evidence.ruleState.repetitionHistoryExact = scene.repetitionHistoryExact;
  const std::optional<MoveVerdict> verdict =
      gradePlayedMove(move, evidence, gradingPreferences(request.preferences), cancel);

  // A position with no legal moves ends the game, so no search after the move is needed to
  // complete the evidence.
  const bool finished = chess::legalMoves(transition.after).empty();
  // With no verdict, the old slot is kept until the before-record exists together with either the
  // after-record or a finished game. For example, if the before-record is present, the
  // after-record is missing and the move gave mate, a slot is still written, and the move is not
  // retried.
  if (!verdict && !(before != nullptr && (after != nullptr || finished))) return slot;
  // A slot that has only fenAfter marks the move as graded but carries no badge.
  VerdictSlot graded;
  graded.fenAfter = fenAfter;
  const std::optional<chess::Piece> piece = transition.after.board[transition.move.to];
  // Square, piece and kind are filled only for a drawn badge whose destination holds a piece of
  // the mover's colour. slotShown needs all three.
  if (verdict && isBadgeDrawn(verdict->kind) && piece && piece->color == transition.mover) {
    graded.square = transition.move.to;
    graded.piece = piece;
    graded.kind = verdict->kind;
  }
  return graded;
}

// The move of `piece` to each square the page hints, in hint order; a
// promotion is represented by the queen's.
std::vector<std::pair<chess::Move, chess::Square>> hintedMoves(const SceneRequest& request,
                                                               const chess::Position& position, chess::Square piece) {
  // find_if takes the first legal move from the piece to each hinted square that is not an
  // under-promotion. A hint that no legal move reaches is dropped, so the result can be shorter
  // than the hint list.
  const chess::MoveList moves = chess::legalMoves(position);
  std::vector<std::pair<chess::Move, chess::Square>> hinted;
  for (const PageHint& hint : request.observation.hints) {
    auto move = std::find_if(moves.begin(), moves.end(), [&](const chess::Move& m) {
      return m.from == piece && m.to == hint.square &&
             (m.promotion == chess::kNoPiece || m.promotion == chess::kQueen);
    });
    if (move != moves.end()) hinted.emplace_back(*move, hint.square);
  }
  return hinted;
}

// Returns the first line whose principal variation opens with `uci`, or null when no line does or
// when every line's variation is empty.
const AnalysisLine* lineStartingWith(const AnalysisOutput& output, const std::string& uci) {
  for (const AnalysisLine& line : output.lines) {
    if (!line.pv.empty() && line.pv.front() == uci) return &line;
  }
  return nullptr;
}

bool isInconclusive(const GradedCandidate& c) { return c.verdict.kind == VerdictKind::kAnalysisInconclusive; }

// A badge styled by the verdict's kind.
Primitive verdictBadgePrimitive(PrimitiveRole role, VerdictKind kind, chess::Square square, std::string text) {
  Primitive p;
  p.role = role;
  p.style = PrimitiveStyle::kVerdict;
  p.styleDetail = kind;
  p.square = square;
  p.text = std::move(text);
  return p;
}

Primitive moveVerdictBadge(const VerdictSlot& slot) {
  return verdictBadgePrimitive(PrimitiveRole::kMoveVerdict, *slot.kind, *slot.square,
                               std::string(verdictBadge(*slot.kind)));
}

// A slot's badge stands while the slot holds the side's last move and its
// piece still stands on the square.
bool slotShown(const std::optional<VerdictSlot>& slot, const std::optional<Transition>& transition,
               const chess::Position& position) {
  // The badge is hidden once the side has made a newer move, because fenAfter then differs from
  // the transition, and also once the square holds a different piece or none.
  if (!slot || !transition || !slot->square || !slot->piece || !slot->kind || !isBadgeDrawn(*slot->kind)) return false;
  return slot->fenAfter == chess::toFen(transition->after) && position.board[*slot->square] == slot->piece;
}

}  // namespace

void gradeLastMoves(const SceneRequest& request, TrackedScene& scene, const AnalysisState& analysis,
                    const CancelToken& cancel) {
  // With no tracked position there is nothing to grade, and gradeLastMove dereferences
  // scene.tracked.
  if (!scene.tracked) return;
  const ScenePreferences& p = request.preferences;
  SessionPresentation& slots = scene.presentation;
  // A side whose preference is off keeps its slot untouched, so turning the preference back on
  // shows the earlier grade if it still applies.
  if (p.showBlunderDetection && scene.ownTransition) {
    slots.ownVerdict = gradeLastMove(request, scene, analysis, *scene.ownTransition, slots.ownVerdict, cancel);
  }
  if (p.showOpponentMoveEvaluation && scene.opponentTransition) {
    slots.opponentVerdict =
        gradeLastMove(request, scene, analysis, *scene.opponentTransition, slots.opponentVerdict, cancel);
  }
}

std::optional<PreMoveGrading> gradePreMoveHints(const SceneRequest& request, const ScenePlan& plan,
                                                const TrackedScene& scene, const AnalysisState& analysis,
                                                const CancelToken& cancel, VerifierMemo* memo) {
  // Grading needs both a baseline search and a restricted search, and a piece chosen by the plan.
  if (!plan.preMoveHints || !analysis.baseline || !analysis.restricted) return std::nullopt;
  const std::optional<chess::Square> piece = plan.gradedPiece;
  if (!piece) return std::nullopt;
  const chess::Position& position = scene.tracked->position;
  const AnalysisOutput& base = analysis.baseline->output;
  const AnalysisOutput& restricted = analysis.restricted->output;
  const std::vector<std::string>& searched = analysis.restricted->request.searchmoves;

  PreMoveGrading grading;
  grading.fen = chess::toFen(position);
  grading.piece = *piece;
  grading.mover = position.sideToMove;
  // The best move's own line in the restricted search, when it has one, so
  // that every candidate is weighed within one search; else the baseline's.
  const AnalysisLine* best = topLine(base);
  if (best != nullptr && !best->pv.empty()) {
    if (const AnalysisLine* same = lineStartingWith(restricted, best->pv.front())) best = same;
  }
  if (best != nullptr) grading.bestLine = *best;

  CandidateContext context;
  context.top = best;
  context.before = position;
  context.mover = position.sideToMove;
  context.bookMoves = openings::lookupOpening(position).bookMoves;
  context.preferences = gradingPreferences(request.preferences);
  // Whether the position has a single good move is asked only when a best line exists.
  context.onlyGoodMove = best != nullptr && isOnlyGoodMove(base, position, position.sideToMove);
  if (best != nullptr && !best->pv.empty()) context.referenceMove = best->pv.front();
  context.cancel = cancel;
  context.memo = memo;

  const MoveVerdict inconclusive{VerdictKind::kAnalysisInconclusive, std::nullopt};
  // Stays true only while the restricted search was run on this very position and every hinted
  // move was among its searchmoves.
  bool belongsToHint = analysis.restricted->request.fen == grading.fen;
  for (const auto& [move, square] : hintedMoves(request, position, *piece)) {
    // Each candidate starts as inconclusive with zero loss, and keeps that state when the
    // restricted search has no line for it or no best line exists.
    GradedCandidate candidate{move, chess::moveToUci(move), square, inconclusive, 0, std::nullopt};
    belongsToHint = belongsToHint && std::find(searched.begin(), searched.end(), candidate.uci) != searched.end();
    const AnalysisLine* line = lineStartingWith(restricted, candidate.uci);
    if (line != nullptr && best != nullptr) {
      const std::optional<MoveVerdict> verdict =
          gradeHintCandidate(context, *line, restricted,
                             {.repetitionHistoryExact = scene.repetitionHistoryExact,
                              .restrictedMoves = searched.size(),
                              .allowMiss = true});
      // A line the grader must pass over leaves the hint without a grade.
      if (verdict) {
        candidate.verdict = *verdict;
        candidate.loss = candidateLoss(*best, *line, restricted, position.sideToMove);
        candidate.line = *line;
      }
    }
    grading.candidates.push_back(std::move(candidate));
  }

  // The hovered hint speaks for the grade when there is one; otherwise every
  // hint does.
  const GradedCandidate* hovered = grading.onSquare(request.interaction.hoveredHintSquare);
  std::vector<std::string> variation;
  bool anyInconclusive = false;
  if (hovered != nullptr) {
    // The restricted search's own line for the move, also when the grader
    // passed over it: a line through a repeated position is withheld for
    // its history, not merely inconclusive.
    if (const AnalysisLine* line = lineStartingWith(restricted, hovered->uci)) variation = line->pv;
    anyInconclusive = isInconclusive(*hovered);
  } else {
    anyInconclusive = std::any_of(grading.candidates.begin(), grading.candidates.end(), isInconclusive);
  }
  EvidenceInput input;
  input.position = position;
  input.exact = scene.tracked->exact;
  input.trainingPosition = scene.trainingPosition;
  input.repetitionHistoryExact = scene.repetitionHistoryExact;
  setGraded(input.baseline, &*analysis.baseline);
  setGraded(input.restricted, &*analysis.restricted);
  // If no hint maps to a legal move, there are no candidates, so the restricted search is not
  // credited to the hint.
  input.restrictedBelongsToHint = belongsToHint && !grading.candidates.empty();
  input.hintVariation = variation;
  input.hintInconclusive = anyInconclusive;
  grading.evidence = gradeEvidence(input);
  // Without a hovered hint and without exact repetition history, any candidate whose restricted
  // line repeats the current position lowers the evidence to kWithheldRepetitionHistory. This
  // happens only when the evidence ranks above that level, so a lower rank is never raised.
  if (hovered == nullptr && !scene.repetitionHistoryExact && grading.evidence > GradeEvidence::kWithheldRepetitionHistory) {
    const bool repeats = std::any_of(grading.candidates.begin(), grading.candidates.end(), [&](const GradedCandidate& c) {
      const AnalysisLine* line = lineStartingWith(restricted, c.uci);
      return line != nullptr && pvRepeatsPosition(position, line->pv);
    });
    if (repeats) grading.evidence = GradeEvidence::kWithheldRepetitionHistory;
  }

  // Searches that cannot be trusted grade nothing.
  if (grading.evidence < GradeEvidence::kWithheldInconclusive) {
    // The candidates and their squares are kept, so their hints still carry a grade, now
    // inconclusive with zero loss.
    for (GradedCandidate& c : grading.candidates) {
      c.verdict = inconclusive;
      c.loss = 0;
    }
  }
  return grading;
}

std::optional<PreMoveGrading> gradePreMoveEstimate(const SceneRequest& request, const ScenePlan& plan,
                                                   const TrackedScene& scene, const AnalysisState& analysis,
                                                   const CancelToken& cancel, VerifierMemo* memo) {
  if (!analysis.estimateBaseline || !analysis.estimateRestricted) return std::nullopt;
  // The estimate state holds only the two estimate searches, so hint grading reads them as its
  // baseline and restricted search.
  AnalysisState estimate;
  estimate.baseline = analysis.estimateBaseline;
  estimate.restricted = analysis.estimateRestricted;
  return gradePreMoveHints(request, plan, scene, estimate, cancel, memo);
}

std::optional<ShownPreMoveVerdicts> shownPreMoveVerdicts(const SceneRequest& request, const ScenePlan& plan,
                                                         const TrackedScene& scene, const AnalysisState& analysis) {
  if (!plan.preMoveHints) return std::nullopt;
  // A finished pre-move grading is shown as it is, with an empty token.
  if (analysis.preMove) {
    ShownPreMoveVerdicts shown{"", analysis.preMove->fen, analysis.preMove->piece, {}};
    for (const GradedCandidate& c : analysis.preMove->candidates) shown.verdicts.emplace_back(c.hintSquare, c.verdict.kind);
    return shown;
  }
  const std::optional<chess::Square>& piece = plan.gradedPiece;
  const auto& displayed = request.interaction.displayedPreMoveToken;
  // With no finished grading, earlier verdicts are shown only while new analysis is pending, a
  // piece is graded and the page reports a displayed token.
  if (!analysis.preMoveAnalysisPending || !piece || !displayed) return std::nullopt;
  const std::string fen = chess::toFen(scene.tracked->position);
  const auto& shown = scene.presentation.shownPreMoveVerdicts;
  // The list is searched from newest to oldest, so among entries matching the token, FEN and
  // piece, the latest one published is shown.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (it->token == *displayed && it->fen == fen && it->piece == *piece) return *it;
  }
  return std::nullopt;
}

VerdictBadges buildVerdictBadges(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                                 const AnalysisState& analysis) {
  VerdictBadges badges;
  if (!scene.tracked) return badges;
  const ScenePreferences& p = request.preferences;
  const chess::Position& position = scene.tracked->position;
  const SessionPresentation& slots = scene.presentation;
  // A move badge is drawn only while its preference is on and slotShown confirms that the move and
  // its piece still stand.
  if (p.showBlunderDetection && slotShown(slots.ownVerdict, scene.ownTransition, position)) {
    badges.moveVerdicts.push_back(moveVerdictBadge(*slots.ownVerdict));
  }
  if (p.showOpponentMoveEvaluation && slotShown(slots.opponentVerdict, scene.opponentTransition, position)) {
    badges.moveVerdicts.push_back(moveVerdictBadge(*slots.opponentVerdict));
  }

  if (!plan.preMoveHints) return badges;
  const auto& hoveredHint = request.interaction.hoveredHintSquare;
  if (const std::optional<ShownPreMoveVerdicts> shown = shownPreMoveVerdicts(request, plan, scene, analysis)) {
    for (const auto& [square, kind] : shown->verdicts) {
      Primitive badge = verdictBadgePrimitive(PrimitiveRole::kPreMoveVerdict, kind, square,
                                              text::verdictLabel(p.locale, verdictKindName(kind)));
      // These two kinds keep their label but drop the verdict styling and are drawn as neutral.
      if (kind == VerdictKind::kMateLossPersists || kind == VerdictKind::kAnalysisInconclusive) {
        badge.style = PrimitiveStyle::kNeutral;
        badge.styleDetail = {};
      }
      // The hovered hint's badge is emphasised so it stands out among the hints.
      badge.emphasis = hoveredHint == square ? Emphasis::kHovered : Emphasis::kNormal;
      badges.preMove.push_back(std::move(badge));
      // The squares that already have a badge decide where the loading marker may go.
      badges.preMoveSquares.insert(square);
    }
  }
  // A loading marker goes only on a hovered hint that has no badge yet, while analysis is pending
  // and a piece is graded.
  if (analysis.preMoveAnalysisPending && hoveredHint && !badges.preMoveSquares.count(*hoveredHint) &&
      plan.gradedPiece) {
    Primitive loading;
    loading.role = PrimitiveRole::kPreMoveLoading;
    loading.square = hoveredHint;
    loading.text = "loading";
    badges.preMove.push_back(std::move(loading));
  }
  return badges;
}

}  // namespace tarn::scene
