// scene/cards: the panel card and the arrows drawn with it.
//
// The panel card of a scene: the first card that applies (game end, training
// suggestion, pre-move, threat, forced line, opening recovery, opening), with
// the line and opening arrows that are drawn only together with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/move.h"
#include "chess/position.h"
#include "engine/analysis.h"
#include "scene/analysis/analysis_state.h"
#include "scene/overlay/primitives.h"
#include "scene/request/request.h"
#include "scene/model/scene.h"
#include "scene/model/scene_plan.h"
#include "scene/tracking/tracker.h"
#include "text/locale.h"

namespace tarn::scene {

// A graded candidate of the selected piece, as the pre-move card reads it.
struct GradedPreMove {
  chess::Square hintSquare = 0;  // where the candidate's verdict badge stands
  chess::Move move;              // in the tracked position
  std::string verdict;           // the verdict kind
  std::optional<std::int64_t> lossCp;
  // The candidate's analysis lines from the tracked position, each starting
  // with the candidate.
  std::vector<AnalysisLine> lines;
};

// What the run produced that the cards read, besides the tracked scene and
// the request.
struct CardInputs {
  ScenePlan plan;  // of the request over the tracked scene
  chess::Color player = chess::kWhite;
  const BaseScene* base = nullptr;          // the threat records and risks
  const AnalysisState* analysis = nullptr;  // the engine searches
  std::vector<GradedPreMove> preMoves;
  // The engine line that confirmed the risk on a square, from the tracked
  // position.
  std::map<chess::Square, AnalysisLine> confirmedRisks;
};

// One card and the arrows that belong to it.
struct ComposedCard {
  PanelCard card;
  std::vector<Primitive> primitives;
};

// The first card that applies, or none.
std::optional<ComposedCard> composePanelCard(const TrackedScene& scene, const SceneRequest& request,
                                             const CardInputs& inputs, std::string_view locale);

// The card of `kind` with the arrows drawn with it.
ComposedCard makeCard(CardKind kind, PanelCard card, std::vector<Primitive> primitives = {});

// A card section: one heading and its sentences.
CardSection sectionObject(std::string heading, std::vector<std::string> lines);

// What is known about one move of a card's line beyond its role.
struct MoveLineFacts {
  std::optional<std::int64_t> scoreCp;
  std::optional<std::int64_t> lossCp;
  std::optional<std::string> verdict;       // a verdict kind
  std::optional<std::string> verdictLabel;  // used as is; else the kind's label
  std::optional<std::string> detailLabel;
  std::optional<std::string> roleLabel;     // used as is; else the role's label
};

// One move line of a card: squares, SAN in `before`, UCI, role and label,
// the known facts, and its one-line `text`.
CardMove moveLineObject(const chess::Position& before, const chess::Move& move, std::string_view role,
                        const MoveLineFacts& facts, std::string_view locale);

// The text of `texts` in the column of `locale`.
std::string cardText(const text::LabelTexts& texts, std::string_view locale);

// The moves of `uci` that replay legally from `position`, at most `limit`.
struct LineMove {
  chess::Position before;
  chess::Move move;
};
std::vector<LineMove> replayableMoves(const chess::Position& position, const std::vector<std::string>& uci,
                                      std::size_t limit);

// One arrow per move, `sequence` from 1, styled by `tacticStyle` for `viewer`.
void appendLineArrows(std::vector<Primitive>& primitives, PrimitiveRole role, const std::vector<LineMove>& moves,
                      chess::Color viewer);

// The opening's name (with its variation) in the request's locale when the
// guide knows the position: curated Korean names for Korean readers, English
// names for everyone else, the localised choice-stage heading before a line
// is named.
std::optional<std::string> localisedOpeningName(const chess::Position& position, std::string_view locale);

}  // namespace tarn::scene
