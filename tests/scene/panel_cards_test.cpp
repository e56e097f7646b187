// The panel cards from small fixtures: a tracked position, the analysis
// records and graded candidates a run would produce, in several locales.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "openings/families.h"
#include "openings/guide.h"
#include "scene/panel_cards.h"
#include "scene/card_session.h"
#include "scene/request_fixture.h"
#include "scene/scene_messages.h"
#include "scene/tracker.h"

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

std::string field(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  return m ? (m->isString() ? m->asString() : json::stringify(*m)) : "<absent>";
}

// Arrows as "role style from-to #sequence".
std::vector<std::string> arrows(const json::Array& primitives) {
  std::vector<std::string> out;
  for (const json::Value& p : primitives) {
    std::string a = field(p, "role") + " " + field(p, "style") + " " + field(p, "from") + "-" + field(p, "to");
    if (json::find(p, "sequence")) a += " #" + field(p, "sequence");
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> moveSans(const json::Value& card) {
  std::vector<std::string> out;
  for (const json::Value& m : json::find(card, "moves")->asArray()) out.push_back(field(m, "san"));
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
    EXPECT_EQ(json::stringify(card->card),
              std::string(R"({"badgeLabels":[],"badges":[],"kind":"training-suggestion","moves":[{"from":"g1",)") +
                  R"("role":"training-suggestion","roleLabel":")" + c.roleLabel +
                  R"(","san":"Nf3","text":"Nf3","to":"f3","uci":"g1f3"}],"sections":[],"subtitle":")" + c.subtitle +
                  R"(","title":"Nf3"})")
        << c.locale;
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
    EXPECT_FALSE(card) << c.name << ": " << json::stringify(card->card);
  }
}

TEST(PreMoveCard, TheHoveredCandidateWithItsLineInEachLocale) {
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"en",
       R"({"badgeLabels":["Blunder"],"badges":["blunder"],"kind":"pre-move","moves":[{"from":"d1","lossCp":820,)"
       R"("role":"principal","roleLabel":"Main line","san":"Qxd5","scoreCp":-820,)"
       R"("text":"Qxd5 · Evaluation -8.2 · Loss 8.2 · Blunder","to":"d5","uci":"d1d5","verdict":"blunder",)"
       R"("verdictLabel":"Blunder"},{"from":"d8","role":"principal","roleLabel":"Main line","san":"Rxd5",)"
       R"("text":"Rxd5","to":"d5","uci":"d8d5"}],"sections":[],)"
       R"("subtitle":"The difference from the best move is 8.2 points.","title":"Qxd5 · Blunder"})"},
      {"ko",
       R"({"badgeLabels":["블런더"],"badges":["blunder"],"kind":"pre-move","moves":[{"from":"d1","lossCp":820,)"
       R"("role":"principal","roleLabel":"주요 수순","san":"Qxd5","scoreCp":-820,)"
       R"("text":"Qxd5 · 평가 -8.2 · 손실 8.2 · 블런더","to":"d5","uci":"d1d5","verdict":"blunder",)"
       R"("verdictLabel":"블런더"},{"from":"d8","role":"principal","roleLabel":"주요 수순","san":"Rxd5",)"
       R"("text":"Rxd5","to":"d5","uci":"d8d5"}],"sections":[],)"
       R"("subtitle":"최선의 수 대비 8.2점 차이입니다.","title":"Qxd5 · 블런더"})"},
      {"ru",
       R"({"badgeLabels":["Грубая ошибка"],"badges":["blunder"],"kind":"pre-move","moves":[{"from":"d1","lossCp":820,)"
       R"("role":"principal","roleLabel":"Главный вариант","san":"Qxd5","scoreCp":-820,)"
       R"("text":"Qxd5 · Оценка −8,2 · Потеря 8,2 · Грубая ошибка","to":"d5","uci":"d1d5","verdict":"blunder",)"
       R"("verdictLabel":"Грубая ошибка"},{"from":"d8","role":"principal","roleLabel":"Главный вариант",)"
       R"("san":"Rxd5","text":"Rxd5","to":"d5","uci":"d8d5"}],"sections":[],)"
       R"("subtitle":"Разница с лучшим ходом — 8,2 пешки.","title":"Qxd5 · Грубая ошибка"})"},
  };
  for (const Case& c : cases) {
    Game game(kQueenTrap);
    game.request().preferences.locale = c.locale;
    game.request().interaction.hoveredHintSquare = *chess::parseSquareName("d5");
    CardInputs graded;
    graded.preMoves = {queenTakes("blunder", 820, line({"d1d5", "d8d5"}, "cp", -820))};
    auto card = game.card(baselineWith({line({"e1e2"}, "cp", 0)}), graded);
    ASSERT_TRUE(card) << c.locale;
    EXPECT_EQ(json::stringify(card->card), c.expected) << c.locale;
    EXPECT_EQ(arrows(card->primitives),
              (std::vector<std::string>{"pre-move-line tactic-own d1-d5 #1", "pre-move-line tactic-opponent d8-d5 #2"}));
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
    EXPECT_EQ(field(card->card, "subtitle"), c.subtitle) << c.name;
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
    EXPECT_TRUE(!card || card->kind != "pre-move") << variant;
  }
}

