// The engine-neutral analysis records: what is asked of a search and what it
// returns. Scores are from the analysed side to move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chess/types.h"
#include "engine/engine_catalog.h"
#include "engine/engine_id.h"
#include "engine/score.h"

namespace tarn {

struct AnalysisRequest {
  std::string id;
  std::string fen;
  chess::Color sideToMove = chess::kWhite;  // as the FEN says
  std::string historyRootFen;
  std::vector<std::string> historyMoves;
  EngineId engine = EngineId::kStockfish;
  std::uint32_t depth = 0;
  std::int32_t nodes = 0;  // 0 or less: no limit
  std::int32_t multiPv = 1;
  std::uint32_t hashMb = 0;
  std::uint32_t moveTimeMs = 0;
  std::int32_t timeoutMs = 0;
  std::int32_t threads = 0;  // 0: choose
  std::vector<std::string> searchmoves;
  std::string purpose;  // "position", "scene-validation", ...
};

struct Wdl {
  std::uint32_t win = 0, draw = 0, loss = 0;
  friend bool operator==(const Wdl&, const Wdl&) = default;
};

struct AnalysisLine {
  std::int32_t multipv = 1;
  std::int32_t depth = 0;
  std::optional<std::int32_t> seldepth;
  Score score;
  std::optional<Wdl> wdl;
  std::optional<std::int64_t> nodes;
  std::optional<std::int64_t> nps;
  std::optional<std::int32_t> hashfull;
  std::int64_t timeMs = 0;
  std::vector<std::string> pv;

  bool hasWdl() const { return wdl.has_value(); }
  friend bool operator==(const AnalysisLine&, const AnalysisLine&) = default;
};

struct AnalysisOutput {
  std::string engineName;
  EngineDescriptor engine;
  std::int32_t depth = 0;
  std::optional<std::string> bestMove;
  std::optional<std::string> ponder;
  std::vector<AnalysisLine> lines;  // MultiPV order
  std::int64_t nodes = 0;
  std::int64_t timeMs = 0;
  std::uint32_t hardwareConcurrency = 1;
  std::int32_t activeThreads = 1;
  std::uint32_t hashMb = 0;
  bool nodesAsPlayouts = false;
  bool perPvCounters = false;
  bool wdlCalibrated = false;
  // What was asked, copied from the request.
  std::string fen;
  std::string historyRootFen;
  std::vector<std::string> historyMoves;
  std::int32_t nodeLimit = 0;
  std::vector<std::string> searchmoves;
};

struct AnalysisProgress {
  std::string requestId;
  std::string provider;
  std::string purpose;
  std::string engineName;
  std::uint32_t requestedDepth = 0;
  std::int32_t currentDepth = 0;
  std::int64_t nodes = 0;
  std::optional<std::int64_t> nps;
  std::int64_t elapsedMs = 0;
  double progressRatio = 0;
  std::int32_t activeThreads = 1;
};

}  // namespace tarn
