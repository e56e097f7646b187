#include "scene/cards/panel_cards.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "openings/families.h"
#include "openings/guide.h"
#include "scene/cards/forced_line_card.h"
#include "scene/analysis/risk_check.h"
#include "tactics/risks.h"
#include "text/card_sentences.h"
#include "text/labels.h"
#include "text/locale.h"
#include "text/sentence_format.h"

namespace tarn::scene {
namespace {

constexpr std::size_t kMaxConfirmedLineMoves = 12;
constexpr std::size_t kMaxOpeningChoices = 4;
constexpr std::size_t kMaxRecoveryContinuation = 6;

text::MoveLineText sanLine(std::vector<std::string> moves) {
  text::MoveLineText line;
  line.moves = std::move(moves);
  return line;
}

bool maiaAnalysis(const CardInputs& inputs) { return inputs.plan.engine == EngineId::kMaia; }

bool playerToMove(const TrackedScene& scene, const CardInputs& inputs) {
  return scene.tracked->position.sideToMove == inputs.player;
}

const AnalysisLine* baselineTopLine(const CardInputs& inputs) {
  if (!inputs.analysis || !inputs.analysis->baseline || inputs.analysis->baseline->output.lines.empty()) return nullptr;
  return &inputs.analysis->baseline->output.lines.front();
}

// The last move the tracker applied, when it led to the current position.
const Transition* lastTransition(const TrackedScene& scene) {
  for (const auto* t : {&scene.ownTransition, &scene.opponentTransition}) {
    if (*t && (*t)->after == scene.tracked->position) return &**t;
  }
  return nullptr;
}

std::vector<CardMove> lineObjects(const std::vector<LineMove>& moves, std::string_view role,
                                  std::string_view locale) {
  std::vector<CardMove> out;
  for (const LineMove& m : moves) out.push_back(moveLineObject(m.before, m.move, role, {}, locale));
  return out;
}

std::vector<std::string> sans(const std::vector<LineMove>& moves) {
  std::vector<std::string> out;
  for (const LineMove& m : moves) out.push_back(chess::toSan(m.before, m.move));
  return out;
}

// The side to move has no legal move.
std::optional<ComposedCard> gameEndCard(const TrackedScene& scene, std::string_view locale) {
  const chess::Position& p = scene.tracked->position;
  if (!chess::legalMoves(p).empty()) return std::nullopt;
  const bool mate = chess::isInCheck(p, p.sideToMove);
  const std::string badge = mate ? "checkmate" : "stalemate";
  PanelCard parts;
  parts.title = text::gameEndWord(locale, mate);
  parts.badges = {badge};
  parts.badgeLabels = {text::panelLabel(locale, badge)};
  const Transition* last = lastTransition(scene);
  if (last) parts.moves.push_back(moveLineObject(last->before, last->move, "terminal", {}, locale));
  if (mate) {
    const std::string result =
        last ? text::formatSentence(locale, text::cards::kCheckmateLastMove,
                                    {text::textArg("move", chess::toSan(last->before, last->move))})
             : cardText(text::cards::kCurrentPositionIsCheckmate, locale);
    parts.sections.push_back(sectionObject(text::endingHeading(locale, 0), {result}));
    parts.sections.push_back(
        sectionObject(text::endingHeading(locale, 1), {cardText(text::cards::kCheckmateExplanation, locale)}));
  } else {
    parts.sections.push_back(
        sectionObject(text::endingHeading(locale, 0), {cardText(text::cards::kStalemateResult, locale)}));
    parts.sections.push_back(
        sectionObject(text::endingHeading(locale, 1), {cardText(text::cards::kStalemateExplanation, locale)}));
  }
  return makeCard(mate ? CardKind::kCheckmate : CardKind::kStalemate, std::move(parts));
}

// Maia's one-node move for the player to move.
std::optional<ComposedCard> trainingSuggestionCard(const TrackedScene& scene, const SceneRequest& request,
                                                   const CardInputs& inputs, std::string_view locale) {
  if (!maiaAnalysis(inputs) || !request.preferences.showForcedTacticalLine || !playerToMove(scene, inputs)) {
    return std::nullopt;
  }
  const AnalysisLine* line = baselineTopLine(inputs);
  if (!line || line->pv.size() != 1) return std::nullopt;
  const std::vector<LineMove> moves = replayableMoves(scene.tracked->position, line->pv, 1);
  if (moves.size() != 1) return std::nullopt;
  PanelCard parts;
  parts.title = chess::toSan(moves[0].before, moves[0].move);
  parts.subtitle = cardText(text::cards::kOneNode, locale);
  parts.moves = lineObjects(moves, "training-suggestion", locale);
  std::vector<Primitive> arrows;
  arrows.push_back(moveArrow(PrimitiveRole::kTrainingSuggestion, PrimitiveStyle::kNeutral, moves[0].move, 1));
  return makeCard(CardKind::kTrainingSuggestion, std::move(parts), std::move(arrows));
}

std::string preMoveSubtitle(const GradedPreMove& candidate, const CardInputs& inputs, std::string_view locale) {
  const AnalysisLine* top = baselineTopLine(inputs);
  const AnalysisLine& line = candidate.lines.front();
  if (top && top->score.isCp() && line.score.isCp() && candidate.lossCp) {
    return text::differencePhrase(locale, *candidate.lossCp);
  }
  if (candidate.verdict == "allows-mate" || candidate.verdict == "missed-mate" ||
      candidate.verdict == "analysis-inconclusive") {
    return text::verdictLabel(locale, candidate.verdict);
  }
  if (line.score.isMate() && line.score.value > 0) return text::panelLabel(locale, "forced-mate");
  return text::verdictLabel(locale, candidate.verdict);
}

// The graded candidate of the hovered hint square with its lines.
std::optional<ComposedCard> preMoveCard(const TrackedScene& scene, const SceneRequest& request,
                                        const CardInputs& inputs, std::string_view locale) {
  const auto& hovered = request.interaction.hoveredHintSquare;
  if (!inputs.plan.preMoveHints || !hovered) return std::nullopt;
  auto found = std::find_if(inputs.preMoves.begin(), inputs.preMoves.end(), [&](const GradedPreMove& c) {
    return c.hintSquare == *hovered && !c.lines.empty() && !c.lines.front().pv.empty();
  });
  if (found == inputs.preMoves.end()) return std::nullopt;
  const GradedPreMove& candidate = *found;
  const chess::Position& position = scene.tracked->position;
  PanelCard parts;
  parts.title = chess::toSan(position, candidate.move) + " · " + text::verdictLabel(locale, candidate.verdict);
  parts.subtitle = preMoveSubtitle(candidate, inputs, locale);
  parts.badges = {candidate.verdict};
  parts.badgeLabels = {text::verdictLabel(locale, candidate.verdict)};
  std::vector<Primitive> arrows;
  for (std::size_t i = 0; i < candidate.lines.size(); ++i) {
    const AnalysisLine& line = candidate.lines[i];
    const std::vector<LineMove> moves = replayableMoves(position, line.pv, line.pv.size());
    for (std::size_t ply = 0; ply < moves.size(); ++ply) {
      MoveLineFacts facts;
      if (i == 0 && ply == 0) {
        if (line.score.isCp()) facts.scoreCp = line.score.value;
        facts.lossCp = candidate.lossCp;
        facts.verdict = candidate.verdict;
      }
      parts.moves.push_back(moveLineObject(moves[ply].before, moves[ply].move, "principal", facts, locale));
    }
    appendLineArrows(arrows, PrimitiveRole::kPreMoveLine, moves, inputs.player);
  }
  return makeCard(CardKind::kPreMove, std::move(parts), std::move(arrows));
}

// The threat record of the hovered piece, confirmed by the engine or shown
// from the board alone.
std::optional<ComposedCard> threatCard(const TrackedScene& scene, const SceneRequest& request,
                                       const CardInputs& inputs, std::string_view locale) {
  const auto& hovered = request.interaction.hoveredSquare;
  if (!request.preferences.showTacticalRiskIndicators || !hovered || !inputs.base) return std::nullopt;
  const auto& threats = inputs.base->threats;
  auto target = std::find_if(threats.begin(), threats.end(), [&](const ThreatTarget& t) { return t.square == *hovered; });
  if (target == threats.end()) return std::nullopt;
  const chess::Position& position = scene.tracked->position;
  const AnalysisLine* confirming = nullptr;
  if (needsConfirmation(inputs.plan, position, target->square)) {
    auto line = inputs.confirmedRisks.find(*hovered);
    if (line == inputs.confirmedRisks.end()) return std::nullopt;
    confirming = &line->second;
  }
  // A piece without a risk on the board has no threat to tell of: the next
  // card speaks instead.
  const auto& risks = inputs.base->risks;
  auto risk = std::find_if(risks.begin(), risks.end(), [&](const TacticalRisk& r) { return r.square == *hovered; });
  if (risk == risks.end()) return std::nullopt;
  const std::string label = text::riskLabel(locale, riskKindName(risk->kind));
  const std::string evidence = confirming ? "confirmed" : "structural";
  PanelCard parts;
  parts.title = label + " · " + chess::squareName(*hovered);
  parts.subtitle = text::panelLabel(locale, riskSeverityName(risk->severity));
  parts.badges = {evidence};
  parts.badgeLabels = {text::panelLabel(locale, evidence)};
  // A risk to the opponent's piece is the player's chance, not a danger.
  const bool opportunity = target->piece.color != inputs.player;
  namespace c = text::cards;
  const text::LabelTexts& sentence =
      opportunity ? (confirming ? c::kConfirmedOpportunitySentence : c::kStructuralOpportunitySentence)
                  : (confirming ? c::kConfirmedThreatSentence : c::kStructuralThreatSentence);
  parts.sections.push_back(sectionObject(text::dangerHeading(locale, 0),
                                         {text::formatSentence(locale, sentence, {text::textArg("label", label)})}));
  std::vector<Primitive> arrows;
  if (confirming) {
    const std::vector<LineMove> moves = replayableMoves(position, confirming->pv, kMaxConfirmedLineMoves);
    parts.moves = lineObjects(moves, "confirmed-evidence", locale);
    appendLineArrows(arrows, PrimitiveRole::kConfirmedRiskLine, moves, inputs.player);
  }
  return makeCard(CardKind::kThreat, std::move(parts), std::move(arrows));
}

bool koreanReader(std::string_view locale) { return text::labelLocaleIndex(locale) == text::labelLocaleIndex("ko"); }

// Whether a book name (or "name · variation") has its curated Korean form;
// the rest of the book is named in English only.
bool hasKoreanName(std::string_view name) {
  if (name.empty() || name == openings::kOpeningChoiceStage) return true;
  constexpr std::string_view kJoin = " · ";
  const std::size_t split = name.find(kJoin);
  if (split != std::string_view::npos) {
    return hasKoreanName(name.substr(0, split)) && hasKoreanName(name.substr(split + kJoin.size()));
  }
  return openings::englishOpeningName(name) != name;
}

// Book names and plans exist in Korean and English only: a card that shows
// them is written wholly in English for every other reader, and for a Korean
// reader when a name it must show has no Korean form, so that no card mixes
// two languages.
std::string_view openingCardLocale(std::string_view locale, std::initializer_list<std::string_view> names) {
  if (text::labelLocaleIndex(locale) == text::labelLocaleIndex("en")) return locale;
  if (!koreanReader(locale)) return "en";
  return std::all_of(names.begin(), names.end(), hasKoreanName) ? locale : "en";
}

// Book names stay Korean for Korean readers and read English for everyone else.
std::string openingText(std::string_view name, std::string_view locale) {
  if (text::labelLocaleIndex(locale) == 0) return std::string(name);
  return openings::englishOpeningName(name);
}

std::string openingTitle(const openings::OpeningGuide& guide, std::string_view locale) {
  if (guide.name == openings::kOpeningChoiceStage) return text::panelHeading(locale, guide.name);
  std::string title = openingText(guide.name, locale);
  if (!guide.variation.empty()) title += " · " + openingText(guide.variation, locale);
  return title;
}

// "name · variation" of a related opening in the reader's language.
std::string relatedOpeningText(const std::string& related, std::string_view locale) {
  const auto split = related.find(" · ");
  if (split == std::string::npos) return openingText(related, locale);
  return openingText(related.substr(0, split), locale) + " · " +
         openingText(std::string_view(related).substr(split + std::string_view(" · ").size()), locale);
}

// Book moves from ply `from` up to `to` with move numbers: "1.e4 c5 2.Nf3".
std::string numberedBookMoves(const openings::OpeningLine& line, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t ply = from; ply < std::min(to, line.moves.size()); ++ply) {
    if (!out.empty()) out += ' ';
    if (ply % 2 == 0) {
      out += std::to_string(ply / 2 + 1) + ".";
    } else if (ply == from) {
      out += std::to_string(ply / 2 + 1) + "...";
    }
    out += line.moves[ply].san;
  }
  return out;
}

// The book choices of the position as "opening-choice" arrows, at most four.
void appendChoiceArrows(std::vector<Primitive>& primitives, const chess::Position& position,
                        const openings::OpeningGuide& guide) {
  for (std::size_t i = 0; i < guide.choices.size() && i < kMaxOpeningChoices; ++i) {
    const auto move = chess::parseUciMove(position, guide.choices[i].move.uci);
    if (!move) continue;
    Primitive arrow = moveArrow(PrimitiveRole::kOpeningChoice, PrimitiveStyle::kOpeningChoice, *move);
    arrow.styleDetail = openings::openingChoiceRole(guide.choices[i].move.kind);
    primitives.push_back(std::move(arrow));
  }
}

// One way back to the book: a move into a book position, or the engine's move.
struct RecoveryEntry {
  LineMove move;
  std::string source;  // "book-transposition" or "engine-principal"
  std::vector<LineMove> continuation;
  std::uint32_t weight = 0;
};

std::vector<RecoveryEntry> recoveryList(const chess::Position& position, const CardInputs& inputs) {
  std::vector<RecoveryEntry> entries;
  for (const chess::Move& m : chess::legalMoves(position)) {
    const chess::Position after = chess::applyMove(position, m);
    const openings::OpeningGuide guide = openings::lookupOpening(after);
    if (!guide.found || !guide.line) continue;
    std::vector<std::string> next;
    for (std::size_t ply = guide.ply; ply < guide.line->moves.size() && next.size() < kMaxRecoveryContinuation; ++ply) {
      next.emplace_back(guide.line->moves[ply].uci);
    }
    entries.push_back({{position, m}, "book-transposition", replayableMoves(after, next, next.size()),
                       guide.line->weight});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RecoveryEntry& a, const RecoveryEntry& b) { return a.weight > b.weight; });
  const AnalysisLine* top = baselineTopLine(inputs);
  if (top && top->score.isExact() && !top->pv.empty()) {
    std::vector<LineMove> line = replayableMoves(position, top->pv, kMaxRecoveryContinuation + 1);
    const bool listed = !line.empty() && std::any_of(entries.begin(), entries.end(), [&](const RecoveryEntry& e) {
      return e.move.move.sameAs(line.front().move);
    });
    if (!line.empty() && !listed) {
      RecoveryEntry engine{line.front(), "engine-principal", {line.begin() + 1, line.end()}, 0};
      entries.push_back(std::move(engine));
    }
  }
  return entries;
}

