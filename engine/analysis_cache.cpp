#include "engine/analysis_cache.h"

#include <algorithm>
#include <utility>

#include "engine/uci_session.h"

namespace tarn {

bool sameSearch(const AnalysisRequest& a, const AnalysisRequest& b) {
  return a.fen == b.fen && a.sideToMove == b.sideToMove && a.historyRootFen == b.historyRootFen &&
         a.historyMoves == b.historyMoves && a.engine == b.engine && a.depth == b.depth &&
         std::max(a.nodes, 0) == std::max(b.nodes, 0) && a.multiPv == b.multiPv && a.hashMb == b.hashMb &&
         a.moveTimeMs == b.moveTimeMs && a.threads == b.threads && a.searchmoves == b.searchmoves;
}

bool isUsableAnswer(const AnalysisRequest& request, const AnalysisOutput& output) {
  return output.fen == request.fen && output.historyRootFen == request.historyRootFen &&
         output.historyMoves == request.historyMoves && output.searchmoves == request.searchmoves &&
         isCompleteCohort(output.lines, request.multiPv, output.bestMove, request.searchmoves);
}

AnalysisCache::AnalysisCache(std::size_t capacity, std::chrono::milliseconds timeToLive, Now now)
    : now_(std::move(now)), entries_(capacity, timeToLive, &sameSearch), enabled_(entries_.enabled()) {}

std::optional<AnalysisOutput> AnalysisCache::find(const AnalysisRequest& request) {
  if (!enabled()) return std::nullopt;
  MutexLock lock(mutex_);
  const auto* hit = entries_.find(request, now_());
  if (hit == nullptr) return std::nullopt;
  if (!hit->key.historyMoves.empty() && !isUsableAnswer(hit->key, hit->value)) {
    entries_.erase(request);
    return std::nullopt;
  }
  return hit->value;
}

void AnalysisCache::store(const AnalysisRequest& request, const AnalysisOutput& output) {
  if (!enabled()) return;
  MutexLock lock(mutex_);
  entries_.store(request, output, now_());
}

std::size_t AnalysisCache::size() const {
  MutexLock lock(mutex_);
  return entries_.size();
}

}  // namespace tarn
