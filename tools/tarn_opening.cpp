// tarn-opening "<FEN>"|startpos [UCI moves...] [--locale L]: where a position
// stands in the opening book, as one JSON object on one line. Plan texts are
// in the locale given (English by default); a position outside the book
// gives {"found":false}.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/write.h"
#include "openings/families.h"
#include "openings/guide.h"

namespace {

using namespace tarn;

constexpr int kUsage = 64;
constexpr const char* kUsageText = "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...] [--locale L]\n";

struct Arguments {
  std::string position;
  std::vector<std::string> moves;
  std::string locale = "en";
};

std::optional<Arguments> readArguments(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0) return std::nullopt;
  Arguments arguments;
  arguments.position = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--locale") {
      if (i + 1 >= argc) return std::nullopt;
      arguments.locale = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      arguments.moves.push_back(arg);
    }
  }
  return arguments;
}

chess::Position playedPosition(const Arguments& arguments) {
  chess::Position position = chess::parseFen(arguments.position == "startpos" ? chess::kStartFen : arguments.position);
  for (const std::string& uci : arguments.moves) {
    auto move = chess::parseUciMove(position, uci);
    if (!move) throw chess::Error("not a legal move here: " + uci);
    position = chess::applyMove(position, *move);
  }
  return position;
}

json::Value stringList(const std::vector<std::string>& texts) {
  json::Array list;
  for (const std::string& text : texts) list.emplace_back(text);
  return json::Value(std::move(list));
}

json::Value guideReport(const openings::OpeningGuide& guide, const std::string& locale) {
  if (!guide.found) return json::Object{{"found", false}};
  const int family = openings::openingFamily(guide.name, guide.variation, guide.eco);
  const auto plans = openings::familyPlanTexts(family, locale);
  json::Array choices;
  for (const openings::OpeningChoice& choice : guide.choices) {
    choices.emplace_back(json::Object{{"uci", choice.move.uci},
                                      {"san", choice.move.san},
                                      {"kind", choice.move.kind},
                                      {"role", openings::openingChoiceRoleName(openings::openingChoiceRole(choice.move.kind))}});
  }
  return json::Object{{"found", true},
                      {"eco", guide.eco},
                      {"name", guide.name},
                      {"englishName", openings::englishOpeningName(guide.name)},
                      {"variation", guide.variation},
                      {"family", family},
                      {"plans", stringList({plans.begin(), plans.end()})},
                      {"related", stringList(guide.related)},
                      {"choices", std::move(choices)},
                      {"bookMoves", stringList(guide.bookMoves)}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = readArguments(argc, argv);
  if (!arguments) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  try {
    const openings::OpeningGuide guide = openings::lookupOpening(playedPosition(*arguments));
    std::printf("%s\n", json::stringify(guideReport(guide, arguments->locale)).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarn-opening: %s\n", e.what());
    return 1;
  }
}