// After the opponent left the book: the way back, counted against the
// session's limit of suggestions.
std::optional<ComposedCard> openingRecoveryCard(const TrackedScene& scene, const SceneRequest& request,
                                                const CardInputs& inputs, std::string_view requestLocale) {
  const ScenePreferences& prefs = request.preferences;
  const std::int32_t limit = prefs.openingDeviationSuggestionLimit;
  if (maiaAnalysis(inputs) || !prefs.openingGuideEnabled || limit < 1 || !scene.openingDeviation ||
      !playerToMove(scene, inputs)) {
    return std::nullopt;
  }
  const std::string_view locale =
      openingCardLocale(requestLocale, {openings::lookupOpening(scene.openingDeviation->lastBookPosition).name});
  const chess::Position& position = scene.tracked->position;
  const openings::OpeningGuide here = openings::lookupOpening(position);
  if (here.found) return std::nullopt;
  const auto& shown = scene.openingDeviation->suggestedAt;
  const auto at = std::find(shown.begin(), shown.end(), openings::openingPositionKey(position));
  const auto given = static_cast<std::int64_t>(at - shown.begin());
  if (given >= limit) return std::nullopt;
  const std::vector<RecoveryEntry> list = recoveryList(position, inputs);
  if (list.empty()) return std::nullopt;
  const RecoveryEntry& recovery = list.front();

  PanelCard parts;
  const std::string san = chess::toSan(recovery.move.before, recovery.move.move);
  parts.title = san + " · " + cardText(text::cards::kRecommendedMove, locale);
  parts.subtitle = text::formatSentence(locale, text::cards::kOpeningRecovery,
                                        {text::countArg("k", given + 1), text::countArg("m", limit)});
  const std::string left = localisedOpeningName(scene.openingDeviation->lastBookPosition, locale).value_or("");
  parts.sections.push_back(sectionObject(cardText(text::cards::kOpeningDeviationHeading, locale),
                                         {text::formatSentence(locale, text::cards::kOpponentLeftOpening,
                                                               {text::textArg("opening", left)})}));
  std::vector<std::string> line{san};
  for (const std::string& s : sans(recovery.continuation)) line.push_back(s);
  parts.sections.push_back(sectionObject(cardText(text::cards::kSuggestedLineHeading, locale),
                                         {text::moveLineText(locale, sanLine(std::move(line)))}));
  const std::string_view role = openings::openingChoiceRoleName(openings::OpeningChoiceRole::kRecovery);
  MoveLineFacts source;
  source.detailLabel = text::panelLabel(locale, recovery.source);
  parts.moves.push_back(moveLineObject(recovery.move.before, recovery.move.move, role, source, locale));
  for (const LineMove& m : recovery.continuation) parts.moves.push_back(moveLineObject(m.before, m.move, role, {}, locale));

  std::vector<Primitive> arrows;
  if (prefs.openingShowBoardChoices) {
    arrows.push_back(moveArrow(PrimitiveRole::kOpeningRecovery, PrimitiveStyle::kOpeningRecovery, recovery.move.move));
    appendChoiceArrows(arrows, position, here);
  }
  return makeCard(CardKind::kOpeningRecovery, std::move(parts), std::move(arrows));
}

