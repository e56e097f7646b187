// The fixed set of 1,000 middlegame positions the tactics benchmarks run on
// (bench/data/middlegames.fen, made by make_middlegames).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "chess/fen.h"

namespace tarn::bench {

inline const std::vector<chess::Position>& middlegames() {
  static const std::vector<chess::Position> positions = [] {
    std::vector<chess::Position> out;
    std::ifstream in(std::string(TARN_BENCH_DATA_DIR) + "/middlegames.fen");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(chess::parseFen(line));
    }
    return out;
  }();
  return positions;
}

}  // namespace tarn::bench
