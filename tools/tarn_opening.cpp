// tarn-opening "<FEN>" | startpos [UCI moves...]: where a position stands in
// the opening book, with its book moves and plan texts (English).
#include <cstdio>
#include <string>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "openings/families.h"
#include "openings/guide.h"

int main(int argc, char** argv) {
  using namespace tarn;
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...]\n");
    return 64;
  }
  try {
    chess::Position position = chess::parseFen(std::string(argv[1]) == "startpos" ? chess::kStartFen : argv[1]);
    for (int i = 2; i < argc; ++i) {
      auto move = chess::parseUciMove(position, argv[i]);
      if (!move) throw chess::Error(std::string("not a legal move here: ") + argv[i]);
      position = chess::applyMove(position, *move);
    }
    const openings::OpeningGuide guide = openings::lookupOpening(position);
    if (!guide.found) {
      std::printf("not in the book\n");
      return 0;
    }
    std::printf("%s %s%s%s\n", guide.eco.c_str(), openings::englishOpeningName(guide.name).c_str(),
                guide.variation.empty() ? "" : " · ", openings::englishOpeningName(guide.variation).c_str());
    for (const auto& related : guide.related) std::printf("related: %s\n", related.c_str());
    for (const auto& choice : guide.choices) {
      std::printf("book move: %s (%s, %s) %s\n", std::string(choice.move.san).c_str(),
                  std::string(choice.move.kind).c_str(), std::string(choice.move.uci).c_str(),
                  std::string(choice.move.note).c_str());
    }
    if (guide.eco.empty()) return 0;
    const int family = openings::openingFamily(guide.name, guide.variation, guide.eco);
    std::printf("family %d\n", family);
    for (const auto& text : openings::familyPlanTexts(family, "en")) std::printf("  %s\n", text.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarn-opening: %s\n", e.what());
    return 1;
  }
}
