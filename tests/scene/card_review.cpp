// Writes, for each language, every card kind as the panel shows it and every
// label and sentence template of its column beside the English text, one
// file per language, for native readers to review:
//   tarn-card-review OUTDIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "json/json.h"
#include "scene/card_gallery.h"
#include "text/card_sentences.h"
#include "text/forced_line_sentences.h"
#include "text/label_tables.h"
#include "text/locale.h"

namespace {

using tarn::json::Value;
namespace tables = tarn::text::tables;

constexpr const char* kLocales[] = {"ko", "ja", "zh-CN", "zh-HK", "es", "fr", "de", "pt-BR", "ru", "en"};

std::string member(const Value& v, const char* key) {
  const Value* m = tarn::json::find(v, key);
  return m && m->isString() ? m->asString() : std::string();
}

void writeCard(std::ostream& out, const tarn::scene::testing::GalleryCard& gallery) {
  out << "--- " << gallery.name << " ---\n";
  const Value& card = gallery.card;
  if (!card.isObject()) {
    out << "  (no card)\n\n";
    return;
  }
  out << "  title:     " << member(card, "title") << "\n";
  if (tarn::json::find(card, "subtitle")) out << "  subtitle:  " << member(card, "subtitle") << "\n";
  for (const Value& label : tarn::json::find(card, "badgeLabels")->asArray())
    out << "  badge:     " << label.asString() << "\n";
  for (const Value& section : tarn::json::find(card, "sections")->asArray()) {
    out << "  [" << member(section, "heading") << "]\n";
    for (const Value& line : tarn::json::find(section, "lines")->asArray()) out << "      " << line.asString() << "\n";
  }
  for (const Value& move : tarn::json::find(card, "moves")->asArray()) {
    out << "  move:      " << member(move, "roleLabel") << ": " << member(move, "text");
    if (!member(move, "detailLabel").empty()) out << "  (" << member(move, "detailLabel") << ")";
    out << "\n";
  }
  out << "\n";
}

void row(std::ostream& out, std::string_view key, const tarn::text::LabelTexts& texts, std::size_t column) {
  out << "  " << key << ": " << texts[column];
  if (column != 1) out << "    [en: " << texts[1] << "]";
  out << "\n";
}

template <typename Table>
void keyed(std::ostream& out, const char* title, const Table& table, std::size_t column) {
  out << title << "\n";
  for (const auto& r : table) row(out, r.key, r.texts, column);
  out << "\n";
}

template <typename Table>
void numbered(std::ostream& out, const char* title, const Table& table, std::size_t column) {
  out << title << "\n";
  for (std::size_t i = 0; i < std::size(table); ++i) row(out, std::to_string(i), table[i], column);
  out << "\n";
}

void writeLabels(std::ostream& out, std::size_t column) {
  namespace cards = tarn::text::cards;
  namespace forced = tarn::text::forced_line;
  out << "==================== Labels and templates ====================\n"
      << "({name} is a value filled in; {n, plural, one {...} other {...}} picks the form for the number n, # is the "
         "number)\n\n";
  keyed(out, "Verdict labels", tables::kVerdictLabels, column);
  keyed(out, "Line-role labels", tables::kLineRoleLabels, column);
  keyed(out, "Panel labels", tables::kPanelLabels, column);
  keyed(out, "Tactical-risk labels", tables::kRiskLabels, column);
  out << "Other headings and labels\n";
  row(out, "any other risk", tables::kOtherRiskLabel, column);
  row(out, "opening choice stage", tables::kOpeningChoiceStageHeading, column);
  row(out, "main choice", tables::kMainChoiceHeading, column);
  row(out, "alternative choice", tables::kAlternativeChoiceHeading, column);
  row(out, "evaluation", tables::kEvaluationTemplate, column);
  row(out, "loss", tables::kLossTemplate, column);
  row(out, "advice N of M", tables::kAdviceTemplates, column);
  row(out, "theory move", tables::kTheoryMoveSentences, column);
  out << "\n";
  numbered(out, "Plan headings", tables::kPlanSectionHeadings, column);
  numbered(out, "Danger headings", tables::kDangerHeadings, column);
  numbered(out, "Ending headings", tables::kEndingHeadings, column);
  numbered(out, "Opening section headings", tables::kSectionHeadings, column);
  numbered(out, "Piece names (pawn..king)", tables::kPieceNames, column);
  out << "Fixed sentences\n";
  out << "  stalemate of the opponent: " << tables::kLocaleTexts[column].stalemateSentence << "\n";
  out << "  difference from the best move: " << tables::kLocaleTexts[column].differenceSentence << "\n\n";
  out << "Card sentence templates\n";
  const std::pair<const char*, const tarn::text::LabelTexts*> templates[] = {
      {"checkmate, last move", &cards::kCheckmateLastMove},
      {"checkmate, no last move", &cards::kCurrentPositionIsCheckmate},
      {"checkmate, why", &cards::kCheckmateExplanation},
      {"stalemate, result", &cards::kStalemateResult},
      {"stalemate, why", &cards::kStalemateExplanation},
      {"training suggestion", &cards::kOneNode},
      {"threat, engine confirmed", &cards::kConfirmedThreatSentence},
      {"threat, board only", &cards::kStructuralThreatSentence},
      {"opportunity, engine confirmed", &cards::kConfirmedOpportunitySentence},
      {"opportunity, board only", &cards::kStructuralOpportunitySentence},
      {"deviation heading", &cards::kOpeningDeviationHeading},
      {"opponent left the opening", &cards::kOpponentLeftOpening},
      {"opening recovery", &cards::kOpeningRecovery},
      {"recommended move", &cards::kRecommendedMove},
      {"suggested line", &cards::kSuggestedLineHeading},
      {"book progress", &cards::kProgress},
      {"forced mate", &forced::kForcedMateWithin},
      {"mating attack", &forced::kMatingAttackWithin},
      {"material edge", &forced::kMaterialEdgeThrough},
      {"material retained", &forced::kMaterialRetained},
      {"best defence", &forced::kBestDefenseExample},
  };
  for (const auto& [name, texts] : templates) row(out, name, *texts, column);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarn-card-review OUTDIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (const char* locale : kLocales) {
    std::ofstream out(dir / (std::string(locale) + ".txt"));
    const std::size_t column = tarn::text::labelLocaleIndex(locale);
    out << "Panel cards and labels for the locale " << locale << "\n"
        << "(Opening names and plans exist in Korean and English only; cards that show them read English in the "
           "other languages.)\n\n"
        << "==================== Cards ====================\n\n";
    for (const auto& card : tarn::scene::testing::cardGallery(locale)) writeCard(out, card);
    writeLabels(out, column);
    if (!out) {
      std::cerr << "cannot write " << (dir / locale).string() << "\n";
      return 1;
    }
  }
  std::cout << "wrote " << std::size(kLocales) << " files to " << dir.string() << "\n";
  return 0;
}
