#include "text/locale.h"

#include "text/label_tables.h"

namespace tarn::text {
namespace {

// "xx", or "xx-" followed by anything.
bool isLanguage(std::string_view locale, std::string_view language) {
  return locale == language || (locale.size() >= 3 && locale.substr(0, 2) == language && locale[2] == '-');
}

}  // namespace

std::size_t labelLocaleIndex(std::string_view locale) {
  if (isLanguage(locale, "ko")) return 0;
  if (isLanguage(locale, "en")) return 1;
  if (isLanguage(locale, "ja")) return 2;
  if (locale == "zh-TW" || locale == "zh-HK") return 4;
  if (isLanguage(locale, "zh")) return 3;
  if (isLanguage(locale, "es")) return 5;
  if (isLanguage(locale, "fr")) return 6;
  if (isLanguage(locale, "de")) return 7;
  if (isLanguage(locale, "pt")) return 8;
  if (isLanguage(locale, "ru")) return 9;
  return 1;
}

std::size_t localeTextIndex(std::string_view locale) { return labelLocaleIndex(locale); }

const LocaleText& localeTextEntry(std::string_view locale) { return tables::kLocaleTexts[localeTextIndex(locale)]; }

}  // namespace tarn::text
