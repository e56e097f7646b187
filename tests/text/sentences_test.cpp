// Sentences around numbers and labels: plural forms per language, labels
// that need no agreement, and tables whose texts a value can be joined to.
#include <gtest/gtest.h>

#include <set>

#include "text/card_sentences.h"
#include "text/forced_line_sentences.h"
#include "text/label_tables.h"
#include "text/labels.h"
#include "text/locale.h"
#include "text/sentence_format.h"

namespace tarn::text {
namespace {

std::size_t column(const char* locale) { return labelLocaleIndex(locale); }

TEST(PluralRules, CldrCardinalCategories) {
  using C = PluralCategory;
  struct Case {
    const char* locale;
    PluralOperands n;
    C expected;
  } cases[] = {
      {"en", {1, 0, 0}, C::kOne},    {"en", {0, 0, 0}, C::kOther},    {"en", {2, 0, 0}, C::kOther},
      {"en", {1, 1, 0}, C::kOther},  {"de", {1, 0, 0}, C::kOne},      {"de", {21, 0, 0}, C::kOther},
      {"es", {1, 0, 0}, C::kOne},    {"es", {1, 1, 0}, C::kOne},      {"es", {1, 1, 5}, C::kOther},
      {"es", {0, 0, 0}, C::kOther},  {"fr", {0, 0, 0}, C::kOne},      {"fr", {1, 0, 0}, C::kOne},
      {"fr", {1, 1, 5}, C::kOne},    {"fr", {2, 0, 0}, C::kOther},    {"pt-BR", {0, 0, 0}, C::kOne},
      {"pt-BR", {1, 1, 5}, C::kOne}, {"pt-BR", {2, 0, 0}, C::kOther}, {"ru", {1, 0, 0}, C::kOne},
      {"ru", {21, 0, 0}, C::kOne},   {"ru", {11, 0, 0}, C::kMany},    {"ru", {2, 0, 0}, C::kFew},
      {"ru", {4, 0, 0}, C::kFew},    {"ru", {22, 0, 0}, C::kFew},     {"ru", {12, 0, 0}, C::kMany},
      {"ru", {14, 0, 0}, C::kMany},  {"ru", {5, 0, 0}, C::kMany},     {"ru", {0, 0, 0}, C::kMany},
      {"ru", {111, 0, 0}, C::kMany}, {"ru", {1, 1, 5}, C::kOther},    {"ko", {1, 0, 0}, C::kOther},
      {"ja", {1, 0, 0}, C::kOther},  {"zh-CN", {1, 0, 0}, C::kOther}, {"zh-HK", {2, 0, 0}, C::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pluralKeyword(pluralCategory(column(c.locale), c.n)), pluralKeyword(c.expected))
        << c.locale << " " << c.n.integer << "." << c.n.fraction << " (" << c.n.fractionDigits << " digits)";
  }
}

// Each plural category of each language that has it, in the card sentences
// that count moves, plies and points.
TEST(CountedSentences, EachLanguageTakesItsPluralForm) {
  struct Case {
    const char* locale;
    std::int64_t count;
    const char* sentence;
  } mates[] = {
      {"en", 1, "Forced mate within 1 move"},
      {"en", 3, "Forced mate within 3 moves"},
      {"de", 1, "Erzwungenes Matt innerhalb von 1 Zug"},
      {"de", 2, "Erzwungenes Matt innerhalb von 2 Zügen"},
      {"es", 1, "Mate forzado en un máximo de 1 jugada"},
      {"es", 4, "Mate forzado en un máximo de 4 jugadas"},
      {"fr", 1, "Mat forcé en 1 coup au plus"},
      {"fr", 2, "Mat forcé en 2 coups au plus"},
      {"pt-BR", 1, "Mate forçado em até 1 lance"},
      {"pt-BR", 2, "Mate forçado em até 2 lances"},
      {"ru", 1, "Форсированный мат не более чем за 1 ход"},
      {"ru", 3, "Форсированный мат не более чем за 3 хода"},
      {"ru", 5, "Форсированный мат не более чем за 5 ходов"},
      {"ru", 11, "Форсированный мат не более чем за 11 ходов"},
      {"ru", 21, "Форсированный мат не более чем за 21 ход"},
      {"ru", 22, "Форсированный мат не более чем за 22 хода"},
      {"ko", 1, "강제 메이트 · 1수 이내"},
      {"ko", 3, "강제 메이트 · 3수 이내"},
      {"ja", 2, "強制メイト · 2手以内"},
      {"zh-CN", 2, "强制将死 · 2步以内"},
      {"zh-HK", 2, "強制將死 · 2步以內"},
  };
  for (const Case& c : mates) {
    EXPECT_EQ(formatSentence(c.locale, forced_line::kForcedMateWithin, {countArg("n", c.count)}), c.sentence)
        << c.locale << " " << c.count;
  }
  EXPECT_EQ(formatSentence("de", forced_line::kMatingAttackWithin, {countArg("n", 1)}),
            "Mattangriff · beispielhafte Variante in 1 Zug");

  Case plies[] = {
      {"en", 1, "Material edge through the next ply · at least +3.2"},
      {"en", 5, "Material edge through the next 5 ply · at least +3.2"},
      {"de", 1, "Materialvorteil über den nächsten Halbzug · mindestens +3,2"},
      {"de", 5, "Materialvorteil über die nächsten 5 Halbzüge · mindestens +3,2"},
      {"es", 1, "Ventaja material durante la próxima media jugada · al menos +3,2"},
      {"es", 3, "Ventaja material durante las próximas 3 medias jugadas · al menos +3,2"},
      {"fr", 1, "Avantage matériel sur le prochain demi-coup · au moins +3,2"},
      {"fr", 5, "Avantage matériel sur les 5 prochains demi-coups · au moins +3,2"},
      {"pt-BR", 1, "Vantagem material no próximo meio-lance · pelo menos +3,2"},
      {"pt-BR", 5, "Vantagem material nos próximos 5 meios-lances · pelo menos +3,2"},
      {"ru", 1, "Материальный перевес на 1 полуход вперёд · не менее +3,2"},
      {"ru", 3, "Материальный перевес на 3 полухода вперёд · не менее +3,2"},
      {"ru", 5, "Материальный перевес на 5 полуходов вперёд · не менее +3,2"},
      {"ko", 5, "다음 5반수 동안 기물 우위 · 최소 +3.2"},
  };
  for (const Case& c : plies) {
    EXPECT_EQ(formatSentence(c.locale, forced_line::kMaterialEdgeThrough,
                             {countArg("n", c.count), pawnsArg("gain", 320, column(c.locale))}),
              c.sentence)
        << c.locale << " " << c.count;
  }

  // Points are written with one decimal, so the fraction rules decide.
  Case points[] = {
      {"en", 120, "The difference from the best move is 1.2 points."},
      {"en", 100, "The difference from the best move is 1.0 points."},
      {"de", 120, "Der Abstand zum besten Zug beträgt 1,2 Punkte."},
      {"es", 100, "La diferencia con la mejor jugada es de 1,0 puntos."},
      {"es", 120, "La diferencia con la mejor jugada es de 1,2 puntos."},
      {"fr", 40, "L’écart avec le meilleur coup est de 0,4 point."},
      {"fr", 150, "L’écart avec le meilleur coup est de 1,5 point."},
      {"fr", 250, "L’écart avec le meilleur coup est de 2,5 points."},
      {"pt-BR", 150, "A diferença para o melhor lance é de 1,5 ponto."},
      {"pt-BR", 820, "A diferença para o melhor lance é de 8,2 pontos."},
      {"ru", 120, "Разница с лучшим ходом — 1,2 пешки."},
      {"ru", 500, "Разница с лучшим ходом — 5,0 пешки."},
      {"ko", 120, "최선의 수 대비 1.2점 차이입니다."},
      {"zh-HK", 120, "與最佳著法相差1.2分。"},
  };
  for (const Case& c : points) EXPECT_EQ(differencePhrase(c.locale, c.count), c.sentence) << c.locale << " " << c.count;
}

// A risk label joined to a threat sentence needs no gender, number or
// article to agree with it in any language.
TEST(ThreatSentences, TheLabelNeedsNoAgreement) {
  struct Case {
    const char* locale;
    const char* sentence;
  } cases[] = {
      {"ko",
       "수비 없는 기물: 상대가 다음 수순에서 이를 이용할 수 있습니다. 먼저 체크, 잡기, 위협 순서로 응수를 살펴보세요."},
      {"en",
       "Hanging piece: the opponent can use it in the continuation. Look first for checks, captures, and threats."},
      {"ja", "浮き駒を相手は次の手順で利用できます。まずチェック、駒取り、脅威の順に応手を見てください。"},
      {"zh-CN", "无保护棋子可被对手在后续变化中直接利用。请先检查将军、吃子和威胁。"},
      {"zh-HK", "無保護棋子可被對手在後續變化中直接利用。請先檢查將軍、吃子和威脅。"},
      {"es",
       "Pieza indefensa: el rival puede sacar partido de ello en la continuación. Busca primero jaques, capturas y "
       "amenazas."},
      {"fr",
       "Pièce en prise : l’adversaire peut l’exploiter dans la suite. Cherchez d’abord les échecs, prises et "
       "menaces."},
      {"de",
       "Ungedeckte Figur: Der Gegner kann das in der Fortsetzung ausnutzen. Prüfe zuerst Schachs, Schlagzüge und "
       "Drohungen."},
      {"pt-BR",
       "Peça solta: o adversário pode aproveitar isso na continuação. Procure primeiro xeques, capturas e "
       "ameaças."},
      {"ru",
       "Фигура под боем: соперник может воспользоваться этим в продолжении. Сначала ищите шахи, взятия и угрозы."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        formatSentence(c.locale, cards::kConfirmedThreatSentence, {textArg("label", riskLabel(c.locale, "hanging"))}),
        c.sentence)
        << c.locale;
  }
}

TEST(SentenceFormat, PlaceholdersBranchesAndWhatStaysAsWritten) {
  const std::size_t en = column("en"), ru = column("ru");
  struct Case {
    std::size_t column;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {en, "{a} and {b}", "x and 7"},
      {en, "{b, plural, one {# item} other {# items of {a}}}", "7 items of x"},
      {en, "{missing} stays", "{missing} stays"},
      {en, "{a, plural, one {x} other {y}}", "{a, plural, one {x} other {y}}"},  // a text, not a count
      {en, "{b, select, one {x}}", "{b, select, one {x}}"},
      {en, "open {b", "open {b"},
      {en, "no placeholder", "no placeholder"},
      {ru, "{b, plural, one {один} few {несколько} other {прочее}}", "прочее"},  // no "many" branch: "other"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatSentence(c.column, c.pattern, {textArg("a", "x"), countArg("b", 7)}), c.expected) << c.pattern;
  }
  EXPECT_EQ(pawnsArg("n", -35, column("de")).text, "-0,4");
  EXPECT_EQ(pawnsArg("n", -35, en).text, "-0.4");
  EXPECT_EQ(pawnsArg("n", -35, column("fr")).text, "\u22120,4");
  EXPECT_EQ(pawnsArg("n", -820, column("ru")).text, "\u22128,2");
  EXPECT_EQ(pawnsArg("n", -4, column("ru")).text, "0,0") << "a value that rounds to zero has no sign";
  EXPECT_EQ(formatSentence(column("ru"), "{n, plural, one {# пешка} few {# пешки} many {# пешек} other {# пешки}}",
                           {pawnsArg("n", -100, column("ru"))}),
            "\u22121,0 пешки")
      << "the sign does not change the plural form";
}

struct Table {
  const char* name;
  std::vector<const LabelTexts*> rows;
};

// Every table of display texts, row by row.
std::vector<Table> displayTables() {
  auto rowsOf = [](const auto& table) {
    std::vector<const LabelTexts*> rows;
    for (const auto& row : table) {
      if constexpr (std::is_same_v<std::decay_t<decltype(row)>, tables::LabelRow>) {
        rows.push_back(&row.texts);
      } else {
        rows.push_back(&row);
      }
    }
    return rows;
  };
  return {
      {"verdicts", rowsOf(tables::kVerdictLabels)},
      {"line roles", rowsOf(tables::kLineRoleLabels)},
      {"panel labels", rowsOf(tables::kPanelLabels)},
      {"risks", rowsOf(tables::kRiskLabels)},
      {"plan headings", rowsOf(tables::kPlanSectionHeadings)},
      {"danger headings", rowsOf(tables::kDangerHeadings)},
      {"ending headings", rowsOf(tables::kEndingHeadings)},
      {"section headings", rowsOf(tables::kSectionHeadings)},
      {"piece names", rowsOf(tables::kPieceNames)},
      {"single rows",
       {&tables::kOtherRiskLabel, &tables::kOpeningChoiceStageHeading, &tables::kMainChoiceHeading,
        &tables::kAlternativeChoiceHeading, &tables::kEvaluationTemplate, &tables::kLossTemplate,
        &tables::kTheoryMoveSentences, &tables::kAdviceTemplates}},
      {"cards",
       {&cards::kCheckmateLastMove, &cards::kCurrentPositionIsCheckmate, &cards::kCheckmateExplanation,
        &cards::kStalemateResult, &cards::kStalemateExplanation, &cards::kOneNode, &cards::kConfirmedThreatSentence,
        &cards::kStructuralThreatSentence, &cards::kOpeningDeviationHeading, &cards::kOpponentLeftOpening,
        &cards::kOpeningRecovery, &cards::kRecommendedMove, &cards::kSuggestedLineHeading, &cards::kProgress,
        &cards::kConfirmedOpportunitySentence, &cards::kStructuralOpportunitySentence}},
      {"forced line",
       {&forced_line::kForcedMateWithin, &forced_line::kMatingAttackWithin, &forced_line::kMaterialEdgeThrough,
        &forced_line::kMaterialRetained, &forced_line::kBestDefenseExample}},
  };
}

// Not empty, no space (nor a no-break space) at either end, no double space.
bool trimmed(std::string_view s) {
  constexpr std::string_view kNoBreak = "\u00a0";
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !s.empty() && !space(s.front()) && !space(s.back()) && s.substr(0, kNoBreak.size()) != kNoBreak &&
         (s.size() < kNoBreak.size() || s.substr(s.size() - kNoBreak.size()) != kNoBreak) &&
         s.find("  ") == std::string_view::npos;
}

TEST(DisplayTexts, NoColumnHoldsASpaceAtEitherEnd) {
  for (const Table& table : displayTables()) {
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      for (std::size_t c = 0; c < kColumnCount; ++c) {
        EXPECT_TRUE(trimmed((*table.rows[row])[c]))
            << table.name << " row " << row << " column " << c << ": \"" << (*table.rows[row])[c] << "\"";
      }
    }
  }
  for (const LocaleText& entry : tables::kLocaleTexts) {
    EXPECT_TRUE(trimmed(entry.stalemateSentence)) << entry.code;
    EXPECT_TRUE(trimmed(entry.differenceSentence)) << entry.code;
  }
}

// French typography sets the apostrophe as ’; a typed ' slips in easily.
TEST(DisplayTexts, FrenchUsesTheTypographicApostrophe) {
  const std::size_t fr = column("fr");
  for (const Table& table : displayTables()) {
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      EXPECT_EQ((*table.rows[row])[fr].find('\''), std::string_view::npos)
          << table.name << " row " << row << ": \"" << (*table.rows[row])[fr] << "\"";
    }
  }
  EXPECT_EQ(tables::kLocaleTexts[fr].stalemateSentence.find('\''), std::string_view::npos);
  EXPECT_EQ(tables::kLocaleTexts[fr].differenceSentence.find('\''), std::string_view::npos);
}

