// What the engine benchmarks share: Debian's Stockfish and the median of
// measured times.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn::bench {

// Debian installs Stockfish under /usr/games; empty when it is missing.
inline std::string stockfishPath() {
  for (const char* p : {"/usr/games/stockfish", "/usr/bin/stockfish"}) {
    if (std::filesystem::is_regular_file(p)) return p;
  }
  return "";
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace tarn::bench
