// The panel cards from small fixtures: a tracked position, the analysis
// records and graded candidates a run would produce, in several locales.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "openings/families.h"
#include "openings/guide.h"
#include "scene/cards/panel_cards.h"
#include "scene/card_session.h"
#include "scene/request_fixture.h"
#include "scene/scene_text.h"
#include "scene/coordinator/scene_build.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene {
namespace {

using testing::baselineWith;
using testing::kQueenTrap;
using testing::queenTakes;
using testing::line;

// A session that follows a game from the start position, White the player.
class Game : public testing::CardSession {
 public:
  explicit Game(std::vector<std::string> moves = {}) : CardSession(std::string(chess::kStartFen)) { play(moves); }
  explicit Game(const char* fen) : CardSession(fen) {}
  void play(const std::vector<std::string>& moves) { ASSERT_TRUE(CardSession::play(moves)); }
};

// Arrows as "role style from-to #sequence".
std::vector<std::string> arrows(const std::vector<Primitive>& primitives) {
  std::vector<std::string> out;
  for (const Primitive& p : primitives) {
    std::string a = roleName(p) + " " + styleName(p) + " " + chess::squareName(*p.from) + "-" + chess::squareName(*p.to);
    if (p.sequence) a += " #" + std::to_string(*p.sequence);
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> moveSans(const PanelCard& card) {
  std::vector<std::string> out;
  for (const CardMove& m : card.moves) out.push_back(m.san);
  return out;
}

// What a card's move lines say apart from their texts: "SAN uci role", then
// the known facts.
std::vector<std::string> moveFacts(const PanelCard& card) {
  std::vector<std::string> out;
  for (const CardMove& m : card.moves) {
    std::string f = m.san + " " + m.uci + " " + m.role;
    if (m.scoreCp) f += " score=" + std::to_string(*m.scoreCp);
    if (m.lossCp) f += " loss=" + std::to_string(*m.lossCp);
    if (m.verdict) f += " verdict=" + *m.verdict;
    out.push_back(f);
  }
  return out;
}

std::vector<std::string> headings(const PanelCard& card) {
  std::vector<std::string> out;
  for (const CardSection& s : card.sections) out.push_back(s.heading);
  return out;
}

SceneRequest& withMaia(SceneRequest& r) {
  r.preferences.engine.nativeEngine = EngineId::kMaia;
  r.preferences.showBlunderDetection = false;
  r.preferences.showPreMoveBlunderHints = false;
  r.preferences.showOpponentMoveEvaluation = false;
  return r;
}

TEST(TrainingSuggestionCard, MaiasOneMoveInEachLocale) {
  struct Case {
    const char* locale;
    const char* subtitle;
    const char* roleLabel;
  };
  for (const Case& c : {Case{"en", "1 node", "Training suggestion"}, Case{"ja", "1ノード", "練習用の候補手"},
                        Case{"ru", "1 узел", "Тренировочная подсказка"}}) {
    Game game;
    withMaia(game.request()).preferences.locale = c.locale;
    auto card = game.card(baselineWith({line({"g1f3"})}, EngineId::kMaia));
    ASSERT_TRUE(card) << c.locale;
    const PanelCard& shown = card->card;
    EXPECT_EQ(shown.kind, CardKind::kTrainingSuggestion);
    EXPECT_TRUE(shown.badges.empty() && shown.badgeLabels.empty() && shown.sections.empty());
    EXPECT_EQ(moveFacts(shown), std::vector<std::string>{"Nf3 g1f3 training-suggestion"});
    // The texts, in the request's column.
    EXPECT_EQ(shown.title, "Nf3");
    EXPECT_EQ(shown.subtitle, c.subtitle) << c.locale;
    EXPECT_EQ(shown.moves[0].roleLabel, c.roleLabel) << c.locale;
    EXPECT_EQ(shown.moves[0].text, "Nf3");
    EXPECT_EQ(arrows(card->primitives), std::vector<std::string>{"training-suggestion neutral g1-f3 #1"});
  }
}

TEST(TrainingSuggestionCard, OnlyForOneLegalMoveOfMaiaWithThePlayerToMove) {
  struct Case {
    const char* name;
    std::vector<std::string> pv;
    bool grading;
    bool forcedLineSwitch;
    std::vector<std::string> moves;
  };
  const Case cases[] = {
      {"two moves", {"g1f3", "g8f6"}, false, true, {}},
      {"illegal move", {"g1g3"}, false, true, {}},
      {"grading asks for Stockfish", {"g1f3"}, true, true, {}},
      {"switch off", {"g1f3"}, false, false, {}},
      {"opponent to move", {"g8f6"}, false, true, {"e2e4"}},
  };
  for (const Case& c : cases) {
    Game game(c.moves);
    withMaia(game.request());
    game.request().preferences.openingGuideEnabled = false;
    game.request().preferences.showPreMoveBlunderHints = c.grading;
    game.request().preferences.showForcedTacticalLine = c.forcedLineSwitch;
    auto card = game.card(baselineWith({line(c.pv)}, EngineId::kMaia));
    EXPECT_FALSE(card) << c.name << ": " << cardKindName(card->card.kind);
  }
}

TEST(PreMoveCard, TheHoveredCandidateWithItsLineInEachLocale) {
  struct Case {
    const char* locale;
    const char* title;
    const char* subtitle;
    const char* verdictLabel;
    const char* roleLabel;
    const char* firstMoveText;
  };
  const Case cases[] = {
      {"en", "Qxd5 · Blunder", "The difference from the best move is 8.2 points.", "Blunder", "Main line",
       "Qxd5 · Evaluation -8.2 · Loss 8.2 · Blunder"},
      {"ko", "Qxd5 · 블런더", "최선의 수 대비 8.2점 차이입니다.", "블런더", "주요 수순",
       "Qxd5 · 평가 -8.2 · 손실 8.2 · 블런더"},
      {"ru", "Qxd5 · Грубая ошибка", "Разница с лучшим ходом — 8,2 пешки.", "Грубая ошибка", "Главный вариант",
       "Qxd5 · Оценка −8,2 · Потеря 8,2 · Грубая ошибка"},
  };
  for (const Case& c : cases) {
    Game game(kQueenTrap);
    game.request().preferences.locale = c.locale;
    game.request().interaction.hoveredHintSquare = *chess::parseSquareName("d5");
    CardInputs graded;
    graded.preMoves = {queenTakes("blunder", 820, line({"d1d5", "d8d5"}, "cp", -820))};
    auto card = game.card(baselineWith({line({"e1e2"}, "cp", 0)}), graded);
    ASSERT_TRUE(card) << c.locale;
    const PanelCard& shown = card->card;
    EXPECT_EQ(shown.kind, CardKind::kPreMove);
    EXPECT_EQ(shown.badges, std::vector<std::string>{"blunder"});
    EXPECT_EQ(moveFacts(shown), (std::vector<std::string>{"Qxd5 d1d5 principal score=-820 loss=820 verdict=blunder",
                                                          "Rxd5 d8d5 principal"}));
    EXPECT_TRUE(shown.sections.empty());
    EXPECT_EQ(arrows(card->primitives),
              (std::vector<std::string>{"pre-move-line tactic-own d1-d5 #1", "pre-move-line tactic-opponent d8-d5 #2"}));
    // The texts, in the request's column.
    EXPECT_EQ(shown.title, c.title) << c.locale;
    EXPECT_EQ(shown.subtitle, c.subtitle) << c.locale;
    EXPECT_EQ(shown.badgeLabels, std::vector<std::string>{c.verdictLabel}) << c.locale;
    EXPECT_EQ(shown.moves[0].verdictLabel, c.verdictLabel) << c.locale;
    EXPECT_EQ(shown.moves[0].text, c.firstMoveText) << c.locale;
    EXPECT_EQ(shown.moves[1].text, "Rxd5");
    EXPECT_FALSE(shown.moves[1].verdictLabel);
    for (const CardMove& m : shown.moves) EXPECT_EQ(m.roleLabel, c.roleLabel) << c.locale;
  }
}

TEST(PreMoveCard, SubtitleRulesInOrder) {
  struct Case {
    const char* name;
    AnalysisLine top;
    AnalysisLine candidate;
    const char* verdict;
    std::optional<std::int64_t> loss;
    const char* subtitle;
  };
  const Case cases[] = {
      {"both lines in centipawns", line({"e1e2"}), line({"d1d5", "d8d5"}, "cp", -35), "inaccuracy", 35,
       "The difference from the best move is 0.4 points."},
      {"allows mate", line({"e1e2"}, "cp", 0), line({"d1d5", "d8d5"}, "mate", -3), "allows-mate", std::nullopt,
       "Allows mate"},
      {"inconclusive", line({"e1e2"}, "mate", 4), line({"d1d5"}, "cp", 10), "analysis-inconclusive", std::nullopt,
       "Analysis inconclusive"},
      {"mate for the mover", line({"d1d5"}, "mate", 2), line({"d1d5"}, "mate", 2), "best", 0, "Forced mate"},
      {"otherwise the verdict", line({"e1e2"}, "mate", 5), line({"d1d5"}, "cp", 300), "mistake", std::nullopt,
       "Mistake"},
  };
  for (const Case& c : cases) {
    Game game(kQueenTrap);
    game.request().interaction.hoveredHintSquare = *chess::parseSquareName("d5");
    CardInputs graded;
    graded.preMoves = {queenTakes(c.verdict, c.loss, c.candidate)};
    auto card = game.card(baselineWith({c.top}), graded);
    ASSERT_TRUE(card) << c.name;
    EXPECT_EQ(card->card.subtitle, c.subtitle) << c.name;
  }
}

TEST(PreMoveCard, NeedsTheHoveredHintTheSwitchAndANonMaiaEngine) {
  for (int variant = 0; variant < 3; ++variant) {
    Game game(kQueenTrap);
    game.request().interaction.hoveredHintSquare = *chess::parseSquareName(variant == 0 ? "e2" : "d5");
    if (variant == 1) game.request().preferences.showPreMoveBlunderHints = false;
    if (variant == 2) withMaia(game.request());
    CardInputs graded;
    graded.preMoves = {queenTakes("blunder", 820, line({"d1d5", "d8d5"}, "cp", -820))};
    auto card = game.card(baselineWith({line({"e1e2"})}), graded);
    EXPECT_TRUE(!card || card->card.kind != CardKind::kPreMove) << variant;
  }
}

// 4k3/8/8/1p6/2B5/8/8/4K3: White's bishop on c4 is attacked by the b5 pawn.
constexpr const char* kAttackedBishop = "4k3/8/8/1p6/2B5/8/8/4K3 w - - 0 1";
// 4k3/8/8/3n4/8/8/8/3RK3: Black's knight on d5 hangs to the rook.
constexpr const char* kHangingKnight = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";

TEST(ThreatCard, StructuralForThePieceOfTheSideToMove) {
  struct Case {
    const char* locale;
    const char* title;
    const char* subtitle;
    const char* evidence;
    const char* heading;
    const char* sentence;
  };
  const Case cases[] = {
      {"en", "Hanging piece · c4", "Warning", "Board evidence", "The core danger",
       "Hanging piece: the current setup may become unstable. Treat it as a warning, not a forced loss, and "
       "calculate the opponent's checks and captures first."},
      {"ja", "浮き駒 · c4", "注意", "盤面根拠", "危険の核心",
       "浮き駒によって現在の配置が不安定になり得ます。強制的な駒損とは決めつけず、相手のチェックと駒取りを先に読んでください。"},
      {"ru", "Фигура под боем · c4", "Внимание", "Признак на доске", "Главная опасность",
       "Фигура под боем: позиция может стать неустойчивой. Считайте это предупреждением, а не форсированной потерей, "
       "и сначала рассчитайте шахи и взятия соперника."},
  };
  for (const Case& c : cases) {
    Game game(kAttackedBishop);
    game.request().preferences.locale = c.locale;
    game.request().interaction.hoveredSquare = *chess::parseSquareName("c4");
    auto card = game.card();
    ASSERT_TRUE(card) << c.locale;
    const PanelCard& shown = card->card;
    EXPECT_EQ(shown.kind, CardKind::kThreat);
    EXPECT_EQ(shown.badges, std::vector<std::string>{"structural"});
    EXPECT_TRUE(shown.moves.empty());
    EXPECT_TRUE(card->primitives.empty());
    // The texts, in the request's column.
    EXPECT_EQ(shown.title, c.title) << c.locale;
    EXPECT_EQ(shown.subtitle, c.subtitle) << c.locale;
    EXPECT_EQ(shown.badgeLabels, std::vector<std::string>{c.evidence}) << c.locale;
    EXPECT_EQ(shown.sections, (std::vector<CardSection>{{c.heading, {c.sentence}}})) << c.locale;
  }
}

// The opponent's hanging piece is the player's chance: the board-only card
// says so in every column's style.
TEST(ThreatCard, TheOpponentsPieceIsThePlayersOpportunity) {
  Game game(kHangingKnight);
  game.request().preferences.validateTacticalRisksWithEngine = false;
  game.request().interaction.hoveredSquare = *chess::parseSquareName("d5");
  const std::pair<const char*, const char*> cases[] = {
      {"en", "Hanging piece: this may give you a chance. Treat it as a possibility, not a forced gain, and calculate "
             "your checks and captures first."},
      {"ko", "수비 없는 기물: 나에게 기회가 될 수 있습니다. 아직 강제 이득으로 보지 말고, 나의 체크와 잡기를 먼저 "
             "계산하세요."},
      {"fr", "Pièce en prise : cela peut vous offrir une occasion. Voyez-y une possibilité, pas un gain forcé, et "
             "calculez d’abord vos échecs et prises."},
      {"ja", "浮き駒が自分のチャンスになり得ます。強制的な駒得とは決めつけず、自分のチェックと駒取りを先に読んでください。"},
  };
  for (const auto& [locale, sentence] : cases) {
    game.request().preferences.locale = locale;
    auto card = game.card();
    ASSERT_TRUE(card) << locale;
    EXPECT_EQ(card->card.kind, CardKind::kThreat);
    const std::vector<CardSection>& sections = card->card.sections;
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].lines, std::vector<std::string>{sentence}) << locale;
  }
}

// A defended pawn with no risk on it tells of no threat: the forced mate
// that the position holds is the card.
TEST(ThreatCard, APieceWithoutARiskLeavesTheCardToTheNextKind) {
  constexpr const char* kMateInTwo = "r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1";
  Game game(kMateInTwo);
  game.request().interaction.hoveredSquare = *chess::parseSquareName("f2");
  game.request().preferences.showForcedTacticalLine = true;
  AnalysisState state;
  ForcedLine mate;
  mate.line = line({"d5d8", "e7d8", "e1e8"}, "mate", 2);
  mate.plies = replayLine(chess::parseFen(kMateInTwo), mate.line.pv, chess::kWhite);
  mate.mate = true;
  mate.mateIn = 2;
  mate.proved = true;
  mate.provedPlies = 3;
  state.forcedLine = mate;
  auto card = game.card(state);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->card.kind, CardKind::kForcedTactic);
}

