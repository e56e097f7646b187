// Test support: a search of the starting position as the engine tests ask it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/analysis.h"

namespace tarn::testing_support {

inline constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One thread, 16 MiB of hash and a 20 s deadline.
inline AnalysisRequest startSearch(EngineId engine, std::uint32_t depth = 8, std::int32_t multiPv = 1) {
  AnalysisRequest r;
  r.id = "t";
  r.fen = kStartFen;
  r.sideToMove = chess::kWhite;
  r.engine = engine;
  r.depth = depth;
  r.multiPv = multiPv;
  r.hashMb = 16;
  r.timeoutMs = 20000;
  r.threads = 1;
  r.purpose = "position";
  return r;
}

}  // namespace tarn::testing_support
