#include <gtest/gtest.h>

#include "text/card_sentences.h"
#include "text/labels.h"
#include "text/locale.h"

namespace tarn::text {
namespace {

TEST(Locale, LabelResolution) {
  struct Case {
    const char* locale;
    std::size_t column;
  } cases[] = {{"ko", 0},    {"ko-KR", 0},  {"kor", 1},   {"en", 1},    {"EN", 1},   {"", 1},      {"ja-JP", 2},
               {"zh", 3},    {"zh-CN", 3},  {"zh-tw", 3}, {"zh-Hant", 3}, {"zh-TW", 4}, {"zh-HK", 4}, {"Zh-TW", 1},
               {"es-MX", 5}, {"fr", 6},     {"de-AT", 7}, {"pt", 8},    {"pt-PT", 8}, {"pt-BR", 8}, {"ru", 9},
               {"it", 1},    {"k", 1}};
  for (const Case& c : cases) EXPECT_EQ(labelLocaleIndex(c.locale), c.column) << c.locale;
}

TEST(Locale, LocaleTextResolution) {
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {{"ko-KR", "ko"}, {"zh-HK", "zh-TW"}, {"zh", "zh-CN"}, {"pt", "pt-BR"}, {"pt-PT", "pt-BR"},
               {"pt-BR", "pt-BR"}, {"zh-TW", "zh-TW"}, {"de-CH", "de"}, {"", "en"}, {"xx", "en"}, {"zh-tw", "zh-CN"}};
  for (const Case& c : cases) {
    EXPECT_EQ(localeTextEntry(c.locale).code, c.code) << c.locale;
    EXPECT_EQ(localeTextIndex(c.locale), labelLocaleIndex(c.locale)) << c.locale << ": one column for every text";
  }
}

TEST(Labels, MixedLocalesReadTheirOwnColumns) {
  // zh-HK, zh and pt read their own columns for labels, piece names,
  // headings and game-end words alike, never English beside them.
  EXPECT_EQ(verdictLabel("zh-HK", "blunder"), "嚴重失誤");
  EXPECT_EQ(pieceName("zh-HK", chess::kKnight), "馬");
  EXPECT_EQ(sectionHeading("zh-HK", 1), "相關開局");
  EXPECT_EQ(sectionHeading("zh-HK", 2), "主要變化");
  EXPECT_EQ(gameEndWord("zh-HK", true), "將死");
  EXPECT_EQ(verdictLabel("zh", "blunder"), "严重失误");
  EXPECT_EQ(pieceName("zh", chess::kQueen), "后");
  EXPECT_EQ(verdictLabel("pt", "best"), "Melhor lance");
  EXPECT_EQ(pieceName("pt", chess::kRook), "torre");
  EXPECT_EQ(verdictLabel("ko-KR", "book"), "오프닝 정석");
  EXPECT_EQ(pieceName("ko-KR", chess::kBishop), "비숍");
  EXPECT_EQ(sectionHeading("ko-KR", 2), "주요 수순");
  EXPECT_EQ(verdictLabel("zh-tw", "good"), "好棋");
  EXPECT_EQ(lineRoleLabel("fr", "structural-evidence"), "Axe d’attaque");
}

TEST(Labels, UnknownKeysAndFallbacks) {
  for (const char* locale : {"ko", "en", "ru", "zh-TW"}) {
    EXPECT_EQ(verdictLabel(locale, "sparkly"), "sparkly");
    EXPECT_EQ(lineRoleLabel(locale, "sparkly"), "sparkly");
    EXPECT_EQ(panelLabel(locale, "sparkly"), "sparkly");
  }
  EXPECT_EQ(riskLabel("en", "sparkly"), "Tactical risk");
  EXPECT_EQ(riskLabel("ja", "skewer"), "串刺し");
  EXPECT_EQ(panelLabel("en", "blunder"), "Blunder") << "falls through to the verdict table";
  EXPECT_EQ(panelLabel("en", "theory"), "Book position");
  EXPECT_EQ(panelLabel("de", "theory"), "Theoriestellung");
  EXPECT_EQ(panelLabel("de", "advice-12-of-40"), "Tipp 12/40");
  EXPECT_EQ(panelLabel("en", "advice-2-of-3"), "Advice 2/3");
  EXPECT_EQ(panelLabel("en", "advice-x-of-3"), "advice-x-of-3");
  EXPECT_EQ(panelLabel("en", "advice-3"), "advice-3");
  EXPECT_EQ(panelLabel("en", "advice--of-3"), "advice--of-3");
  EXPECT_EQ(pieceName("en", 0), "king");
  EXPECT_EQ(pieceName("de", 9), "König");
  EXPECT_EQ(planSectionHeading("en", 4), "");
  EXPECT_EQ(planSectionHeading("es", 3), "Estructura de peones y rupturas");
  EXPECT_EQ(dangerHeading("en", 1), "Opponent's best defense");
  EXPECT_EQ(endingHeading("ru", 0), "Результат партии");
  EXPECT_EQ(endingHeading("en", -1), "");
  EXPECT_EQ(panelHeading("en", "Opening choice stage"), "Opening choices");
  EXPECT_EQ(panelHeading("en", "Opening choice"), "Opening choice");
  EXPECT_EQ(choiceHeading("ja", true), "第一候補");
  EXPECT_EQ(gameEndWord("xx", true), "Checkmate");
  EXPECT_EQ(gameEndWord("fr-CA", false), "Pat");
}

TEST(Labels, NumbersAndMoveLines) {
  struct Case {
    std::int64_t cp;
    const char* text;
  } cases[] = {{35, "0.4"}, {-120, "-1.2"}, {0, "0.0"}, {-35, "-0.4"}, {4, "0.0"}, {-4, "0.0"}, {1234, "12.3"},
               {99999, "1000.0"}};
  for (const Case& c : cases) EXPECT_EQ(formatPawns(c.cp), c.text) << c.cp;
  EXPECT_EQ(differencePhrase("en", 120), "The difference from the best move is 1.2 points.");
  EXPECT_EQ(differencePhrase("ko", 120), "최선의 수 대비 1.2점 차이입니다.");
  MoveLineText line{{"Nf3", "d5", "g3"}, 35, 120, std::string("mistake"), std::nullopt};
  EXPECT_EQ(moveLineText("en", line), "Nf3 → d5 → g3 · Evaluation 0.4 · Loss 1.2 · Mistake");
  line.verdictLabel = "Custom";
  line.lossCp.reset();
  EXPECT_EQ(moveLineText("de", line), "Nf3 → d5 → g3 · Bewertung 0,4 · Custom");
  EXPECT_EQ(stalemateSentence("es-AR"),
            "El rival no está en jaque, pero no tiene jugadas legales: tablas por ahogado.");
}

}  // namespace
}  // namespace tarn::text