TEST(ThreatCard, AnOpponentsPieceNeedsTheEnginesConfirmation) {
  Game game(kHangingKnight);
  game.request().interaction.hoveredSquare = *chess::parseSquareName("d5");
  EXPECT_FALSE(game.card()) << "unconfirmed while validation applies";

  // Fourteen plies: the card keeps the first twelve.
  const std::vector<std::string> pv = {"d1d5", "e8f7", "d5d1", "f7e8", "d1d5", "e8f7", "d5d1",
                                       "f7e8", "d1d5", "e8f7", "d5d1", "f7e8", "d1d5", "e8f7"};
  CardInputs confirmed;
  confirmed.confirmedRisks[*chess::parseSquareName("d5")] = line(pv, "cp", 320);
  for (const char* locale : {"en", "zh-HK"}) {
    game.request().preferences.locale = locale;
    auto card = game.card({}, confirmed);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card.kind, CardKind::kThreat);
    const bool en = std::string(locale) == "en";
    EXPECT_EQ(card->card.badges, std::vector<std::string>{"confirmed"});
    EXPECT_EQ(card->card.badgeLabels, std::vector<std::string>{en ? "Engine verified" : "引擎已驗證"});
    EXPECT_EQ(card->card.sections,
              (std::vector<CardSection>{
                  en ? CardSection{"The core danger",
                                   {"Hanging piece: you can use it in the continuation. Look first for your checks, "
                                    "captures, and threats."}}
                     : CardSection{"危險的核心", {"無保護棋子可在後續變化中被你直接利用。請先尋找你的將軍、吃子和威脅。"}}}));
    const std::vector<CardMove>& moves = card->card.moves;
    ASSERT_EQ(moves.size(), 12u);
    EXPECT_EQ(moves[0].san, "Rxd5");
    EXPECT_EQ(moves[0].role, "confirmed-evidence");
    EXPECT_EQ(moves[0].roleLabel, en ? "Verified line" : "已驗證變化");
    const auto drawn = arrows(card->primitives);
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_EQ(drawn[0], "confirmed-risk-line tactic-own d1-d5 #1");
    EXPECT_EQ(drawn[1], "confirmed-risk-line tactic-opponent e8-f7 #2");
    EXPECT_EQ(drawn[11], "confirmed-risk-line tactic-opponent f7-e8 #12");
  }

  // With validation off, the same piece gets the board's card at once.
  game.request().preferences.locale = "en";
  game.request().preferences.validateTacticalRisksWithEngine = false;
  auto structural = game.card({}, confirmed);
  ASSERT_TRUE(structural);
  EXPECT_EQ(structural->card.badges, std::vector<std::string>{"structural"});
  EXPECT_TRUE(structural->primitives.empty());
}

