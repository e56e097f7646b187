// Locale resolution: which of the ten text columns a request's locale reads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarn::text {

// Korean, English, Japanese, Simplified Chinese, Traditional Chinese, Spanish,
// French, German, Brazilian Portuguese, Russian.
inline constexpr std::size_t kColumnCount = 10;
using LabelTexts = std::array<std::string_view, kColumnCount>;

struct LocaleText {
  std::string_view code;
  std::string_view stalemateSentence;
  // The difference from the best move, a template with the number as {n}.
  std::string_view differenceSentence;
};

// The column of every text: exact, case-sensitive prefix rules; every
// unknown code reads English.
std::size_t labelLocaleIndex(std::string_view locale);
// The entry of the column, so that piece names, game-end words, section
// headings and fixed sentences never read another language than the labels
// beside them (zh-HK, zh and pt find their own columns, not English).
const LocaleText& localeTextEntry(std::string_view locale);
// The column of that entry: the same as labelLocaleIndex.
std::size_t localeTextIndex(std::string_view locale);

}  // namespace tarn::text
