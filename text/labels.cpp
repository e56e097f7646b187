#include "text/labels.h"

#include "text/label_tables.h"
#include "text/locale.h"
#include "text/sentence_format.h"

namespace tarn::text {
namespace {

template <std::size_t N>
const LabelTexts* findRow(const tables::LabelRow (&table)[N], std::string_view key) {
  for (const auto& row : table) {
    if (row.key == key) return &row.texts;
  }
  return nullptr;
}

std::string inColumn(const LabelTexts& texts, std::string_view locale) {
  return std::string(texts[labelLocaleIndex(locale)]);
}

std::string byLocaleText(const LabelTexts& texts, std::string_view locale) {
  return std::string(texts[localeTextIndex(locale)]);
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

template <std::size_t N>
std::string pick(const LabelTexts (&headings)[N], std::string_view locale, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= N) return std::string();
  return inColumn(headings[index], locale);
}

}  // namespace

std::string verdictLabel(std::string_view locale, std::string_view kind) {
  const LabelTexts* row = findRow(tables::kVerdictLabels, kind);
  return row ? inColumn(*row, locale) : std::string(kind);
}

std::string lineRoleLabel(std::string_view locale, std::string_view role) {
  const LabelTexts* row = findRow(tables::kLineRoleLabels, role);
  return row ? inColumn(*row, locale) : std::string(role);
}

std::string panelLabel(std::string_view locale, std::string_view key) {
  if (const LabelTexts* row = findRow(tables::kPanelLabels, key)) return inColumn(*row, locale);
  constexpr std::string_view kAdvice = "advice-", kOf = "-of-";
  if (key.substr(0, kAdvice.size()) == kAdvice) {
    const std::string_view rest = key.substr(kAdvice.size());
    const std::size_t of = rest.find(kOf);
    if (of == std::string_view::npos) return std::string(key);
    const std::string_view n = rest.substr(0, of), m = rest.substr(of + kOf.size());
    if (!allDigits(n) || !allDigits(m)) return std::string(key);
    return formatSentence(locale, tables::kAdviceTemplates, {textArg("n", std::string(n)), textArg("m", std::string(m))});
  }
  return verdictLabel(locale, key);
}

std::string riskLabel(std::string_view locale, std::string_view kind) {
  const LabelTexts* row = findRow(tables::kRiskLabels, kind);
  return inColumn(row ? *row : tables::kOtherRiskLabel, locale);
}

std::string panelHeading(std::string_view locale, std::string_view key) {
  return key == "Opening choice stage" ? inColumn(tables::kOpeningChoiceStageHeading, locale) : std::string(key);
}

std::string choiceHeading(std::string_view locale, bool mainChoice) {
  return inColumn(mainChoice ? tables::kMainChoiceHeading : tables::kAlternativeChoiceHeading, locale);
}

std::string planSectionHeading(std::string_view locale, int section) {
  return pick(tables::kPlanSectionHeadings, locale, section);
}
std::string dangerHeading(std::string_view locale, int index) { return pick(tables::kDangerHeadings, locale, index); }
std::string endingHeading(std::string_view locale, int index) { return pick(tables::kEndingHeadings, locale, index); }

std::string sectionHeading(std::string_view locale, int index) {
  if (index < 0 || index >= static_cast<int>(std::size(tables::kSectionHeadings))) return std::string();
  return byLocaleText(tables::kSectionHeadings[index], locale);
}

std::string pieceName(std::string_view locale, chess::PieceType type) {
  const std::size_t row = type >= chess::kPawn && type <= chess::kKing ? type - 1u : chess::kKing - 1u;
  return byLocaleText(tables::kPieceNames[row], locale);
}

std::string gameEndWord(std::string_view locale, bool checkmate) {
  return byLocaleText(*findRow(tables::kPanelLabels, checkmate ? "checkmate" : "stalemate"), locale);
}

std::string evaluationText(std::string_view locale, std::int64_t centipawns) {
  return formatSentence(locale, tables::kEvaluationTemplate, {pawnsArg("value", centipawns, labelLocaleIndex(locale))});
}
std::string lossText(std::string_view locale, std::int64_t centipawns) {
  return formatSentence(locale, tables::kLossTemplate, {pawnsArg("value", centipawns, labelLocaleIndex(locale))});
}

std::string stalemateSentence(std::string_view locale) {
  return std::string(localeTextEntry(locale).stalemateSentence);
}

std::string differencePhrase(std::string_view locale, std::int64_t centipawns) {
  const std::size_t column = localeTextIndex(locale);
  return formatSentence(column, tables::kLocaleTexts[column].differenceSentence,
                        {pawnsArg("n", centipawns, column)});
}

std::string formatPawns(std::int64_t centipawns) {
  // Round to tenths half away from zero on the integer, so 35 reads 0.4.
  const bool negative = centipawns < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(centipawns) : static_cast<std::uint64_t>(centipawns);
  const std::uint64_t tenths = (magnitude + 5) / 10;
  std::string text = (negative && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return text;
}

std::string moveLineText(std::string_view locale, const MoveLineText& line) {
  std::vector<std::string> segments;
  std::string moves;
  for (std::size_t i = 0; i < line.moves.size(); ++i) moves += (i ? " → " : "") + line.moves[i];
  segments.push_back(moves);
  if (line.evaluationCp) segments.push_back(evaluationText(locale, *line.evaluationCp));
  if (line.lossCp) segments.push_back(lossText(locale, *line.lossCp));
  if (line.verdictLabel) {
    segments.push_back(*line.verdictLabel);
  } else if (line.verdictKind) {
    segments.push_back(verdictLabel(locale, *line.verdictKind));
  }
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i) text += (i ? " · " : "") + segments[i];
  return text;
}

}  // namespace tarn::text
