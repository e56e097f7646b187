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
  std::string_view lossPrefix;
  std::string_view lossSuffix;
};

// The column for the label tables: exact, case-sensitive prefix rules; every
// unknown code reads English.
std::size_t labelLocaleIndex(std::string_view locale);
// The entry for the piece names, game-end words, section headings and fixed
// sentences: the whole code, then its part before the first "-", then English.
const LocaleText& localeTextEntry(std::string_view locale);
// The column of that entry.
std::size_t localeTextIndex(std::string_view locale);

}  // namespace tarn::text
