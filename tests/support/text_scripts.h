// Which writing systems a display text uses, to tell whether it belongs to a
// text column: Hangul for Korean, kana and Han for Japanese, Han for Chinese
// (Simplified and Traditional told apart by the characters only one of the
// two columns uses), Cyrillic for Russian, Latin for the rest (English told
// apart by words none of the other Latin columns use). Chess notation (SAN,
// move numbers, squares, ECO codes) belongs to every column.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/label_tables.h"
#include "text/locale.h"

namespace tarn::testing_support {

inline std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

inline bool isLatin(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}
inline bool isHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
inline bool isKana(char32_t c) { return c >= 0x3040 && c <= 0x30FF && c != 0x30FB; }
inline bool isHan(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }
inline bool isCyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

// A word of chess notation: "e4", "Nxd5+", "O-O", "12.Nf3", "3...a6", "Ra8#.", "B90", "1/2".
inline bool isNotation(std::string_view w) {
  while (!w.empty() && (w.back() == '.' || w.back() == '+' || w.back() == '#')) w.remove_suffix(1);
  std::size_t i = 0;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  if (i > 0 && i < w.size() && w[i] == '.') {
    while (i < w.size() && w[i] == '.') ++i;
    w = w.substr(i);
  } else {
    i = 0;
  }
  if (w.empty()) return true;
  if (w == "O-O" || w == "O-O-O") return true;
  if (w.size() == 3 && w[0] >= 'A' && w[0] <= 'E' && std::isdigit(static_cast<unsigned char>(w[1])) &&
      std::isdigit(static_cast<unsigned char>(w[2]))) {
    return true;
  }
  const std::string_view chars = "KQRBNabcdefghx12345678=";
  return w.find_first_not_of(chars) == std::string_view::npos && w.find_first_of("12345678") != std::string_view::npos;
}

// The words of `text` split at spaces and the separators the cards use.
inline std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (const char c : text) {
    if (c == ' ' || c == ',' || c == ':' || c == ';' || c == '(' || c == ')' || c == '"') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The characters that appear in one Chinese column's tables but never in the other's.
inline std::set<char32_t> chineseOnlyIn(std::size_t column) {
  const std::size_t other = column == 3 ? 4 : 3;
  std::set<char32_t> mine, theirs;
  auto collect = [&](const text::LabelTexts& row) {
    for (char32_t c : codePoints(row[column])) mine.insert(c);
    for (char32_t c : codePoints(row[other])) theirs.insert(c);
  };
  namespace t = text::tables;
  for (const auto& r : t::kVerdictLabels) collect(r.texts);
  for (const auto& r : t::kLineRoleLabels) collect(r.texts);
  for (const auto& r : t::kPanelLabels) collect(r.texts);
  for (const auto& r : t::kRiskLabels) collect(r.texts);
  for (const auto& r : t::kPlanSectionHeadings) collect(r);
  for (const auto& r : t::kDangerHeadings) collect(r);
  for (const auto& r : t::kEndingHeadings) collect(r);
  for (const auto& r : t::kSectionHeadings) collect(r);
  collect(t::kTheoryMoveSentences);
  collect(t::kOpeningChoiceStageHeading);
  std::set<char32_t> only;
  for (char32_t c : mine) {
    if (!theirs.count(c) && isHan(c)) only.insert(c);
  }
  return only;
}

// Empty when `text` reads as written for `column`, else what does not fit.
inline std::string scriptFault(std::string_view text, std::size_t column) {
  static const std::set<char32_t> simplifiedOnly = chineseOnlyIn(3), traditionalOnly = chineseOnlyIn(4);
  static const std::set<std::string> englishWords = {
      "the",  "and",  "of",   "with",    "is",      "move",      "moves",  "line",  "lines",  "played",     "opponent",
      "main", "best", "game", "opening", "defense", "checkmate", "advice", "board", "choice", "recommended"};
  const bool latinColumn = column == 1 || (column >= 5 && column <= 8);
  for (const std::string& word : words(text)) {
    if (isNotation(word)) continue;
    std::string latinWord;
    const std::vector<char32_t> letters = codePoints(word);
    // Notation written inside a sentence without spaces ("最終手：Qh4#。").
    std::vector<bool> notation(letters.size(), false);
    for (std::size_t k = 0; k < letters.size();) {
      std::size_t end = k;
      std::string run;
      while (end < letters.size() && letters[end] < 0x80) run += static_cast<char>(letters[end++]);
      if (end > k && isNotation(run)) std::fill(notation.begin() + k, notation.begin() + end, true);
      k = end > k ? end : k + 1;
    }
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char32_t c = letters[k];
      if (notation[k]) continue;
      // A lone Latin letter ("X線攻撃") is a symbol, not a word of another language.
      const bool lone = (k == 0 || !isLatin(letters[k - 1])) && (k + 1 == letters.size() || !isLatin(letters[k + 1]));
      const bool wrongScript = (isLatin(c) && !latinColumn && !lone) || (isHangul(c) && column != 0) ||
                               (isKana(c) && column != 2) || (isHan(c) && column != 2 && column != 3 && column != 4) ||
                               (isCyrillic(c) && column != 9);
      if (isLatin(c) && c < 0x80) latinWord += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (wrongScript) return "\"" + word + "\" in \"" + std::string(text) + "\"";
      if (column == 3 && traditionalOnly.count(c))
        return "Traditional \"" + word + "\" in \"" + std::string(text) + "\"";
      if (column == 4 && simplifiedOnly.count(c)) return "Simplified \"" + word + "\" in \"" + std::string(text) + "\"";
    }
    if (latinColumn && column != 1 && englishWords.count(latinWord)) {
      return "English \"" + word + "\" in \"" + std::string(text) + "\"";
    }
  }
  return {};
}

}  // namespace tarn::testing_support
