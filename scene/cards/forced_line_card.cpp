#include "scene/cards/forced_line_card.h"

#include <algorithm>

#include "chess/notation.h"
#include "text/forced_line_sentences.h"
#include "text/labels.h"
#include "text/sentence_format.h"

namespace tarn::scene {
namespace {

// The role of the engine's moves after the proved plies.
constexpr std::string_view kContinuationRole = "engine-continuation";

// "forced-mate", "principal-mate", "forced-material" or "material-gain".
std::string_view lineClass(const ForcedLine& line) {
  if (line.mate) return line.proved ? "forced-mate" : "principal-mate";
  return line.proved ? "forced-material" : "material-gain";
}

bool holdsAgainstAllReplies(const ForcedLine& line) { return !line.mate && line.proved; }

std::string subtitle(const ForcedLine& line, std::string_view locale) {
  namespace t = text::forced_line;
  if (line.mate) {
    return text::formatSentence(locale, line.proved ? t::kForcedMateWithin : t::kMatingAttackWithin,
                                {text::countArg("n", line.mateIn)});
  }
  const text::TextArg gain = text::pawnsArg("gain", line.gainCp, text::labelLocaleIndex(locale));
  if (line.proved) {
    return text::formatSentence(locale, t::kMaterialEdgeThrough,
                                {text::countArg("n", static_cast<std::int64_t>(line.provedPlies)), gain});
  }
  return text::formatSentence(locale, t::kMaterialRetained, {gain});
}

}  // namespace

std::optional<ComposedCard> forcedLineCard(const TrackedScene& scene, const SceneRequest&, const CardInputs& inputs,
                                           std::string_view locale) {
  if (!inputs.analysis || !inputs.analysis->forcedLine) return std::nullopt;
  const ForcedLine& line = *inputs.analysis->forcedLine;
  const std::vector<LineMove> moves =
      replayableMoves(scene.tracked->position, line.line.pv, line.plies.size());
  if (moves.empty()) return std::nullopt;
  const std::string_view role = holdsAgainstAllReplies(line) ? "all-replies-proof" : "principal";
  const std::string_view badge = lineClass(line);
  // Only the plies the proof covers are forced; the engine's moves after
  // them are its continuation.
  const std::size_t forcedPlies = line.proved ? std::min(line.provedPlies, moves.size()) : moves.size();
  PanelCard parts;
  parts.title = chess::toSan(moves.front().before, moves.front().move);
  parts.subtitle = subtitle(line, locale);
  parts.badges = {std::string(badge)};
  parts.badgeLabels = {text::panelLabel(locale, badge)};
  for (std::size_t ply = 0; ply < moves.size(); ++ply) {
    const std::string_view moveRole = ply < forcedPlies ? role : kContinuationRole;
    parts.moves.push_back(moveLineObject(moves[ply].before, moves[ply].move, moveRole, {}, locale));
  }
  if (holdsAgainstAllReplies(line)) {
    parts.sections.push_back(
        sectionObject(text::dangerHeading(locale, 1), {cardText(text::forced_line::kBestDefenseExample, locale)}));
  }
  std::vector<Primitive> arrows;
  appendLineArrows(arrows, PrimitiveRole::kForcedLine, moves, inputs.player);
  for (std::size_t ply = forcedPlies; ply < arrows.size(); ++ply) arrows[ply].style = PrimitiveStyle::kContinuation;
  const bool forced = line.proved;
  return makeCard(forced ? CardKind::kForcedTactic : CardKind::kPrincipalTactic, std::move(parts), std::move(arrows));
}

}  // namespace tarn::scene
