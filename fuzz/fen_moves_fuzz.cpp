// FEN and UCI move text. The first line is a FEN; each word after it is a UCI
// move tried on the current position and played when legal. An accepted FEN
// writes back to a FEN that reads the same; every generated move survives its
// UCI text and has a SAN; the fast and the reference generators agree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "fuzz/fuzz_check.h"

namespace {

using tarn::fuzz::check;
namespace chess = tarn::chess;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool sameMoves(const chess::MoveList& a, const chess::MoveList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].sameAs(b[i]) || a[i].flags != b[i].flags || a[i].captured != b[i].captured) return false;
  }
  return true;
}

void checkPosition(const chess::Position& position) {
  const std::string fen = chess::toFen(position);
  check(chess::parseFen(fen) == position, "a written FEN reads back to the same position");
  const chess::MoveList moves = chess::legalMoves(position);
  check(sameMoves(moves, chess::reference::legalMoves(position)), "both generators give the same legal moves");
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const std::string uci = chess::moveToUci(moves[i]);
    const auto back = chess::parseUciMove(position, uci);
    check(back && back->sameAs(moves[i]) && back->flags == moves[i].flags, "a legal move's UCI text names it");
    check(!chess::toSan(position, moves[i]).empty(), "a legal move has SAN");
  }
  check(!(chess::isCheckmate(position) && chess::isStalemate(position)), "mate and stalemate exclude each other");
  check(moves.size() > 0 || chess::isCheckmate(position) || chess::isStalemate(position),
        "a position without moves is mate or stalemate");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(text.find('\n'), text.size());
  chess::Position position;
  try {
    position = chess::parseFen(text.substr(0, lineEnd));
  } catch (const chess::Error&) {
    return 0;
  }
  checkPosition(position);
  int played = 0;
  for (std::string_view word : words(text.substr(lineEnd))) {
    const auto move = chess::parseUciMove(position, word);
    if (!move) continue;
    position = chess::applyMove(position, *move);
    if (++played % 8 == 0) checkPosition(position);
  }
  checkPosition(position);
  return 0;
}