// 4k3/8/8/1p6/2B5/8/8/4K3: White's bishop on c4 is attacked by the b5 pawn.
constexpr const char* kAttackedBishop = "4k3/8/8/1p6/2B5/8/8/4K3 w - - 0 1";
// 4k3/8/8/3n4/8/8/8/3RK3: Black's knight on d5 hangs to the rook.
constexpr const char* kHangingKnight = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";

TEST(ThreatCard, StructuralForThePieceOfTheSideToMove) {
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"en",
       R"({"badgeLabels":["Board evidence"],"badges":["structural"],"kind":"threat","moves":[],"sections":[)"
       R"({"heading":"The core danger","lines":["Hanging piece: the current setup may become unstable. Treat it as a )"
       R"(warning, not a forced loss, and calculate the opponent's checks and captures first."]}],)"
       R"("subtitle":"Warning","title":"Hanging piece · c4"})"},
      {"ja",
       R"({"badgeLabels":["盤面根拠"],"badges":["structural"],"kind":"threat","moves":[],"sections":[)"
       R"({"heading":"危険の核心","lines":["浮き駒によって現在の配置が不安定になり得ます。強制的な駒損とは決めつけず、)"
       R"(相手のチェックと駒取りを先に読んでください。"]}],"subtitle":"注意","title":"浮き駒 · c4"})"},
      {"ru",
       R"({"badgeLabels":["Признак на доске"],"badges":["structural"],"kind":"threat","moves":[],"sections":[)"
       R"({"heading":"Главная опасность","lines":["Фигура под боем: позиция может стать неустойчивой. )"
       R"(Считайте это предупреждением, а не форсированной потерей, и сначала рассчитайте шахи и взятия )"
       R"(соперника."]}],"subtitle":"Внимание","title":"Фигура под боем · c4"})"},
  };
  for (const Case& c : cases) {
    Game game(kAttackedBishop);
    game.request().preferences.locale = c.locale;
    game.request().interaction.hoveredSquare = *chess::parseSquareName("c4");
    auto card = game.card();
    ASSERT_TRUE(card) << c.locale;
    EXPECT_EQ(json::stringify(card->card), c.expected) << c.locale;
    EXPECT_TRUE(card->primitives.empty());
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
    EXPECT_EQ(card->kind, "threat");
    const auto& sections = json::find(card->card, "sections")->asArray();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(json::find(sections[0], "lines")->asArray()[0].asString(), sentence) << locale;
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
  EXPECT_EQ(card->kind, "forced-tactic");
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
    EXPECT_EQ(card->kind, "threat");
    const bool en = std::string(locale) == "en";
    EXPECT_EQ(field(card->card, "badges"), R"(["confirmed"])");
    EXPECT_EQ(field(card->card, "badgeLabels"), en ? R"(["Engine verified"])" : R"(["引擎已驗證"])");
    EXPECT_EQ(field(card->card, "sections"),
              en ? R"([{"heading":"The core danger","lines":["Hanging piece: you can use it in the )"
                   R"(continuation. Look first for your checks, captures, and threats."]}])"
                 : R"([{"heading":"危險的核心","lines":["無保護棋子可在後續變化中被你直接利用。請先尋找你的將軍、吃子和威脅。"]}])");
    const auto& moves = json::find(card->card, "moves")->asArray();
    ASSERT_EQ(moves.size(), 12u);
    EXPECT_EQ(field(moves[0], "san"), "Rxd5");
    EXPECT_EQ(field(moves[0], "role"), "confirmed-evidence");
    EXPECT_EQ(field(moves[0], "roleLabel"), en ? "Verified line" : "已驗證變化");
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
  EXPECT_EQ(field(structural->card, "badges"), R"(["structural"])");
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
    EXPECT_EQ(card->kind, "opening");
    EXPECT_EQ(field(card->card, "title"), c.title);
    EXPECT_EQ(field(card->card, "subtitle"), c.subtitle);
    EXPECT_EQ(field(card->card, "badges"), R"(["B90"])");
    std::vector<std::string> headings;
    for (const json::Value& s : json::find(card->card, "sections")->asArray()) headings.push_back(field(s, "heading"));
    EXPECT_EQ(headings, c.headings) << c.locale;
    const auto& sections = json::find(card->card, "sections")->asArray();
    EXPECT_EQ(field(sections[0], "lines"), R"(["1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6"])");
    EXPECT_EQ(moveSans(card->card), (std::vector<std::string>{"Be3", "Bg5", "f4", "Be2"}));
    const auto& first = json::find(card->card, "moves")->asArray().front();
    EXPECT_EQ(field(first, "role"), "opening-main");
    EXPECT_EQ(field(first, "roleLabel"), c.mainRoleLabel);
    EXPECT_EQ(field(first, "detailLabel"), openings::theoryMoveSentence(c.cardLocale));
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
  EXPECT_EQ(field(card->card, "title"), "Opening choices");
  EXPECT_EQ(field(card->card, "badges"), R"(["theory"])");
  EXPECT_EQ(field(card->card, "badgeLabels"), R"(["Book position"])");
  EXPECT_EQ(field(card->card, "subtitle").rfind("Progress 0/", 0), 0u);
  EXPECT_LE(card->primitives.size(), 4u);
  EXPECT_EQ(field(card->primitives.front(), "from") + field(card->primitives.front(), "to"), "e2e4");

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
    const char* expected;
  };
  const Case cases[] = {
      {"en",
       R"({"badgeLabels":[],"badges":[],"kind":"opening-recovery","moves":[{"detailLabel":"Engine choice",)"
       R"("from":"b1","role":"opening-recovery","roleLabel":"Recommended move","san":"Nc3","text":"Nc3","to":"c3",)"
       R"("uci":"b1c3"},{"from":"h5","role":"opening-recovery","roleLabel":"Recommended move","san":"h4",)"
       R"("text":"h4","to":"h4","uci":"h5h4"},{"from":"d2","role":"opening-recovery","roleLabel":"Recommended move",)"
       R"("san":"d3","text":"d3","to":"d3","uci":"d2d3"}],"sections":[{"heading":"Opening deviation","lines":[)"
       R"("The opponent left the previous opening: Ruy Lopez"]},{"heading":"Suggested line","lines":[)"
       R"("Nc3 → h4 → d3"]}],"subtitle":"Opening recovery 1/2","title":"Nc3 · Recommended move"})"},
      // The opening's name exists in Korean and English only: the whole card
      // reads English in zh-HK.
      {"zh-HK", nullptr},
      {"ko",
       R"({"badgeLabels":[],"badges":[],"kind":"opening-recovery","moves":[{"detailLabel":"엔진 추천",)"
       R"("from":"b1","role":"opening-recovery","roleLabel":"추천 수","san":"Nc3","text":"Nc3","to":"c3",)"
       R"("uci":"b1c3"},{"from":"h5","role":"opening-recovery","roleLabel":"추천 수","san":"h4",)"
       R"("text":"h4","to":"h4","uci":"h5h4"},{"from":"d2","role":"opening-recovery","roleLabel":"추천 수",)"
       R"("san":"d3","text":"d3","to":"d3","uci":"d2d3"}],"sections":[{"heading":"오프닝 이탈","lines":[)"
       R"("상대가 이전 오프닝 수순에서 벗어났습니다: 루이 로페즈"]},{"heading":"추천 수순","lines":[)"
       R"("Nc3 → h4 → d3"]}],"subtitle":"오프닝 복귀 1/2","title":"Nc3 · 추천 수"})"},
  };
  for (const Case& c : cases) {
    Game game(kRuyLopezLeft);
    game.request().preferences.locale = c.locale;
    game.request().preferences.openingDeviationSuggestionLimit = 2;
    auto card = game.card(baselineWith({line({"b1c3", "h5h4", "d2d3"}, "cp", 60)}));
    ASSERT_TRUE(card) << c.locale;
    EXPECT_EQ(json::stringify(card->card), c.expected ? c.expected : cases[0].expected) << c.locale;
    EXPECT_EQ(arrows(card->primitives), std::vector<std::string>{"opening-recovery opening-recovery b1-c3"});
  }
}

