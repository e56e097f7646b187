// No panel card mixes two languages: every text of every card kind reads in
// the request's column, or the whole card reads English where its book texts
// exist only in Korean and English.
#include <gtest/gtest.h>

#include "json/json.h"
#include "scene/card_gallery.h"
#include "support/text_scripts.h"
#include "text/locale.h"

namespace tarn::scene {
namespace {

constexpr const char* kLocales[] = {"ko", "en", "ja",    "zh-CN", "zh-HK", "zh-TW", "zh", "es",
                                    "fr", "de", "pt-BR", "pt",    "ru",    "ko-KR", "xx"};

std::string faults(const std::vector<std::string>& texts, std::size_t column) {
  std::string out;
  for (const std::string& t : texts) {
    const std::string fault = testing_support::scriptFault(t, column);
    if (!fault.empty()) out += fault + "\n";
  }
  return out;
}

TEST(CardLanguages, EveryCardReadsInOneColumn) {
  const std::size_t english = text::labelLocaleIndex("en");
  for (const char* locale : kLocales) {
    const std::size_t column = text::labelLocaleIndex(locale);
    const bool bookTextsHere = column == english || column == text::labelLocaleIndex("ko");
    for (const testing::GalleryCard& card : testing::cardGallery(locale)) {
      SCOPED_TRACE(std::string(locale) + ", " + card.name);
      ASSERT_TRUE(card.card.isObject()) << "the fixture gives its card";
      const std::vector<std::string> texts = testing::cardTexts(card.card);
      const std::size_t expected = card.bookTexts && !bookTextsHere ? english : column;
      EXPECT_EQ(faults(texts, expected), "");
    }
  }
}

TEST(CardLanguages, NoDisplayTextHoldsASpaceAtEitherEnd) {
  for (const char* locale : kLocales) {
    for (const testing::GalleryCard& card : testing::cardGallery(locale)) {
      for (const std::string& t : testing::cardTexts(card.card)) {
        EXPECT_TRUE(!t.empty() && t.front() != ' ' && t.back() != ' ' && t.find("  ") == std::string::npos)
            << locale << ", " << card.name << ": \"" << t << "\"";
      }
    }
  }
}

// The checker itself: what a mixed card looked like.
TEST(CardLanguages, TheCheckerSeesEachKindOfMix) {
  using testing_support::scriptFault;
  const std::size_t zhHk = text::labelLocaleIndex("zh-HK"), zhCn = text::labelLocaleIndex("zh-CN"),
                    ja = text::labelLocaleIndex("ja"), ru = text::labelLocaleIndex("ru"),
                    fr = text::labelLocaleIndex("fr"), ko = text::labelLocaleIndex("ko");
  EXPECT_NE(scriptFault("Checkmate", zhHk), "");
  EXPECT_NE(scriptFault("Main line", ru), "");
  EXPECT_NE(scriptFault("主要变化", zhHk), "") << "Simplified in the Traditional column";
  EXPECT_NE(scriptFault("主要變化", zhCn), "") << "Traditional in the Simplified column";
  EXPECT_NE(scriptFault("Sicilian Defense · Najdorf", ja), "");
  EXPECT_NE(scriptFault("The opponent left the previous opening", fr), "");
  EXPECT_NE(scriptFault("浮き駒", ko), "");
  EXPECT_EQ(scriptFault("X線攻撃 · Nxd5+", ja), "");
  EXPECT_EQ(scriptFault("1.e4 c5 2.Nf3 d6 3...a6 O-O-O", zhHk), "");
  EXPECT_EQ(scriptFault("Qxd5 · Оценка -8.2 · Грубая ошибка", ru), "");
  EXPECT_EQ(scriptFault("Pièce en prise · c4", fr), "");
}

}  // namespace
}  // namespace tarn::scene
