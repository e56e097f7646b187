// Hand-made analyses for the grading tests: a request and its output built
// from a few scored lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/analysis.h"
#include "grading/analysis_checks.h"
#include "grading/verdict.h"

namespace tarn::testing_grading {

// One engine line written as strings. The defaults make an exact cp 0 line at depth 20 with 1000
// nodes and no WDL.
struct LineSpec {
  LineSpec(std::vector<std::string> pv_, std::string kind_ = "cp", std::int32_t score_ = 0,
           std::optional<Wdl> wdl_ = std::nullopt, std::int32_t depth_ = 20, std::int64_t nodes_ = 1000,
           std::string bound_ = "exact")
      : pv(std::move(pv_)),
        kind(std::move(kind_)),
        score(score_),
        wdl(wdl_),
        depth(depth_),
        nodes(nodes_),
        bound(std::move(bound_)) {}
  std::vector<std::string> pv;
  // A score kind name such as "cp" or "mate", read by parseScoreKind.
  std::string kind;
  std::int32_t score;
  std::optional<Wdl> wdl;
  std::int32_t depth;
  std::int64_t nodes;
  // "exact", "lower" or "upper", read by parseScoreBound.
  std::string bound;
};

// Copies a spec into an AnalysisLine ranked `multipv`.
inline AnalysisLine makeLine(const LineSpec& wanted, std::int32_t multipv) {
  AnalysisLine line;
  line.multipv = multipv;
  line.depth = wanted.depth;
  // value() throws when a name does not parse, so a misspelt kind or bound fails the test instead
  // of taking a default.
  line.score.kind = parseScoreKind(wanted.kind).value();
  line.score.value = wanted.score;
  line.score.bound = parseScoreBound(wanted.bound).value();
  line.wdl = wanted.wdl;
  line.nodes = wanted.nodes;
  line.pv = wanted.pv;
  return line;
}

// A request and the output that answers it.
struct Search {
  AnalysisRequest request;
  AnalysisOutput output;
  // Pairs the request with its output for the grading functions.
  GradedAnalysis view() const { return GradedAnalysis{request, output}; }
};

// A complete Stockfish search of `fen` to depth 20 with the given lines.
inline Search stockfishSearch(const std::string& fen, const std::vector<LineSpec>& lines) {
  // These fixed settings are the ones the gate tests compare between the before and after
  // searches, so two searches built here match.
  Search s;
  s.request.fen = fen;
  s.request.engine = EngineId::kStockfish;
  s.request.depth = 20;
  s.request.multiPv = 2;
  s.request.hashMb = 64;
  s.request.timeoutMs = 60000;
  s.output.engine.id = "stockfish";
  s.output.engineName = "Stockfish 18";
  s.output.fen = fen;
  // Lines are ranked from 1 in the given order, and the output's depth and nodes are maxima over
  // the lines, e.g. depths 20 and 18 give 20.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.output.lines.push_back(makeLine(lines[i], static_cast<std::int32_t>(i + 1)));
    s.output.depth = std::max(s.output.depth, lines[i].depth);
    s.output.nodes = std::max(s.output.nodes, lines[i].nodes);
  }
  // The best move is left unset when there are no lines or the first pv is empty.
  if (!lines.empty() && !lines.front().pv.empty()) s.output.bestMove = lines.front().pv.front();
  s.output.wdlCalibrated = true;
  return s;
}

// A complete lc0 search of `fen` limited to `nodeLimit` nodes.
inline Search lc0Search(const std::string& fen, const std::vector<LineSpec>& lines, std::int32_t nodeLimit = 800) {
  // Starts from the Stockfish build, so depth 20 and multiPv 2 carry over.
  Search s = stockfishSearch(fen, lines);
  s.request.engine = EngineId::kLc0;
  s.request.nodes = nodeLimit;
  s.request.hashMb = 0;
  s.output.engine.id = "lc0";
  s.output.engine.arguments = {"--show-hidden", "--weights=lc0-network.pb.gz"};
  s.output.engineName = "Lc0 v0.31";
  s.output.nodeLimit = nodeLimit;
  s.output.wdlCalibrated = true;
  // Unlike the Stockfish build, nodes are summed rather than maxed: two lines of 1000 give 2000.
  s.output.nodes = 0;
  for (const AnalysisLine& line : s.output.lines) s.output.nodes += line.nodes.value_or(0);
  return s;
}

inline std::string fenAfter(const std::string& fen, const std::string& uci) {
  const chess::Position before = chess::parseFen(fen);
  // The parsed move is dereferenced directly, so `uci` must be legal in `fen`.
  return chess::toFen(chess::applyMove(before, *chess::parseUciMove(before, uci)));
}

// Win/draw/loss in per mille.
inline Wdl wdl(std::uint32_t win, std::uint32_t draw, std::uint32_t loss) { return Wdl{win, draw, loss}; }

// "kind loss", "kind" without a loss, or "none".
inline std::string describe(const std::optional<MoveVerdict>& verdict) {
  if (!verdict) return "none";
  std::string text(verdictKindName(verdict->kind));
  // The loss is added only when present, so a verdict without one prints just its kind, e.g.
  // "blunder".
  if (verdict->cpLoss) text += " " + std::to_string(*verdict->cpLoss);
  return text;
}

}  // namespace tarn::testing_grading