// The book's view of the position: its name, choices, plans and progress.
std::optional<ComposedCard> openingCard(const TrackedScene& scene, const SceneRequest& request,
                                        std::string_view requestLocale) {
  if (!request.preferences.openingGuideEnabled) return std::nullopt;
  const chess::Position& position = scene.tracked->position;
  const openings::OpeningGuide guide = openings::lookupOpening(position);
  if (!guide.found || !guide.line) return std::nullopt;
  const openings::OpeningLine& line = *guide.line;
  const bool choiceStage = guide.name == openings::kOpeningChoiceStage;
  const std::string_view locale = openingCardLocale(requestLocale, {guide.name, guide.variation});

  PanelCard parts;
  parts.title = openingTitle(guide, locale);
  parts.subtitle = text::formatSentence(
      locale, text::cards::kProgress,
      {text::countArg("ply", static_cast<std::int64_t>(guide.ply)),
       text::countArg("plies", static_cast<std::int64_t>(line.moves.size()))});
  if (choiceStage) {
    parts.badges = {"theory"};
    parts.badgeLabels = {text::panelLabel(locale, "theory")};
  } else {
    parts.badges = {guide.eco};
    parts.badgeLabels = {guide.eco};
  }
  for (std::size_t i = 0; i < guide.choices.size() && i < kMaxOpeningChoices; ++i) {
    const openings::BookMove& book = guide.choices[i].move;
    const std::optional<chess::Move> move = chess::parseUciMove(position, book.uci);
    if (!move) continue;
    MoveLineFacts facts;
    facts.roleLabel = text::choiceHeading(locale, book.kind == "main");
    if (book.kind == "main") facts.detailLabel = openings::theoryMoveSentence(locale);
    parts.moves.push_back(
        moveLineObject(position, *move, openings::openingChoiceRoleName(openings::openingChoiceRole(book.kind)), facts, locale));
  }
  if (guide.ply > 0) {
    parts.sections.push_back(sectionObject(text::sectionHeading(locale, 0), {numberedBookMoves(line, 0, guide.ply)}));
  }
  std::vector<std::string> related;
  for (const std::string& r : guide.related) {
    // A Korean card leaves out the related openings named in English only.
    if (!koreanReader(locale) || hasKoreanName(r)) related.push_back(relatedOpeningText(r, locale));
  }
  if (!related.empty()) parts.sections.push_back(sectionObject(text::sectionHeading(locale, 1), std::move(related)));
  if (guide.ply < line.moves.size()) {
    parts.sections.push_back(
        sectionObject(text::sectionHeading(locale, 2), {numberedBookMoves(line, guide.ply, line.moves.size())}));
  }
  const auto plans = openings::familyPlanTexts(openings::openingFamily(guide.name, guide.variation, guide.eco), locale);
  for (int i = 0; i < 4; ++i) parts.sections.push_back(sectionObject(text::planSectionHeading(locale, i), {plans[i]}));

  std::vector<Primitive> arrows;
  if (request.preferences.openingShowBoardChoices) appendChoiceArrows(arrows, position, guide);
  return makeCard(CardKind::kOpening, std::move(parts), std::move(arrows));
}

}  // namespace