const std::vector<std::string> kNajdorf = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4",
                                           "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"};

TEST(OpeningCard, NameProgressChoicesAndPlansInEachLocale) {
  struct Case {
    const char* locale;
    const char* title;
    const char* subtitle;
    std::vector<std::string> headings;
    const char* mainRoleLabel;
    const char* cardLocale;  // the locale the whole card reads
  };
  const std::vector<std::string> english = {"Played", "Related openings", "Main line", "Core idea", "White's plan",
                                            "Black's plan", "Pawn structure & key breaks"};
  const Case cases[] = {
      {"en", "Sicilian Defense · Najdorf", "Progress 10/19", english, "Main choice", "en"},
      // The related openings here are named in English only: a Korean card
      // leaves them out rather than mix the two languages.
      {"ko", "시실리안 디펜스 · 나이도프", "진행 10/19",
       {"진행 수순", "주요 수순", "핵심 아이디어", "백의 계획", "흑의 계획", "폰 구조·핵심 돌파"}, "대표 수", "ko"},
      // Names and plans exist in Korean and English only: the whole card
      // reads English rather than Russian headings around English plans.
      {"ru", "Sicilian Defense · Najdorf", "Progress 10/19", english, "Main choice", "en"},
  };
  for (const Case& c : cases) {
    Game game(kNajdorf);
    game.request().preferences.locale = c.locale;
    auto card = game.card();
    ASSERT_TRUE(card) << c.locale;
    EXPECT_EQ(card->card.kind, CardKind::kOpening);
    EXPECT_EQ(card->card.title, c.title);
    EXPECT_EQ(card->card.subtitle, c.subtitle);
    EXPECT_EQ(card->card.badges, std::vector<std::string>{"B90"});
    EXPECT_EQ(headings(card->card), c.headings) << c.locale;
    EXPECT_EQ(card->card.sections[0].lines, std::vector<std::string>{"1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6"});
    EXPECT_EQ(moveSans(card->card), (std::vector<std::string>{"Be3", "Bg5", "f4", "Be2"}));
    const CardMove& first = card->card.moves.front();
    EXPECT_EQ(first.role, "opening-main");
    EXPECT_EQ(first.roleLabel, c.mainRoleLabel);
    EXPECT_EQ(first.detailLabel, openings::theoryMoveSentence(c.cardLocale));
    EXPECT_EQ(arrows(card->primitives),
              (std::vector<std::string>{"opening-choice opening-main c1-e3", "opening-choice opening-sideline c1-g5",
                                        "opening-choice opening-sideline f2-f4",
                                        "opening-choice opening-sideline f1-e2"}))
        << "at most four choices";
  }
}