TEST(OpeningRecoveryCard, TheThirdSuggestionPastALimitOfTwoIsNotWritten) {
  Game game(kRuyLopezLeft);
  game.request().preferences.openingDeviationSuggestionLimit = 2;
  const AnalysisState engine = baselineWith({line({"d2d3", "h5h4"}, "cp", 40)});
  auto suggest = [&]() -> std::string {
    auto card = game.card(engine);
    if (!card || card->kind != "opening-recovery") return "none";
    game.tracker().noteRecoverySuggestion("s", openings::openingPositionKey(game.position()));
    return field(card->card, "subtitle");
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
    EXPECT_TRUE(!card || card->kind != "opening-recovery") << c.name;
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
  EXPECT_EQ(opening->kind, "opening");
  EXPECT_FALSE(arrows(opening->primitives).empty());

  game.request().interaction.hoveredSquare = *chess::parseSquareName("e4");
  auto threat = game.card();
  ASSERT_TRUE(threat);
  EXPECT_EQ(threat->kind, "threat") << "the threat comes before the opening";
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
  EXPECT_EQ(preMove->kind, "pre-move") << "the pre-move card comes before the threat";
  EXPECT_EQ(arrows(preMove->primitives),
            (std::vector<std::string>{"pre-move-line tactic-own e4-d5 #1", "pre-move-line tactic-opponent d8-d5 #2"}));

  // A finished game shows its end whatever else is asked.
  Game mate({"f2f3", "e7e5", "g2g4", "d8h4"});
  mate.request().interaction.hoveredSquare = *chess::parseSquareName("e1");
  auto end = mate.card();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, "checkmate");
  EXPECT_TRUE(end->primitives.empty());
}

