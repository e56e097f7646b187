// scene/model: the Scene value and the ScenePlan every step of a request
// reads.
//
// The scene as a value: what the overlay draws (primitives), the one panel
// card, and the facts about the position and the engine that a scene
// reports. Built by the scene code from typed parts; written as a message
// only at the wire edge (wire/scene_json.h), which owns every wire name
// below through the enums' name tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chess/position.h"
#include "engine/score.h"
#include "grading/verdict.h"
#include "openings/guide.h"
#include "scene/model/scene_plan.h"
#include "tactics/risk_kind.h"

namespace tarn::scene {

// What to draw.
enum class PrimitiveKind : std::uint8_t { kSquareMarker, kLabel, kArrow, kBadge };
inline constexpr std::array<std::string_view, 4> kPrimitiveKindNames = {"square-marker", "label", "arrow", "badge"};

// Why it is drawn: the family. Each family has one kind (kPrimitiveRoleKinds).
enum class PrimitiveRole : std::uint8_t {
  kLegalDestination,
  kCheckedKingEscape,
  kPiecePressure,
  kHintPressure,
  kPressureAttack,
  kPressureDefense,
  kMoveVerdict,
  kPreMoveVerdict,
  kPreMoveLoading,
  kTacticalRisk,
  kTrainingSuggestion,
  kPreMoveLine,
  kConfirmedRiskLine,
  kForcedLine,
  kOpeningRecovery,
  kOpeningChoice,
};
inline constexpr std::array<std::string_view, 16> kPrimitiveRoleNames = {
    "legal-destination", "checked-king-escape", "piece-pressure",      "hint-pressure",
    "pressure-attack",   "pressure-defense",    "move-verdict",        "pre-move-verdict",
    "pre-move-loading",  "tactical-risk",       "training-suggestion", "pre-move-line",
    "confirmed-risk-line", "forced-line",       "opening-recovery",    "opening-choice"};
inline constexpr std::array<PrimitiveKind, 16> kPrimitiveRoleKinds = {
    PrimitiveKind::kSquareMarker, PrimitiveKind::kSquareMarker, PrimitiveKind::kLabel, PrimitiveKind::kLabel,
    PrimitiveKind::kArrow,        PrimitiveKind::kArrow,        PrimitiveKind::kBadge, PrimitiveKind::kBadge,
    PrimitiveKind::kBadge,        PrimitiveKind::kBadge,        PrimitiveKind::kArrow, PrimitiveKind::kArrow,
    PrimitiveKind::kArrow,        PrimitiveKind::kArrow,        PrimitiveKind::kArrow, PrimitiveKind::kArrow};
static_assert(kPrimitiveRoleNames.size() == static_cast<std::size_t>(PrimitiveRole::kOpeningChoice) + 1);
static_assert(kPrimitiveRoleKinds.size() == kPrimitiveRoleNames.size());

// How it is drawn. The last four name a family of styles completed by the
// primitive's `styleDetail` (a verdict kind, a risk kind, an opening
// choice's role): their wire name is the table's prefix followed by the
// detail's own wire name.
enum class PrimitiveStyle : std::uint8_t {
  kNeutral,
  kMove,
  kCapture,
  kPromotion,
  kPromotionCapture,
  kCastling,
  kEnPassant,
  kKingEscape,
  kDirect,
  kDefense,
  kXray,
  kTacticOwn,
  kTacticOpponent,
  kContinuation,
  kOpeningRecovery,
  kVerdict,
  kRiskOwn,
  kRiskOpponent,
  kOpeningChoice,
};
inline constexpr std::array<std::string_view, 19> kPrimitiveStyleNames = {
    "neutral",      "move",           "capture",      "promotion", "promotion-capture", "castling",
    "en-passant",   "king-escape",    "direct",       "defense",   "xray",              "tactic-own",
    "tactic-opponent", "continuation", "opening-recovery", "",     "risk-own-",         "risk-opponent-",
    ""};
static_assert(kPrimitiveStyleNames.size() == static_cast<std::size_t>(PrimitiveStyle::kOpeningChoice) + 1);

// How a verdict badge stands out.
enum class Emphasis : std::uint8_t { kHovered, kNormal };
inline constexpr std::array<std::string_view, 2> kEmphasisNames = {"hovered", "normal"};

// What completes a style family: nothing, or the kind or role it names.
using StyleDetail = std::variant<std::monostate, VerdictKind, RiskKind, openings::OpeningChoiceRole>;

// One thing the overlay draws; absent fields are not drawn.
struct Primitive {
  PrimitiveRole role = PrimitiveRole::kLegalDestination;
  PrimitiveStyle style = PrimitiveStyle::kNeutral;
  StyleDetail styleDetail;  // completes kVerdict, kRiskOwn, kRiskOpponent and kOpeningChoice
  std::optional<chess::Square> square, from, to;
  std::optional<std::string> text, primary, secondary;
  std::optional<std::int64_t> sequence;  // place in a line of moves, from 1
  std::optional<Emphasis> emphasis;