ComposedCard makeCard(CardKind kind, PanelCard card, std::vector<Primitive> primitives) {
  card.kind = kind;
  return ComposedCard{std::move(card), std::move(primitives)};
}

std::string cardText(const text::LabelTexts& texts, std::string_view locale) {
  return std::string(texts[text::labelLocaleIndex(locale)]);
}

CardSection sectionObject(std::string heading, std::vector<std::string> lines) {
  return CardSection{std::move(heading), std::move(lines)};
}

CardMove moveLineObject(const chess::Position& before, const chess::Move& move, std::string_view role,
                        const MoveLineFacts& facts, std::string_view locale) {
  CardMove line;
  line.from = move.from;
  line.to = move.to;
  line.san = chess::toSan(before, move);
  line.uci = chess::moveToUci(move);
  line.role = role;
  line.roleLabel = facts.roleLabel ? *facts.roleLabel : text::lineRoleLabel(locale, role);
  line.scoreCp = facts.scoreCp;
  line.lossCp = facts.lossCp;
  line.verdict = facts.verdict;
  line.verdictLabel = facts.verdictLabel;
  if (!line.verdictLabel && facts.verdict) line.verdictLabel = text::verdictLabel(locale, *facts.verdict);
  line.detailLabel = facts.detailLabel;
  text::MoveLineText oneLine = sanLine({line.san});
  oneLine.evaluationCp = facts.scoreCp;
  oneLine.lossCp = facts.lossCp;
  oneLine.verdictKind = facts.verdict;
  oneLine.verdictLabel = line.verdictLabel;
  line.text = text::moveLineText(locale, oneLine);
  return line;
}

