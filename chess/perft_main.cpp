// tarn-perft "<FEN>" <depth> [--divide]: counts the move paths of a position.
// Prints "<uci>: <count>" per root move with --divide, then "nodes <N>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "chess/perft.h"

int main(int argc, char** argv) {
  using namespace tarn::chess;
  std::string fen;
  int depth = -1;
  bool divide = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--divide") {
      divide = true;
    } else if (fen.empty()) {
      fen = arg;
    } else if (depth < 0) {
      char* end = nullptr;
      long value = std::strtol(arg.c_str(), &end, 10);
      if (*end != '\0' || value < 0 || value > 20) depth = -2;
      else depth = static_cast<int>(value);
    } else {
      depth = -2;
    }
  }
  if (fen.empty() || depth < 0) {
    std::fprintf(stderr, "usage: tarn-perft \"<FEN>\" <depth> [--divide]\n");
    return 64;
  }
  try {
    const Position position = fen == "startpos" ? parseFen(kStartFen) : parseFen(fen);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = 0;
    if (divide && depth > 0) {
      for (const Move& m : legalMoves(position)) {
        std::uint64_t count = perft(applyMove(position, m), depth - 1);
        std::printf("%s: %llu\n", moveToUci(m).c_str(), static_cast<unsigned long long>(count));
        nodes += count;
      }
    } else {
      nodes = perft(position, depth);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "time %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? static_cast<double>(nodes) / seconds : 0);
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    return 0;
  } catch (const Error& e) {
    std::fprintf(stderr, "tarn-perft: %s\n", e.what());
    return 1;
  }
}