TEST(OpeningCard, TheChoiceStageCarriesTheTheoryBadge) {
  Game game;
  auto card = game.card();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->card.title, "Opening choices");
  EXPECT_EQ(card->card.badges, std::vector<std::string>{"theory"});
  EXPECT_EQ(card->card.badgeLabels, std::vector<std::string>{"Book position"});
  EXPECT_EQ(card->card.subtitle.value_or("").rfind("Progress 0/", 0), 0u);
  EXPECT_LE(card->primitives.size(), 4u);
  EXPECT_EQ(card->primitives.front().from, chess::parseSquareName("e2"));
  EXPECT_EQ(card->primitives.front().to, chess::parseSquareName("e4"));

  game.request().preferences.openingShowBoardChoices = false;
  auto noArrows = game.card();
  ASSERT_TRUE(noArrows);
  EXPECT_TRUE(noArrows->primitives.empty()) << "the card stays, its arrows need the switch";
  game.request().preferences.openingGuideEnabled = false;
  EXPECT_FALSE(game.card());
}

// 1.e4 e5 2.Nf3 Nc6 3.Bb5 h5: Black leaves the Ruy Lopez.
const std::vector<std::string> kRuyLopezLeft = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "h7h5"};

TEST(OpeningRecoveryCard, TheEnginesWayBackInEachLocale) {
  struct Case {
    const char* locale;
    const char* title;
    const char* subtitle;
    const char* roleLabel;
    const char* detailLabel;
    std::vector<CardSection> sections;
  };
  const Case english{"en",
                     "Nc3 · Recommended move",
                     "Opening recovery 1/2",
                     "Recommended move",
                     "Engine choice",
                     {{"Opening deviation", {"The opponent left the previous opening: Ruy Lopez"}},
                      {"Suggested line", {"Nc3 → h4 → d3"}}}};
  Case hongKong = english;
  // The opening's name exists in Korean and English only: the whole card
  // reads English in zh-HK.
  hongKong.locale = "zh-HK";
  const Case cases[] = {english,
                        hongKong,
                        {"ko",
                         "Nc3 · 추천 수",
                         "오프닝 복귀 1/2",
                         "추천 수",
                         "엔진 추천",
                         {{"오프닝 이탈", {"상대가 이전 오프닝 수순에서 벗어났습니다: 루이 로페즈"}},
                          {"추천 수순", {"Nc3 → h4 → d3"}}}}};
  for (const Case& c : cases) {
    Game game(kRuyLopezLeft);
    game.request().preferences.locale = c.locale;
    game.request().preferences.openingDeviationSuggestionLimit = 2;
    auto card = game.card(baselineWith({line({"b1c3", "h5h4", "d2d3"}, "cp", 60)}));
    ASSERT_TRUE(card) << c.locale;
    const PanelCard& shown = card->card;
    EXPECT_EQ(shown.kind, CardKind::kOpeningRecovery);
    EXPECT_TRUE(shown.badges.empty() && shown.badgeLabels.empty());
    EXPECT_EQ(moveFacts(shown), (std::vector<std::string>{"Nc3 b1c3 opening-recovery", "h4 h5h4 opening-recovery",
                                                          "d3 d2d3 opening-recovery"}));
    EXPECT_EQ(arrows(card->primitives), std::vector<std::string>{"opening-recovery opening-recovery b1-c3"});
    // The texts, in the card's column.
    EXPECT_EQ(shown.title, c.title) << c.locale;
    EXPECT_EQ(shown.subtitle, c.subtitle) << c.locale;
    EXPECT_EQ(shown.sections, c.sections) << c.locale;
    for (const CardMove& m : shown.moves) {
      EXPECT_EQ(m.roleLabel, c.roleLabel) << c.locale;
      EXPECT_EQ(m.text, m.san);
    }
    EXPECT_EQ(shown.moves[0].detailLabel, c.detailLabel) << c.locale;
    EXPECT_FALSE(shown.moves[1].detailLabel);
  }
}