std::vector<LineMove> replayableMoves(const chess::Position& position, const std::vector<std::string>& uci,
                                      std::size_t limit) {
  std::vector<LineMove> out;
  chess::Position current = position;
  for (const std::string& text : uci) {
    if (out.size() >= limit) break;
    const std::optional<chess::Move> found = chess::parseUciMove(current, text);
    if (!found) break;
    out.push_back({current, *found});
    current = chess::applyMove(current, *found);
  }
  return out;
}

void appendLineArrows(std::vector<Primitive>& primitives, PrimitiveRole role, const std::vector<LineMove>& moves,
                      chess::Color viewer) {
  if (moves.empty()) return;
  const chess::Color first = moves.front().before.sideToMove;
  for (std::size_t ply = 0; ply < moves.size(); ++ply) {
    const bool own = tacticStyle(first, static_cast<int>(ply), viewer) == "tactic-own";
    primitives.push_back(moveArrow(role, own ? PrimitiveStyle::kTacticOwn : PrimitiveStyle::kTacticOpponent,
                                   moves[ply].move, static_cast<std::int64_t>(ply + 1)));
  }
}

std::optional<std::string> localisedOpeningName(const chess::Position& position, std::string_view locale) {
  const openings::OpeningGuide guide = openings::lookupOpening(position);
  if (!guide.found) return std::nullopt;
  if (guide.name == openings::kOpeningChoiceStage) return text::panelHeading(locale, guide.name);
  return openingText(guide.name, locale);
}

std::optional<ComposedCard> composePanelCard(const TrackedScene& scene, const SceneRequest& request,
                                             const CardInputs& inputs, std::string_view locale) {
  if (auto card = gameEndCard(scene, locale)) return card;
  if (auto card = trainingSuggestionCard(scene, request, inputs, locale)) return card;
  if (auto card = preMoveCard(scene, request, inputs, locale)) return card;
  if (auto card = threatCard(scene, request, inputs, locale)) return card;
  if (inputs.plan.forcedLine) {
    if (auto card = forcedLineCard(scene, request, inputs, locale)) return card;
  }
  if (auto card = openingRecoveryCard(scene, request, inputs, locale)) return card;
  return openingCard(scene, request, locale);
}

}  // namespace tarn::scene