  PrimitiveKind kind() const { return kPrimitiveRoleKinds[static_cast<std::size_t>(role)]; }
  friend bool operator==(const Primitive&, const Primitive&) = default;
};

enum class CardKind : std::uint8_t {
  kCheckmate,
  kStalemate,
  kTrainingSuggestion,
  kPreMove,
  kThreat,
  kForcedTactic,
  kPrincipalTactic,
  kOpeningRecovery,
  kOpening,
};
inline constexpr std::array<std::string_view, 9> kCardKindNames = {
    "checkmate", "stalemate",        "training-suggestion", "pre-move", "threat",
    "forced-tactic", "principal-tactic", "opening-recovery", "opening"};
static_assert(kCardKindNames.size() == static_cast<std::size_t>(CardKind::kOpening) + 1);

// A heading with its sentences.
struct CardSection {
  std::string heading;
  std::vector<std::string> lines;
  friend bool operator==(const CardSection&, const CardSection&) = default;
};

// One move a card talks about, with what is known about it and its
// one-line text.
struct CardMove {
  chess::Square from = 0, to = 0;
  std::string san, uci;
  std::string role;  // the line-role key
  std::string roleLabel;
  std::optional<std::int64_t> scoreCp, lossCp;
  std::optional<std::string> verdict;  // a verdict kind
  std::optional<std::string> verdictLabel, detailLabel;
  std::string text;
  friend bool operator==(const CardMove&, const CardMove&) = default;
};

// The one card of a scene's panel.
struct PanelCard {
  CardKind kind = CardKind::kOpening;
  std::string title;
  std::optional<std::string> subtitle;
  std::vector<std::string> badges, badgeLabels;  // identifiers and their labels, in the same order
  std::vector<CardMove> moves;
  std::vector<CardSection> sections;
  friend bool operator==(const PanelCard&, const PanelCard&) = default;
};

enum class MetadataQuality : std::uint8_t { kTrackedExact, kConservative, kUnverified };
inline constexpr std::array<std::string_view, 3> kMetadataQualityNames = {"tracked-exact", "conservative",
                                                                          "unverified"};

// The baseline search's best line, from the side to move of the searched
// position, as engines report it.
struct EvaluationFacts {
  ScoreBound bound = ScoreBound::kExact;
  std::int64_t depth = 0;
  std::optional<std::int64_t> mate, scoreCp;  // one of them
  chess::Color perspective = chess::kWhite;    // the side to move
};

// What the baseline search reports about itself.
struct EngineFacts {
  std::int64_t activeThreads = 0;
  std::int64_t depth = 0;
  std::string engineName;
  std::int64_t nodes = 0;
  std::optional<std::int64_t> nps;  // none below 1 ms
  std::string purpose;
  std::int64_t requestedDepth = 0;
  std::int64_t timeMs = 0;
  std::optional<EvaluationFacts> evaluation;  // none without a line
};

// An engine failure, or the text of a failed move-grade recovery.
struct RuntimeError {
  std::string code;
  bool retryable = false;
};

// The metadata and engine facts of a scene.
struct RuntimeFacts {
  bool available = false;
  // The tracked position whose FEN, castling rights and side to move are
  // reported; none for a scene blocked before the position was trusted.
  std::optional<chess::Position> reportedPosition;
  std::optional<chess::Color> detectedPlayerColor, resolvedPlayerColor, targetColor;
  std::optional<chess::Square> enPassantSquare;
  std::int64_t confirmedRiskCount = 0, criticalRiskCount = 0, warningRiskCount = 0, noticeRiskCount = 0,
               pendingRiskCount = 0;
  std::int64_t highlightedSquareCount = 0;
  std::int64_t legalMoveCount = 0;
  bool metadataExact = false;
  MetadataQuality metadataQuality = MetadataQuality::kUnverified;
  std::string metadataSource;
  std::string orientation;  // as sent
  bool pendingDomTransition = false;
  bool repetitionHistoryExact = false;
  std::optional<std::string> gradeEvidence;
  std::optional<std::string> openingName;
  std::optional<EngineFacts> engine;
  std::optional<std::int64_t> restrictedReachedDepth;
  std::optional<RuntimeError> error;  // of an analysis; a blocked scene reports its gate instead
};

// One scene: blocked at its gate (no primitives, no card), or drawn.
struct Scene {
  std::optional<Gate> gate;
  std::string positionKey;  // FEN, or the gate's prefix with the piece placement
  std::vector<Primitive> primitives;
  std::optional<PanelCard> card;
  RuntimeFacts runtime;
};

}  // namespace tarn::scene
