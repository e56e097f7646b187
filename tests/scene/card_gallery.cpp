#include "scene/card_gallery.h"

#include <optional>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "wire/scene_json.h"
#include "scene/cards/panel_cards.h"
#include "scene/card_session.h"
#include "scene/request_fixture.h"
#include "scene/tracking/tracker.h"
#include "tactics/replay_line.h"

namespace tarn::scene::testing {
namespace {

// A session of White from `fen` through `moves`, reading `locale`.
class Session : public CardSession {
 public:
  Session(std::string_view locale, const std::string& fen, const std::vector<std::string>& moves = {})
      : CardSession(fen, locale) {
    play(moves);
  }
};

const std::string kStart(chess::kStartFen);
constexpr const char* kAttackedBishop = "4k3/8/8/1p6/2B5/8/8/4K3 w - - 0 1";
constexpr const char* kHangingKnight = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
constexpr const char* kGuardedKnight = "4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1";
const std::vector<std::string> kKnightLine = {"d1d5", "e8e7", "d5d1", "e7e6", "e1e2"};

AnalysisState forcedState(const char* fen, const std::vector<std::string>& pv, bool mate, bool proved,
                          std::int32_t value, std::size_t plies) {
  AnalysisState state;
  ForcedLine f;
  f.line = line(pv, mate ? "mate" : "cp", value);
  f.plies = replayLine(chess::parseFen(fen), pv, chess::kWhite, plies);
  f.mate = mate;
  f.mateIn = mate ? value : 0;
  f.gainCp = mate ? 0 : value;
  f.proved = proved;
  if (proved) f.provedPlies = f.plies.size();
  state.forcedLine = f;
  return state;
}

void add(std::vector<GalleryCard>& out, std::string name, const std::optional<ComposedCard>& card,
         bool bookTexts = false) {
  out.push_back({std::move(name), card ? wire::toJson(card->card) : json::Value(std::string("<no card>")), bookTexts});
}

void collect(const json::Value* value, std::vector<std::string>& out) {
  if (value && value->isString()) out.push_back(value->asString());
  if (value && value->isArray()) {
    for (const json::Value& v : value->asArray()) collect(&v, out);
  }
}

}  // namespace

std::vector<GalleryCard> cardGallery(std::string_view locale) {
  std::vector<GalleryCard> out;
  add(out, "checkmate with its last move", Session(locale, kStart, {"f2f3", "e7e5", "g2g4", "d8h4"}).card());
  add(out, "checkmate on a fresh page", Session(locale, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1").card());
  add(out, "stalemate", Session(locale, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1").card());
  {
    Session s(locale, kStart);
    s.request().preferences.engine.nativeEngine = EngineId::kMaia;
    s.request().preferences.showBlunderDetection = false;
    s.request().preferences.showPreMoveBlunderHints = false;
    s.request().preferences.showOpponentMoveEvaluation = false;
    add(out, "training suggestion", s.card(baselineWith({line({"g1f3"})}, EngineId::kMaia)));
  }
  struct PreMove {
    const char* name;
    const char* verdict;
    std::optional<std::int64_t> loss;
    AnalysisLine top, candidate;
  };
  const PreMove preMoves[] = {
      {"pre-move, 8.2 points worse", "blunder", 820, line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -820)},
      {"pre-move, 0.4 points worse", "inaccuracy", 35, line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -35)},
      {"pre-move, 1.0 points worse", "mistake", 100, line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -100)},
      {"pre-move, 1.5 points worse", "mistake", 150, line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -150)},
      {"pre-move, 2.5 points worse", "mistake", 250, line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -250)},
      {"pre-move, allows mate", "allows-mate", std::nullopt, line({"e1e2"}), line({"d1d5", "d8d5"}, "mate", -3)},
      {"pre-move, analysis inconclusive", "analysis-inconclusive", std::nullopt, line({"e1e2"}, "mate", 4),
       line({"d1d5"}, "cp", 10)},
      {"pre-move, mate for the mover", "best", 0, line({"d1d5"}, "mate", 2), line({"d1d5"}, "mate", 2)},
  };
  for (const PreMove& p : preMoves) {
    Session s(locale, kQueenTrap);
    s.request().interaction.hoveredHintSquare = *chess::parseSquareName("d5");
    CardInputs graded;
    graded.preMoves = {queenTakes(p.verdict, p.loss, p.candidate)};
    add(out, p.name, s.card(baselineWith({p.top}), graded));
  }
  {
    Session s(locale, kAttackedBishop);
    s.request().interaction.hoveredSquare = *chess::parseSquareName("c4");
    add(out, "threat shown by the board", s.card());
  }
  {
    Session s(locale, kHangingKnight);
    s.request().interaction.hoveredSquare = *chess::parseSquareName("d5");
    CardInputs confirmed;
    confirmed.confirmedRisks[*chess::parseSquareName("d5")] = line({"d1d5", "e8f7", "d5d1"}, "cp", 320);
    add(out, "threat confirmed by the engine", s.card({}, confirmed));
  }
  for (const std::int32_t mateIn : {1, 2, 5, 21}) {
    add(out, "forced line, proved mate in " + std::to_string(mateIn),
        Session(locale, kHangingKnight).forcedLine(forcedState(kHangingKnight, kKnightLine, true, true, mateIn, 5)));
  }
  for (const std::int32_t mateIn : {1, 3, 7}) {
    add(out, "forced line, unproved mate in " + std::to_string(mateIn),
        Session(locale, kHangingKnight).forcedLine(forcedState(kHangingKnight, kKnightLine, true, false, mateIn, 5)));
  }
  for (const std::size_t plies : {1u, 3u, 5u}) {
    add(out, "forced line, material held over " + std::to_string(plies) + " plies",
        Session(locale, kHangingKnight).forcedLine(forcedState(kHangingKnight, kKnightLine, false, true, 320, plies)));
  }
  add(out, "forced line, material the line shows",
      Session(locale, kGuardedKnight)
          .forcedLine(forcedState(kGuardedKnight, {"d1d5", "e8e7", "d5d1"}, false, false, 320, 3)));
  {
    Session s(locale, kStart, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "h7h5"});
    s.request().preferences.openingDeviationSuggestionLimit = 2;
    add(out, "opening recovery", s.card(baselineWith({line({"b1c3", "h5h4", "d2d3"}, "cp", 60)})), true);
  }
  add(out, "opening, named",
      Session(locale, kStart, {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"}).card(),
      true);
  add(out, "opening, choice stage", Session(locale, kStart).card(), true);
  return out;
}

std::vector<std::string> cardTexts(const json::Value& card) {
  std::vector<std::string> out;
  if (!card.isObject()) return {json::stringify(card)};
  for (const char* key : {"title", "subtitle", "badgeLabels"}) collect(card.asObject().find(key), out);
  if (const json::Value* sections = card.asObject().find("sections")) {
    for (const json::Value& s : sections->asArray()) {
      collect(json::find(s, "heading"), out);
      collect(json::find(s, "lines"), out);
    }
  }
  if (const json::Value* moves = card.asObject().find("moves")) {
    for (const json::Value& m : moves->asArray()) {
      for (const char* key : {"roleLabel", "verdictLabel", "detailLabel", "text"}) collect(json::find(m, key), out);
    }
  }
  return out;
}

}  // namespace tarn::scene::testing
