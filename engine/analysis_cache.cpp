#include "engine/analysis_cache.h"

#include <algorithm>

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
    : capacity_(capacity), timeToLive_(timeToLive), now_(std::move(now)) {}

void AnalysisCache::dropExpired() {
  const Clock::time_point now = now_();
  entries_.remove_if([&](const Entry& e) { return now - e.storedAt > timeToLive_; });
}

std::optional<AnalysisOutput> AnalysisCache::find(const AnalysisRequest& request) {
  if (!enabled()) return std::nullopt;
  dropExpired();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!sameSearch(it->request, request)) continue;
    if (!it->request.historyMoves.empty() && !isUsableAnswer(it->request, it->output)) {
      entries_.erase(it);
      return std::nullopt;
    }
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().output;
  }
  return std::nullopt;
}

void AnalysisCache::store(const AnalysisRequest& request, const AnalysisOutput& output) {
  if (!enabled()) return;
  dropExpired();
  entries_.remove_if([&](const Entry& e) { return sameSearch(e.request, request); });
  entries_.push_front(Entry{request, output, now_()});
  if (entries_.size() > capacity_) entries_.pop_back();
}

}  // namespace tarn