TEST(OpeningRecoveryCard, TheThirdSuggestionPastALimitOfTwoIsNotWritten) {
  Game game(kRuyLopezLeft);
  game.request().preferences.openingDeviationSuggestionLimit = 2;
  const AnalysisState engine = baselineWith({line({"d2d3", "h5h4"}, "cp", 40)});
  auto suggest = [&]() -> std::string {
    auto card = game.card(engine);
    if (!card || card->card.kind != CardKind::kOpeningRecovery) return "none";
    game.presented().recoverySuggestedAt = openings::openingPositionKey(game.position());
    return card->card.subtitle.value_or("-");
  };
  EXPECT_EQ(suggest(), "Opening recovery 1/2");
  EXPECT_EQ(suggest(), "Opening recovery 1/2") << "the same position counts once";
  game.play({"b1c3", "h5h4"});
  ASSERT_TRUE(game.scene().openingDeviation) << "the deviation lasts while the game stays out of the book";
  EXPECT_EQ(suggest(), "Opening recovery 2/2");
  game.play({"d2d3", "h4h3"});
  EXPECT_EQ(suggest(), "none");
}

TEST(OpeningRecoveryCard, GatesAndTheWayBackEndingTheDeviation) {
  struct Case {
    const char* name;
    std::function<void(SceneRequest&)> change;
  };
  const Case cases[] = {
      {"limit 0", [](SceneRequest& r) { r.preferences.openingDeviationSuggestionLimit = 0; }},
      {"guide off", [](SceneRequest& r) { r.preferences.openingGuideEnabled = false; }},
      {"maia", [](SceneRequest& r) { withMaia(r); }},
  };
  for (const Case& c : cases) {
    Game game(kRuyLopezLeft);
    game.request().preferences.openingDeviationSuggestionLimit = 2;
    c.change(game.request());
    auto card = game.card(baselineWith({line({"b1c3"}, "cp", 60)}));
    EXPECT_TRUE(!card || card->card.kind != CardKind::kOpeningRecovery) << c.name;
  }
  Game noEngine(kRuyLopezLeft);
  noEngine.request().preferences.openingDeviationSuggestionLimit = 2;
  EXPECT_FALSE(noEngine.card()) << "no recovery move without a book move or an exact engine line";

  // The player's own move out of the book is no deviation of the opponent.
  Game own({"e2e4", "e7e5", "h2h4", "b8c6"});
  own.request().preferences.openingDeviationSuggestionLimit = 2;
  EXPECT_FALSE(own.scene().openingDeviation);
}

