#include "text/sentence_format.h"

#include "text/labels.h"

namespace tarn::text {
namespace {

// Columns, in table order.
enum Column : std::size_t { kKo, kEn, kJa, kZhCn, kZhTw, kEs, kFr, kDe, kPt, kRu };

constexpr std::string_view kPluralTag = "plural";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// The index of the brace that closes the one opened just before `from`.
std::size_t closingBrace(std::string_view s, std::size_t from) {
  int depth = 1;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '{') {
      ++depth;
    } else if (s[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// One placeholder's inside: its name and, for a plural, its branches.
struct Placeholder {
  std::string_view name;
  bool plural = false;
  std::vector<std::pair<std::string_view, std::string_view>> branches;  // keyword, text
  bool valid = true;
};

Placeholder readPlaceholder(std::string_view body) {
  Placeholder p;
  const std::size_t comma = body.find(',');
  p.name = trim(body.substr(0, comma));
  if (comma == std::string_view::npos) {
    p.valid = !p.name.empty() && p.name.find_first_of("{}") == std::string_view::npos;
    return p;
  }
  p.plural = true;
  std::string_view rest = body.substr(comma + 1);
  const std::size_t second = rest.find(',');
  if (second == std::string_view::npos || trim(rest.substr(0, second)) != kPluralTag) {
    p.valid = false;
    return p;
  }
  rest = rest.substr(second + 1);
  while (!trim(rest).empty()) {
    const std::size_t open = rest.find('{');
    if (open == std::string_view::npos) break;
    const std::size_t close = closingBrace(rest, open + 1);
    const std::string_view keyword = trim(rest.substr(0, open));
    if (close == std::string_view::npos || keyword.empty()) break;
    p.branches.emplace_back(keyword, rest.substr(open + 1, close - open - 1));
    rest = rest.substr(close + 1);
  }
  p.valid = !trim(rest).size() && !p.branches.empty();
  return p;
}

const TextArg* findArg(std::initializer_list<TextArg> args, std::string_view name) {
  for (const TextArg& a : args) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::string_view pluralBranch(const Placeholder& p, std::size_t column, const PluralOperands& n) {
  const std::string_view wanted = pluralKeyword(pluralCategory(column, n));
  std::string_view other;
  for (const auto& [keyword, text] : p.branches) {
    if (keyword == wanted) return text;
    if (keyword == pluralKeyword(PluralCategory::kOther)) other = text;
  }
  return other;
}

std::string format(std::size_t column, std::string_view pattern, std::initializer_list<TextArg> args, int depth) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::size_t open = pattern.find('{', i);
    if (open == std::string_view::npos) break;
    out.append(pattern.substr(i, open - i));
    const std::size_t close = closingBrace(pattern, open + 1);
    if (close == std::string_view::npos) {
      i = open;
      break;
    }
    const std::string_view whole = pattern.substr(open, close - open + 1);
    const Placeholder p = readPlaceholder(pattern.substr(open + 1, close - open - 1));
    const TextArg* arg = p.valid ? findArg(args, p.name) : nullptr;
    if (!arg || (p.plural && (!arg->count || depth > 0))) {
      out.append(whole);
    } else if (!p.plural) {
      out.append(arg->text);
    } else {
      std::string branch;
      for (const char c : pluralBranch(p, column, *arg->count)) {
        if (c == '#') {
          branch += arg->text;
        } else {
          branch += c;
        }
      }
      out += format(column, branch, args, depth + 1);
    }
    i = close + 1;
  }
  if (i < pattern.size()) out.append(pattern.substr(i));
  return out;
}

template <typename Visit>
void eachPlaceholder(std::string_view pattern, Visit visit) {
  std::size_t i = 0;
  while ((i = pattern.find('{', i)) != std::string_view::npos) {
    const std::size_t close = closingBrace(pattern, i + 1);
    if (close == std::string_view::npos) {
      visit(Placeholder{{}, false, {}, false});
      return;
    }
    visit(readPlaceholder(pattern.substr(i + 1, close - i - 1)));
    i = close + 1;
  }
}

}  // namespace

std::string_view pluralKeyword(PluralCategory category) {
  switch (category) {
    case PluralCategory::kOne:
      return "one";
    case PluralCategory::kFew:
      return "few";
    case PluralCategory::kMany:
      return "many";
    case PluralCategory::kOther:
      break;
  }
  return "other";
}

PluralCategory pluralCategory(std::size_t column, const PluralOperands& n) {
  const bool whole = n.fractionDigits == 0;
  switch (column) {
    case kEn:
    case kDe:
      return whole && n.integer == 1 ? PluralCategory::kOne : PluralCategory::kOther;
    case kEs:
      return n.integer == 1 && n.fraction == 0 ? PluralCategory::kOne : PluralCategory::kOther;
    case kFr:
    case kPt:
      return n.integer <= 1 ? PluralCategory::kOne : PluralCategory::kOther;
    case kRu: {
      if (!whole) return PluralCategory::kOther;
      const std::uint64_t last = n.integer % 10, lastTwo = n.integer % 100;
      if (last == 1 && lastTwo != 11) return PluralCategory::kOne;
      if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return PluralCategory::kFew;
      return PluralCategory::kMany;
    }
    default:
      return PluralCategory::kOther;
  }
}

std::vector<PluralCategory> pluralCategories(std::size_t column) {
  switch (column) {
    case kEn:
    case kDe:
    case kEs:
    case kFr:
    case kPt:
      return {PluralCategory::kOne, PluralCategory::kOther};
    case kRu:
      return {PluralCategory::kOne, PluralCategory::kFew, PluralCategory::kMany, PluralCategory::kOther};
    default:
      return {PluralCategory::kOther};
  }
}

TextArg textArg(std::string_view name, std::string text) { return TextArg{name, std::move(text), std::nullopt}; }

TextArg countArg(std::string_view name, std::int64_t n) {
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return TextArg{name, std::to_string(n), PluralOperands{magnitude, 0, 0}};
}

TextArg pawnsArg(std::string_view name, std::int64_t centipawns, std::size_t column) {
  std::string text = formatPawns(centipawns);
  const std::size_t point = text.find('.');
  const std::string_view digits = std::string_view(text).substr(text[0] == '-' ? 1 : 0);
  PluralOperands n;
  n.integer = std::stoull(std::string(digits.substr(0, digits.find('.'))));
  n.fractionDigits = 1;
  n.fraction = static_cast<std::uint64_t>(text[point + 1] - '0');
  if (column == kEs || column == kFr || column == kDe || column == kPt || column == kRu) text[point] = ',';
  // French and Russian typesetting writes a negative number with the minus sign, not a hyphen.
  if ((column == kFr || column == kRu) && text[0] == '-') text.replace(0, 1, "\u2212");
  return TextArg{name, std::move(text), n};
}

std::string formatSentence(std::size_t column, std::string_view pattern, std::initializer_list<TextArg> args) {
  return format(column, pattern, args, 0);
}

std::string formatSentence(std::string_view locale, const LabelTexts& templates, std::initializer_list<TextArg> args) {
  const std::size_t column = labelLocaleIndex(locale);
  return format(column, templates[column], args, 0);
}

std::vector<std::string> placeholderNames(std::string_view pattern) {
  std::vector<std::string> names;
  eachPlaceholder(pattern, [&](const Placeholder& p) { names.emplace_back(p.valid ? p.name : "<unreadable>"); });
  return names;
}

std::vector<std::vector<std::string>> pluralBranches(std::string_view pattern) {
  std::vector<std::vector<std::string>> out;
  eachPlaceholder(pattern, [&](const Placeholder& p) {
    if (p.valid && !p.plural) return;
    std::vector<std::string> keywords;
    if (p.valid) {
      for (const auto& branch : p.branches) keywords.emplace_back(branch.first);
    }
    out.push_back(std::move(keywords));
  });
  return out;
}

}  // namespace tarn::text
