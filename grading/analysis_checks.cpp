#include "grading/analysis_checks.h"

#include <algorithm>
#include <vector>

#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/scores.h"

namespace tarn {
namespace {

constexpr std::int64_t kMinimumLc0Nodes = 64;
constexpr std::uint32_t kTimedDepthCap = 10;
constexpr std::string_view kWeightsArgument = "--weights=";

bool lc0Complete(const AnalysisRequest& request, const AnalysisOutput& output, const AnalysisLine& top) {
  if (!output.wdlCalibrated || !top.hasWdl()) return false;
  const std::int64_t topNodes = top.nodes.value_or(0);
  if (output.nodeLimit > 0) {
    return output.nodeLimit >= kMinimumLc0Nodes && output.nodes >= kMinimumLc0Nodes && topNodes >= kMinimumLc0Nodes;
  }
  if (output.nodes < 1 || topNodes < 1) return false;
  const auto depth = static_cast<std::int64_t>(request.depth);
  return request.moveTimeMs > 0 || (top.depth >= depth && output.depth >= depth);
}

// The repetition key: the first four FEN fields, compared as position parts.
struct RepetitionKey {
  decltype(chess::Position::board) board;
  chess::Color sideToMove;
  chess::CastlingRights castling;
  std::optional<chess::Square> enPassant;
  friend bool operator==(const RepetitionKey&, const RepetitionKey&) = default;
};

RepetitionKey repetitionKey(const chess::Position& p) { return {p.board, p.sideToMove, p.castling, p.enPassant}; }

}  // namespace

std::optional<std::string> networkName(const EngineDescriptor& engine) {
  for (const std::string& argument : engine.arguments) {
    if (argument.starts_with(kWeightsArgument) && argument.size() > kWeightsArgument.size()) {
      return argument.substr(kWeightsArgument.size());
    }
  }
  return std::nullopt;
}

bool sameEngineIdentity(const AnalysisOutput& a, const AnalysisOutput& b) {
  if (a.engine.id.empty() || a.engine.id != b.engine.id) return false;
  if (a.engineName.empty() || a.engineName != b.engineName) return false;
  if (!providerTraits(a.engine.id).neural) return true;
  const std::optional<std::string> networkA = networkName(a.engine);
  const std::optional<std::string> networkB = networkName(b.engine);
  return !networkA || !networkB || *networkA == *networkB;
}

bool sameSearchSettings(const AnalysisRequest& a, const AnalysisRequest& b) {
  if (a.engine != b.engine || a.multiPv != b.multiPv || a.hashMb != b.hashMb ||
      a.timeoutMs != b.timeoutMs || a.threads != b.threads) {
    return false;
  }
  if (a.nodes > 0 || b.nodes > 0) return a.nodes == b.nodes;
  return a.depth == b.depth && a.moveTimeMs == b.moveTimeMs;
}

std::int32_t requiredDepth(const AnalysisRequest& request) {
  const std::uint32_t depth = request.moveTimeMs > 0 ? std::min(request.depth, kTimedDepthCap) : request.depth;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(depth, INT32_MAX));
}

bool isAnalysisComplete(const AnalysisRequest& request, const AnalysisOutput& output) {
  const AnalysisLine* top = topLine(output);
  if (top == nullptr || top->depth <= 0 || top->pv.empty() || !top->score.isExact()) return false;
  if (!output.bestMove || *output.bestMove != top->pv.front()) return false;
  const GradingScale scale = gradingScale(output);
  if (scale == GradingScale::kExpectedScore) return lc0Complete(request, output, *top);
  if (scale != GradingScale::kCentipawns || output.nodeLimit > 0 || request.nodes > 0) return false;
  const std::int32_t depth = requiredDepth(request);
  return top->depth >= depth && output.depth >= depth;
}

bool pvRepeatsPosition(const chess::Position& position, std::span<const std::string> moves) {
  std::vector<RepetitionKey> seen;
  seen.reserve(moves.size() + 1);
  seen.push_back(repetitionKey(position));
  chess::Position current = position;
  for (const std::string& text : moves) {
    const std::optional<chess::Move> move = chess::parseUciMove(current, text);
    if (!move) return true;
    current = chess::applyMove(current, *move);
    const RepetitionKey key = repetitionKey(current);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return true;
    seen.push_back(key);
  }
  return false;
}

}  // namespace tarn