TEST(CardOrder, TheFirstCardThatAppliesWins) {
  // 1.e4 d5: the e4 pawn is attacked and the position is in the book.
  Game game({"e2e4", "d7d5"});
  auto opening = game.card();
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->card.kind, CardKind::kOpening);
  EXPECT_FALSE(arrows(opening->primitives).empty());

  game.request().interaction.hoveredSquare = *chess::parseSquareName("e4");
  auto threat = game.card();
  ASSERT_TRUE(threat);
  EXPECT_EQ(threat->card.kind, CardKind::kThreat) << "the threat comes before the opening";
  EXPECT_TRUE(threat->primitives.empty()) << "no opening arrows with another card";

  game.request().interaction.hoveredHintSquare = *chess::parseSquareName("d5");
  CardInputs graded;
  GradedPreMove takes;
  takes.hintSquare = *chess::parseSquareName("d5");
  takes.move = *chess::parseUciMove(game.position(), "e4d5");
  takes.verdict = "best";
  takes.lossCp = 0;
  takes.lines = {line({"e4d5", "d8d5"}, "cp", 30)};
  graded.preMoves = {takes};
  auto preMove = game.card(baselineWith({line({"e4d5"}, "cp", 30)}), graded);
  ASSERT_TRUE(preMove);
  EXPECT_EQ(preMove->card.kind, CardKind::kPreMove) << "the pre-move card comes before the threat";
  EXPECT_EQ(arrows(preMove->primitives),
            (std::vector<std::string>{"pre-move-line tactic-own e4-d5 #1", "pre-move-line tactic-opponent d8-d5 #2"}));

  // A finished game shows its end whatever else is asked.
  Game mate({"f2f3", "e7e5", "g2g4", "d8h4"});
  mate.request().interaction.hoveredSquare = *chess::parseSquareName("e1");
  auto end = mate.card();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->card.kind, CardKind::kCheckmate);
  EXPECT_TRUE(end->primitives.empty());
}

TEST(CardOrder, TheSceneCarriesTheCardAndOnlyItsArrows) {
  Game game(kNajdorf);
  const Scene scene = buildScene(game.request(), planScene(game.request(), game.scene()), game.scene(), AnalysisState{});
  ASSERT_TRUE(scene.card);
  EXPECT_EQ(scene.card->kind, CardKind::kOpening);
  std::vector<std::string> lineFamilies;
  for (const Primitive& p : scene.primitives) {
    if (p.kind() == PrimitiveKind::kArrow && p.role != PrimitiveRole::kPressureAttack &&
        p.role != PrimitiveRole::kPressureDefense) {
      lineFamilies.push_back(roleName(p));
    }
  }
  EXPECT_EQ(lineFamilies, std::vector<std::string>(4, "opening-choice"));
  EXPECT_EQ(scene.runtime.openingName, "Sicilian Defense");

  game.request().preferences.locale = "ko";
  EXPECT_EQ(buildScene(game.request(), planScene(game.request(), game.scene()), game.scene(), AnalysisState{})
                .runtime.openingName,
            "시실리안 디펜스");
}

}  // namespace
}  // namespace tarn::scene
