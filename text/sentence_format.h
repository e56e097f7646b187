// Sentences with named placeholders: one whole template per text column, so
// each language orders its own words around the numbers and labels, and
// counted words take the plural form their language needs.
//
// A template is plain text with placeholders in the plural syntax of ICU
// MessageFormat (no selects, offsets or exact-value branches):
//   {name}                                         the argument's text
//   {name, plural, one {…} few {…} many {…} other {…}}
//       the branch of the argument's plural category in the column's
//       language, else the "other" branch; "#" in a branch is the argument's text
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/locale.h"

namespace tarn::text {

enum class PluralCategory { kOne, kFew, kMany, kOther };

// The branch keyword of a category: "one", "few", "many", "other".
std::string_view pluralKeyword(PluralCategory category);

// What a plural rule reads of a number: its integer digits, how many fraction
// digits are shown and their value (1.2 is {1, 1, 2}); the sign is ignored.
struct PluralOperands {
  std::uint64_t integer = 0;
  int fractionDigits = 0;
  std::uint64_t fraction = 0;
};

// The CLDR cardinal category of `n` in the column's language: English and
// German "one" for 1 only; Spanish for exactly 1 (1.0 too); French and
// Portuguese for an integer part of 0 or 1; Russian one/few/many for whole
// numbers and "other" for fractions; Korean, Japanese and Chinese always
// "other". (The "many" of Spanish, French and Portuguese for millions is left
// out: no text counts that far.)
PluralCategory pluralCategory(std::size_t column, const PluralOperands& n);
// The categories the column's language tells apart, "other" last.
std::vector<PluralCategory> pluralCategories(std::size_t column);

// One value for a template: its text and, when it can choose a plural
// branch, the number it stands for.
struct TextArg {
  std::string_view name;
  std::string text;
  std::optional<PluralOperands> count;
};
TextArg textArg(std::string_view name, std::string text);
TextArg countArg(std::string_view name, std::int64_t n);
// A number of pawns as every display text writes it: one decimal with the
// column's decimal separator (a comma in Spanish, French, German, Portuguese
// and Russian) and, in French and Russian, the minus sign "−" before a
// negative value; counted as a decimal for plural choices.
TextArg pawnsArg(std::string_view name, std::int64_t centipawns, std::size_t column);

// `pattern` with its placeholders filled for the column. A placeholder whose
// argument is missing, or that cannot be read, stays as written.
std::string formatSentence(std::size_t column, std::string_view pattern, std::initializer_list<TextArg> args);
// The template of the locale's column (label resolution), filled.
std::string formatSentence(std::string_view locale, const LabelTexts& templates, std::initializer_list<TextArg> args);

// A template's placeholders as written: "{n}" and "{n, plural, …}" give "n".
std::vector<std::string> placeholderNames(std::string_view pattern);
// The branch keywords of every plural placeholder of `pattern`, one list per
// placeholder; an unreadable one gives an empty list.
std::vector<std::vector<std::string>> pluralBranches(std::string_view pattern);

}  // namespace tarn::text