TEST(CardOrder, TheSceneCarriesTheCardAndOnlyItsArrows) {
  Game game(kNajdorf);
  json::Value result = buildSceneResult("m", game.request(), planScene(game.request(), game.scene()), game.scene(),
                                        AnalysisState{}, nullptr);
  EXPECT_EQ(panelCardKind(result), "opening");
  const json::Value& scene = *json::find(result, "scene");
  std::vector<std::string> lineFamilies;
  for (const json::Value& p : json::find(scene, "primitives")->asArray()) {
    if (field(p, "kind") == "arrow" && field(p, "role").rfind("pressure-", 0) != 0) lineFamilies.push_back(field(p, "role"));
  }
  EXPECT_EQ(lineFamilies, std::vector<std::string>(4, "opening-choice"));
  EXPECT_EQ(field(*json::find(scene, "runtime"), "openingName"), "Sicilian Defense");

  game.request().preferences.locale = "ko";
  json::Value korean = buildSceneResult("m", game.request(), planScene(game.request(), game.scene()), game.scene(),
                                        AnalysisState{}, nullptr);
  EXPECT_EQ(field(*json::find(*json::find(korean, "scene"), "runtime"), "openingName"), "시실리안 디펜스");
}

}  // namespace
}  // namespace tarn::scene
