#include "engine/evidence_floor.h"

#include <algorithm>

#include "engine/engine_traits.h"

namespace tarn {
namespace {

constexpr std::int64_t kMinimumNodes = 64;
constexpr std::uint32_t kTimedDepthFloor = 10;

bool reachesDepth(const AnalysisRequest& request, const AnalysisOutput& output) {
  const std::uint32_t required =
      request.moveTimeMs > 0 ? std::min(request.depth, kTimedDepthFloor) : request.depth;
  return output.depth >= static_cast<std::int32_t>(required) &&
         output.lines.front().depth >= static_cast<std::int32_t>(required);
}

}  // namespace

bool meetsEvidenceFloor(const AnalysisRequest& request, const AnalysisOutput& output) {
  if (output.lines.empty() || output.fen != request.fen) return false;
  const AnalysisLine& best = output.lines.front();
  if (best.depth <= 0 || best.pv.empty() || !best.score.isExact()) return false;
  if (providerTraits(output.engine.id).neural) {
    if (request.nodes >= 1) return request.nodes >= kMinimumNodes && output.nodes >= kMinimumNodes;
    return request.moveTimeMs > 0 || reachesDepth(request, output);
  }
  return request.nodes <= 0 && reachesDepth(request, output);
}

bool meetsRestrictedEvidenceFloor(const AnalysisRequest& request, const AnalysisOutput& output) {
  if (!meetsEvidenceFloor(request, output)) return false;
  if (!providerTraits(output.engine.id).neural) return true;
  return std::all_of(output.lines.begin(), output.lines.end(),
                     [](const AnalysisLine& line) { return line.nodes.value_or(0) >= kMinimumNodes; });
}

}  // namespace tarn
