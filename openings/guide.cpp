#include "openings/guide.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace tarn::openings {
namespace {

struct Occurrence {
  const OpeningLine* line;
  std::uint32_t ply;  // the position before the line's move `ply` (after the last one at the end)
};

OpeningGuide guideFor(const std::vector<Occurrence>& occurrences);

// Positions met by many lines (the first moves of the game) get their guide
// worked out once, while the index is built; the rest are worked out per
// lookup from their few occurrences.
constexpr std::size_t kPrecomputeFrom = 32;

struct IndexEntry {
  std::vector<Occurrence> occurrences;
  std::optional<OpeningGuide> guide;
};

using OpeningIndex = std::unordered_map<std::string, IndexEntry>;

OpeningIndex buildIndex() {
  OpeningIndex index;
  const chess::Position start = chess::parseFen(chess::kStartFen);
  for (const OpeningLine& line : openingBook()) {
    chess::Position position = start;
    for (std::uint32_t k = 0;; ++k) {
      index[openingPositionKey(position)].occurrences.push_back({&line, k});
      if (k == line.moves.size()) break;
      auto move = chess::parseUciMove(position, line.moves[k].uci);
      if (!move) break;
      position = chess::applyMove(position, *move);
    }
  }
  for (auto& [key, entry] : index) {
    if (entry.occurrences.size() >= kPrecomputeFrom) entry.guide = guideFor(entry.occurrences);
  }
  return index;
}

// Built once, on first use; the language makes concurrent first use wait.
const OpeningIndex& openingIndex() {
  static const OpeningIndex index = buildIndex();
  return index;
}

int kindRank(std::string_view kind) {
  return kind == "main" ? 4 : kind == "alternative" ? 3 : kind == "sideline" ? 2 : 1;
}

// The en-passant square tells positions apart only when a pawn can really
// take there: after most double steps it cannot, and the same position
// reached by another move order must find the same entry.
bool hasLegalEnPassantCapture(const chess::Position& position) {
  if (!position.enPassant) return false;
  const chess::MoveList moves = chess::legalMoves(position);
  return std::any_of(moves.begin(), moves.end(), [](const chess::Move& m) { return m.flags & chess::kEnPassantFlag; });
}

std::string relatedText(const OpeningLine& line) {
  return line.variation.empty() ? std::string(line.name) : std::string(line.name) + " · " + std::string(line.variation);
}

}  // namespace

std::string openingPositionKey(const chess::Position& position) {
  chess::validatePosition(position);
  std::string key = chess::placementField(position);
  key += position.sideToMove == chess::kWhite ? "|w|" : "|b|";
  key += std::to_string(position.castling);
  key += '|';
  key += hasLegalEnPassantCapture(position) ? chess::squareName(*position.enPassant) : "-";
  return key;
}

OpeningGuide lookupOpening(const chess::Position& position) {
  const OpeningIndex& index = openingIndex();
  auto entry = index.find(openingPositionKey(position));
  if (entry == index.end() || entry->second.occurrences.empty()) return OpeningGuide{};
  return entry->second.guide ? *entry->second.guide : guideFor(entry->second.occurrences);
}

namespace {

OpeningGuide guideFor(const std::vector<Occurrence>& occurrences) {
  OpeningGuide guide;
  guide.found = true;

  std::vector<Occurrence> named, all = occurrences;
  for (const Occurrence& o : all) {
    if (o.ply >= o.line->namedFromPly) named.push_back(o);
  }
  std::stable_sort(named.begin(), named.end(), [](const Occurrence& a, const Occurrence& b) {
    if (a.line->namedFromPly != b.line->namedFromPly) return a.line->namedFromPly > b.line->namedFromPly;
    if (a.line->weight != b.line->weight) return a.line->weight > b.line->weight;
    return a.line->moves.size() > b.line->moves.size();
  });
  std::stable_sort(all.begin(), all.end(), [](const Occurrence& a, const Occurrence& b) {
    if (a.ply != b.ply) return a.ply > b.ply;
    if (a.line->weight != b.line->weight) return a.line->weight > b.line->weight;
    return a.line->moves.size() > b.line->moves.size();
  });

  const Occurrence& current = named.empty() ? all.front() : named.front();
  guide.line = current.line;
  guide.ply = current.ply;
  if (current.ply < current.line->namedFromPly) {
    guide.name = kOpeningChoiceStage;
  } else {
    guide.eco = current.line->eco;
    guide.name = current.line->name;
    guide.variation = current.line->variation;
  }

  for (const Occurrence& o : named) {
    if (o.line == current.line) continue;
    std::string text = relatedText(*o.line);
    if (std::find(guide.related.begin(), guide.related.end(), text) == guide.related.end()) guide.related.push_back(text);
    if (guide.related.size() == 4) break;
  }

  for (const Occurrence& o : all) {
    if (o.ply >= o.line->moves.size()) continue;
    const BookMove& move = o.line->moves[o.ply];
    auto kept = std::find_if(guide.choices.begin(), guide.choices.end(),
                             [&](const OpeningChoice& c) { return c.move.uci == move.uci; });
    if (kept == guide.choices.end()) {
      guide.choices.push_back({move, o.line, o.ply});
    } else if (kindRank(move.kind) > kindRank(kept->move.kind) ||
               (kindRank(move.kind) == kindRank(kept->move.kind) && o.line->weight > kept->line->weight)) {
      *kept = {move, o.line, o.ply};
    }
  }
  std::stable_sort(guide.choices.begin(), guide.choices.end(), [](const OpeningChoice& a, const OpeningChoice& b) {
    const int ra = kindRank(a.move.kind), rb = kindRank(b.move.kind);
    if (ra != rb) return ra > rb;
    return a.line->weight > b.line->weight;
  });
  for (const OpeningChoice& c : guide.choices) guide.bookMoves.emplace_back(c.move.uci);
  return guide;
}

}  // namespace

bool isBookMove(const chess::Position& position, std::string_view uci) {
  const OpeningGuide guide = lookupOpening(position);
  return std::find(guide.bookMoves.begin(), guide.bookMoves.end(), uci) != guide.bookMoves.end();
}

OpeningChoiceRole openingChoiceRole(std::string_view kind) {
  if (kind == "alternative") return OpeningChoiceRole::kAlternative;
  if (kind == "sideline") return OpeningChoiceRole::kSideline;
  if (kind == "recovery") return OpeningChoiceRole::kRecovery;
  return OpeningChoiceRole::kMain;
}

}  // namespace tarn::openings