// Each column's template names the same values as the English one, and each
// of its plural choices has exactly the branches its language tells apart.
TEST(DisplayTexts, EveryColumnFillsTheSameValuesWithItsOwnPluralBranches) {
  auto expectSound = [](const std::string& where, const std::array<std::string_view, kColumnCount>& texts) {
    const std::vector<std::string> english = placeholderNames(texts[column("en")]);
    const std::set<std::string> wanted(english.begin(), english.end());
    for (std::size_t c = 0; c < kColumnCount; ++c) {
      const std::vector<std::string> names = placeholderNames(texts[c]);
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), wanted) << where << " column " << c;
      std::vector<std::string> categories;
      for (PluralCategory category : pluralCategories(c)) categories.emplace_back(pluralKeyword(category));
      for (const std::vector<std::string>& branches : pluralBranches(texts[c])) {
        EXPECT_EQ(branches, categories) << where << " column " << c << ": \"" << texts[c] << "\"";
      }
    }
  };
  for (const Table& table : displayTables()) {
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      expectSound(std::string(table.name) + " row " + std::to_string(row), *table.rows[row]);
    }
  }
  std::array<std::string_view, kColumnCount> differences;
  for (std::size_t c = 0; c < kColumnCount; ++c) differences[c] = tables::kLocaleTexts[c].differenceSentence;
  expectSound("difference sentence", differences);
}

}  // namespace
}  // namespace tarn::text
