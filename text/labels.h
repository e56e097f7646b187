// Every word the panel and the overlay show, looked up by key in the
// request's locale. A key a table does not know comes back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/types.h"

namespace tarn::text {

std::string verdictLabel(std::string_view locale, std::string_view kind);
std::string lineRoleLabel(std::string_view locale, std::string_view role);
// Evidence, severity and section labels; "advice-N-of-M"; else verdictLabel.
std::string panelLabel(std::string_view locale, std::string_view key);
// Every unknown kind reads "Tactical risk".
std::string riskLabel(std::string_view locale, std::string_view kind);

// The opening-stage heading for the key "Opening choice stage"; any other key unchanged.
std::string panelHeading(std::string_view locale, std::string_view key);
std::string choiceHeading(std::string_view locale, bool mainChoice);
// Plan sections 0..3, danger headings 0..1, ending headings 0..1; empty outside.
std::string planSectionHeading(std::string_view locale, int section);
std::string dangerHeading(std::string_view locale, int index);
std::string endingHeading(std::string_view locale, int index);
// "Played", "Related openings", "Main line" for 0..2; empty outside.
std::string sectionHeading(std::string_view locale, int index);
// A type outside pawn..king reads as the king.
std::string pieceName(std::string_view locale, chess::PieceType type);
std::string gameEndWord(std::string_view locale, bool checkmate);
// A move line's "Evaluation 0.4" and "Loss 1.2" segments (in the column's
// decimal notation: "Bewertung 0,4").
std::string evaluationText(std::string_view locale, std::int64_t centipawns);
std::string lossText(std::string_view locale, std::int64_t centipawns);
// The sentence that explains a stalemate of the opponent.
std::string stalemateSentence(std::string_view locale);
// The sentence that states the difference from the best move, in pawns.
std::string differencePhrase(std::string_view locale, std::int64_t centipawns);

// Centipawns as pawns with one decimal: 35 -> "0.4", -120 -> "-1.2", 0 -> "0.0".
std::string formatPawns(std::int64_t centipawns);

// One panel move line: moves joined by " → ", then the evaluation, the loss
// and the verdict label, each present part joined by " · ".
struct MoveLineText {
  std::vector<std::string> moves;
  std::optional<std::int64_t> evaluationCp;
  std::optional<std::int64_t> lossCp;
  std::optional<std::string> verdictKind;
  std::optional<std::string> verdictLabel;  // used as is when given
};
std::string moveLineText(std::string_view locale, const MoveLineText& line);

}  // namespace tarn::text