namespace tarn::text {
namespace {

// Every card sentence has a text in each of the ten columns.
TEST(CardSentences, EveryColumnHasItsText) {
  struct Sentence {
    const char* name;
    const LabelTexts& texts;
  };
  const Sentence sentences[] = {
      {"checkmate last move", cards::kCheckmateLastMove},    {"current checkmate", cards::kCurrentPositionIsCheckmate},
      {"checkmate why", cards::kCheckmateExplanation},       {"stalemate result", cards::kStalemateResult},
      {"stalemate why", cards::kStalemateExplanation},       {"one node", cards::kOneNode},
      {"confirmed threat", cards::kConfirmedThreatSentence}, {"structural threat", cards::kStructuralThreatSentence},
      {"deviation heading", cards::kOpeningDeviationHeading}, {"opponent left", cards::kOpponentLeftOpening},
      {"recovery", cards::kOpeningRecovery},                 {"recommended move", cards::kRecommendedMove},
      {"suggested line", cards::kSuggestedLineHeading},      {"progress", cards::kProgress},
  };
  for (const Sentence& s : sentences) {
    for (std::size_t column = 0; column < kColumnCount; ++column) {
      EXPECT_FALSE(s.texts[column].empty()) << s.name << " column " << column;
    }
  }
  EXPECT_EQ(cards::kOneNode[labelLocaleIndex("zh-HK")], "1個節點") << "zh-HK reads the Traditional column";
  EXPECT_EQ(cards::kOneNode[labelLocaleIndex("zh-CN")], "1个节点");
}

}  // namespace
}  // namespace tarn::text
