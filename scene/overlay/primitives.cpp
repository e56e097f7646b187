/*
 * Builds the overlay primitives that need no engine search (legal destinations, king escapes,
 * pressure labels, hint-pressure previews, hover arrows and risk badges) and collects them into a
 * BaseScene. buildBaseScene runs the threat analysis once and shares its records through
 * base.threats with the pressure and hover steps. It passes the risk tally to the badge step. Each
 * helper appends to base.primitives, so the order of the calls in buildBaseScene is the emission
 * order the scene keeps. Verdict badges come from the caller and are only interleaved here, not
 * computed.
 */
#include "scene/overlay/primitives.h"
#include "scene/verdicts/verdicts.h"

#include <algorithm>
#include <map>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "scene/analysis/risk_check.h"
#include "tactics/piece_values.h"
#include "text/labels.h"

namespace tarn::scene {
namespace {

using chess::Square;

// Priority for choosing which move stands for a shared destination: higher wins, en passant
// highest and a plain move lowest. Example: a pawn's double step to e4 (2) replaces another
// piece's quiet move to e4 (1).
int representativeRank(const chess::Move& m) {
  if (m.flags & chess::kEnPassantFlag) return 7;
  if ((m.flags & chess::kPromotionFlag) && (m.flags & chess::kCaptureFlag)) return 6;
  if (m.flags & chess::kCaptureFlag) return 5;
  if (m.flags & chess::kPromotionFlag) return 4;
  if (m.flags & (chess::kKingSideCastleFlag | chess::kQueenSideCastleFlag)) return 3;
  if (m.flags & chess::kDoubleStepFlag) return 2;
  return 1;
}

bool pieceEnabled(const ScenePreferences& p, chess::PieceType type) {
  return std::find(p.enabledPieceTypes.begin(), p.enabledPieceTypes.end(), type) != p.enabledPieceTypes.end();
}

// The same position with `color` to move (its en-passant target only when that side really moves).
chess::Position withSideToMove(const chess::Position& position, chess::Color color) {
  chess::Position copy = position;
  // Flipping the side drops the en-passant target, which belongs only to the side actually to
  // move; keeping the side leaves the position as it was.
  if (copy.sideToMove != color) copy.enPassant.reset();
  copy.sideToMove = color;
  return copy;
}

Primitive pressureLabel(PrimitiveRole role, Square square, std::size_t attackers, std::size_t defenders) {
  Primitive p;
  p.role = role;
  p.square = square;
  p.primary = std::to_string(attackers);
  p.secondary = std::to_string(defenders);
  // Example: 3 attackers and 1 defender give primary "3", secondary "1" and text "3 1".
  p.text = std::to_string(attackers) + " " + std::to_string(defenders);
  return p;
}

Primitive marker(PrimitiveRole role, PrimitiveStyle style, Square square, Square from) {
  Primitive p;
  p.role = role;
  p.style = style;
  p.square = square;
  p.from = from;
  return p;
}

const ThreatTarget* recordOn(const std::vector<ThreatTarget>& threats, Square square) {
  for (const ThreatTarget& t : threats) {
    // The first record on the square wins; null when no threatened piece stands there.
    if (t.square == square) return &t;
  }
  return nullptr;
}

// The capture order on a square: attackers and defenders alternately, each
// side cheapest first, the pieces behind a slider after it.
std::map<Square, std::int64_t> captureSequence(const ThreatTarget& t) {
  auto ordered = [](std::vector<AttackerEntry> side) {
    // Direct pieces come before x-ray ones, then cheaper before dearer; the stable sort keeps the
    // input order among equals.
    std::stable_sort(side.begin(), side.end(), [](const AttackerEntry& a, const AttackerEntry& b) {
      if (a.xray != b.xray) return !a.xray;
      return pointValue(a.type) < pointValue(b.type);
    });
    return side;
  };
  const auto attackers = ordered(t.attackers), defenders = ordered(t.defenders);
  std::map<Square, std::int64_t> sequence;
  std::int64_t next = 1;
  for (std::size_t i = 0; i < std::max(attackers.size(), defenders.size()); ++i) {
    if (i < attackers.size()) sequence[attackers[i].square] = next++;
    if (i < defenders.size()) {
      // Numbering stops once the attackers run out, so defenders beyond the attacker count get no
      // number. Example: two attackers and three defenders give attacker 1, defender 2, attacker
      // 3, defender 4, and the third defender unnumbered.
      if (i >= attackers.size()) break;  // nothing left to recapture
      sequence[defenders[i].square] = next++;
    }
  }
  return sequence;
}

}  // namespace

Primitive moveArrow(PrimitiveRole role, PrimitiveStyle style, const chess::Move& move,
                    std::optional<std::int64_t> sequence) {
  Primitive p;
  p.role = role;
  p.style = style;
  p.from = move.from;
  p.to = move.to;
  p.sequence = sequence;
  return p;
}

PrimitiveStyle moveKindStyle(const chess::Move& m) {
  if (m.flags & chess::kEnPassantFlag) return PrimitiveStyle::kEnPassant;
  if (m.flags & (chess::kKingSideCastleFlag | chess::kQueenSideCastleFlag)) return PrimitiveStyle::kCastling;
  if ((m.flags & chess::kPromotionFlag) && (m.flags & chess::kCaptureFlag)) return PrimitiveStyle::kPromotionCapture;
  if (m.flags & chess::kPromotionFlag) return PrimitiveStyle::kPromotion;
  if (m.flags & chess::kCaptureFlag) return PrimitiveStyle::kCapture;
  return PrimitiveStyle::kMove;
}

std::size_t legalMoveCount(const chess::Position& position, const chess::MoveList& moves,
                           const ScenePreferences& preferences) {
  return static_cast<std::size_t>(std::count_if(moves.begin(), moves.end(), [&](const chess::Move& m) {
    // Counts each legal move whose moving piece type is enabled; captures by disabled types are
    // not counted here, though addLegalDestinations still draws them.
    return pieceEnabled(preferences, position.board[m.from]->type);
  }));
}

namespace {

// One marker per destination of the target colour's legal moves, drawn from
// its representative move.
void addLegalDestinations(BaseScene& base, const ScenePreferences& prefs, const chess::Position& position,
                          chess::Color target) {
  const chess::Position targetToMove = withSideToMove(position, target);
  const chess::MoveList targetMoves = chess::legalMoves(targetToMove);
  // The count is taken before the switches are checked, so it is reported even when destinations
  // are not drawn.
  base.legalMoveCount = legalMoveCount(targetToMove, targetMoves, prefs);
  if (!prefs.enabled || !prefs.showLegalMoves) return;
  std::map<Square, chess::Move> representative;
  for (const chess::Move& m : targetMoves) {
    // Moves of disabled piece types are still kept when they capture.
    if (!pieceEnabled(prefs, targetToMove.board[m.from]->type) && !(m.flags & chess::kCaptureFlag)) continue;
    // try_emplace keeps the first move to each destination. A later move replaces it only with a
    // higher rank, or on a tie with a lower from square, then a lower promotion value.
    auto [it, fresh] = representative.try_emplace(m.to, m);
    if (fresh) continue;
    const chess::Move& kept = it->second;
    const int rm = representativeRank(m), rk = representativeRank(kept);
    if (rm > rk || (rm == rk && (m.from < kept.from || (m.from == kept.from && m.promotion < kept.promotion)))) {
      it->second = m;
    }
  }
  // The map iterates by square, so markers come out in square order, each styled by its
  // representative move and recorded as highlighted.
  for (const auto& [to, m] : representative) {
    base.primitives.push_back(marker(PrimitiveRole::kLegalDestination, moveKindStyle(m), to, m.from));
    base.highlighted.insert(to);
  }
}

// The opponent king's escapes when the player gave check.
void addKingEscapes(BaseScene& base, const ScenePreferences& prefs, const chess::Position& position,
                    chess::Color player) {
  // Drawn only when the player's opponent is to move and in check, that is, after the player gave
  // check.
  if (!prefs.showCheckedKingEscapes || position.sideToMove != chess::opposite(player) ||
      !chess::isInCheck(position, position.sideToMove)) {
    return;
  }
  const auto king = chess::findKing(position, position.sideToMove);
  for (const chess::Move& m : chess::legalMoves(position)) {
    // With no king found no marker is drawn; otherwise only the king's own legal moves become
    // escape markers.
    if (!king || m.from != *king) continue;
    base.primitives.push_back(marker(PrimitiveRole::kCheckedKingEscape, PrimitiveStyle::kKingEscape, m.to, m.from));
  }
}

// Attackers and defenders of every threatened piece of the enabled sides.
void addPressureLabels(BaseScene& base, const ScenePreferences& prefs, chess::Color player) {
  for (const ThreatTarget& t : base.threats) {
    const bool own = t.piece.color == player;
    // Each side's pressure has its own switch, chosen by the colour of the threatened piece.
    if ((own && prefs.showOwnPiecePressure) || (!own && prefs.showOpponentPiecePressure)) {
      base.primitives.push_back(
          pressureLabel(PrimitiveRole::kPiecePressure, t.square, t.attackerSquares.size(), t.defenderSquares.size()));
    }
  }
}

// For each hinted move of the piece the page shows, the pressure on that
// piece where it lands: the threat analysis of the position after the move,
// shown only when it finds the piece threatened there.
void addHintPressure(BaseScene& base, const SceneRequest& request, const TrackedScene& scene,
                     const chess::Position& position, chess::Color player) {
  // Previews need the player to move and a hint piece known to the tracker.
  if (!request.preferences.showHintPressurePreview || position.sideToMove != player || !scene.hintPiece) return;
  std::vector<Square> hinted;
  for (const PageHint& h : request.observation.hints) hinted.push_back(h.square);
  // Sorting fixes the labels' order by square, whatever order the page sent its hints in.
  std::sort(hinted.begin(), hinted.end());
  const chess::MoveList moves = chess::legalMoves(position);
  for (Square square : hinted) {
    auto move = std::find_if(moves.begin(), moves.end(), [&](const chess::Move& m) {
      // Of a square's promotions only the queen promotion is used, so each hinted square matches
      // at most one move.
      return m.from == *scene.hintPiece && m.to == square &&
             (m.promotion == chess::kNoPiece || m.promotion == chess::kQueen);
    });
    if (move == moves.end()) continue;
    const std::vector<ThreatTarget> after = analyzeThreats(chess::applyMove(position, *move));
    const ThreatTarget* record = recordOn(after, square);
    if (record == nullptr) continue;
    base.primitives.push_back(
        pressureLabel(PrimitiveRole::kHintPressure, square, record->attackerSquares.size(), record->defenderSquares.size()));
  }
}

// Who attacks and defends the hovered piece, in capture order; nothing for
// a hovered hint that shows its pre-move verdict.
void addHoverArrows(BaseScene& base, const SceneRequest& request, const std::set<Square>& verdictSquares) {
  const ScenePreferences& prefs = request.preferences;
  const auto& hovered = request.interaction.hoveredSquare;
  if (!hovered || (!prefs.showAttackSourceHighlights && !prefs.showRecaptureFlow)) return;
  // A hovered hint square that carries a pre-move verdict shows that verdict instead of arrows.
  if (request.interaction.hoveredHintSquare == hovered && verdictSquares.count(*hovered)) return;
  const ThreatTarget* t = recordOn(base.threats, *hovered);
  if (t == nullptr) return;
  const auto sequence = captureSequence(*t);
  auto arrows = [&](const std::vector<AttackerEntry>& side, PrimitiveRole role, PrimitiveStyle plain) {
    for (const AttackerEntry& e : side) {
      auto place = sequence.find(e.square);
      // With only the recapture flow on, pieces outside the capture order are not drawn; with
      // source highlights on, every attacker and defender is drawn, numbered when it has a place.
      if (!prefs.showAttackSourceHighlights && place == sequence.end()) continue;
      Primitive p;
      p.role = role;
      p.style = e.xray ? PrimitiveStyle::kXray : plain;
      p.from = e.square;
      p.to = *hovered;
      if (place != sequence.end()) p.sequence = place->second;
      base.primitives.push_back(std::move(p));
    }
  };
  arrows(t->attackers, PrimitiveRole::kPressureAttack, PrimitiveStyle::kDirect);
  arrows(t->defenders, PrimitiveRole::kPressureDefense, PrimitiveStyle::kDefense);
}

// A badge on each square with a static tactical risk.
void addRiskBadges(BaseScene& base, const ScenePreferences& prefs, const chess::Position& position,
                   chess::Color player, const std::set<Square>& verdictSquares) {
  if (!prefs.showTacticalRiskIndicators) return;
  for (const TacticalRisk& r : base.risks) {
    if (verdictSquares.count(r.square)) continue;
    const auto& piece = position.board[r.square];
    // An empty risk square counts as the opponent's and is styled kRiskOpponent.
    const bool own = piece && piece->color == player;
    Primitive p;
    p.role = PrimitiveRole::kTacticalRisk;
    p.style = own ? PrimitiveStyle::kRiskOwn : PrimitiveStyle::kRiskOpponent;
    p.styleDetail = r.kind;
    p.square = r.square;
    p.text = text::riskLabel(prefs.locale, riskKindName(r.kind));
    base.primitives.push_back(std::move(p));
  }
}

}  // namespace

BaseScene buildBaseScene(const SceneRequest& request, const ScenePlan& plan, const TrackedScene& scene,
                         const AnalysisState& analysis, const VerdictBadges* verdicts) {
  // Without verdicts the empty static kNone is read, so the steps below use one reference either
  // way.
  static const VerdictBadges kNone;
  const VerdictBadges& badges = verdicts ? *verdicts : kNone;
  BaseScene base;
  const ScenePreferences& prefs = request.preferences;
  // Precondition: scene.tracked and plan.player are both present, as they are when the plan has no
  // gate; neither is checked here.
  const chess::Position& position = scene.tracked->position;
  const chess::Color player = *plan.player;
  // Legal destinations are drawn for the target scope's side, which may be the opponent; king
  // escapes, pressure and risk ownership stay tied to the player.
  const chess::Color target = prefs.targetScope == TargetScope::kOpponent ? chess::opposite(player) : player;
  base.threats = analyzeThreats(position);
  // Threats are analysed once and feed both risk detection and the later pressure steps. The tally
  // applies the plan and the engine's risk check to split the risks into shown, confirmed and
  // pending.
  RiskTally tally = tallyRisks(plan, position, detectTacticalRisks(position, base.threats, RiskSelection::kScene),
                               analysis.riskCheck);
  base.risks = std::move(tally.shown);
  base.confirmedRiskCount = tally.confirmed;
  base.pendingRiskCount = tally.pending;

  addLegalDestinations(base, prefs, position, target);
  addKingEscapes(base, prefs, position, player);
  // Once the game is over nothing can be attacked or won any more: only the
  // last moves' verdicts and the final position's markers stay.
  const bool over = chess::legalMoves(position).empty();
  // With no legal moves (checkmate or stalemate), the risk counts go to zero and the pressure,
  // hover and risk-badge steps are skipped. Legal destinations, king escapes and verdict badges
  // remain.
  if (over) {
    base.risks.clear();
    base.confirmedRiskCount = 0;
    base.pendingRiskCount = 0;
  } else {
    addPressureLabels(base, prefs, player);
    addHintPressure(base, request, scene, position, player);
    addHoverArrows(base, request, badges.preMoveSquares);
  }
  // Verdict badges are appended after the pressure arrows and before the risk badges, which is the
  // order the overlay receives.
  for (const Primitive& badge : badges.moveVerdicts) base.primitives.push_back(badge);
  for (const Primitive& badge : badges.preMove) base.primitives.push_back(badge);
  if (!over) addRiskBadges(base, prefs, position, player, badges.preMoveSquares);
  return base;
}

}  // namespace tarn::scene
