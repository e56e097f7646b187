// Positions, requests and service answers shared by the cloud client tests.
#pragma once

#include <string>
#include <string_view>

#include "engine/analysis.h"

namespace tarn::lichess::fixtures {

inline constexpr std::string_view kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline constexpr std::string_view kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
inline constexpr std::string_view kCastling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
inline constexpr std::string_view kBlackCastling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";

inline AnalysisRequest request(std::string_view fen, std::int32_t multiPv = 1) {
  AnalysisRequest r;
  r.id = "req-1:baseline";
  r.fen = std::string(fen);
  r.sideToMove = fen.find(" b ") != std::string_view::npos ? "black" : "white";
  r.engine = "stockfish";
  r.depth = 20;
  r.multiPv = multiPv;
  r.purpose = "position";
  return r;
}

// A service answer: `pvs` is the JSON text of the lines array.
inline std::string answer(std::string_view fen, std::string_view pvs, int depth = 40, long long knodes = 120000) {
  return R"({"fen":")" + std::string(fen) + R"(","knodes":)" + std::to_string(knodes) + R"(,"depth":)" +
         std::to_string(depth) + R"(,"pvs":)" + std::string(pvs) + "}";
}

inline const std::string kStartAnswer =
    answer(kStart, R"([{"moves":"e2e4 e7e5 g1f3","cp":18},{"moves":"d2d4 d7d5","cp":17}])");

}  // namespace tarn::lichess::fixtures
