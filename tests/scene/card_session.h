// Test support: a board session of White followed move by move through the
// tracker, and the panel card its request gives with an analysis. Each
// request's changes are committed when the next one comes, as a run
// commits them when it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "scene/cards/forced_line_card.h"
#include "scene/cards/panel_cards.h"
#include "scene/request_fixture.h"
#include "scene/tracking/tracker.h"

namespace tarn::scene::testing {

class CardSession {
 public:
  // White observes `fen`; an empty locale keeps the request fixture's.
  explicit CardSession(const std::string& fen, std::string_view locale = {}) {
    request_ = testing_support::whiteObserves(fen, 0);
    if (!locale.empty()) request_.preferences.locale = std::string(locale);
    track();
  }

  // Plays `moves` (UCI) as a page shows them, each board with its last-move
  // squares and the same preferences; true when the tracker followed each.
  bool play(const std::vector<std::string>& moves) {
    for (const std::string& uci : moves) {
      const chess::Position& now = scene_.tracked->position;
      const chess::Position next = chess::applyMove(now, *chess::parseUciMove(now, uci));
      const ScenePreferences preferences = request_.preferences;
      request_ = testing_support::whiteObserves(chess::toFen(next), request_.revision + 1,
                                                {uci.substr(0, 2), uci.substr(2, 2)});
      request_.observation.fenCandidate.reset();
      request_.preferences = preferences;
      track();
      if (!scene_.tracked || !(scene_.tracked->position == next)) return false;
    }
    return true;
  }

  SceneRequest& request() { return request_; }
  // What the current request's scenes published, committed with its update.
  PresentationChanges& presented() { return changes_->presented; }
  const TrackedScene& scene() const { return scene_; }
  const chess::Position& position() const { return scene_.tracked->position; }

  // The card the request's preferences and interaction give with `analysis`
  // and the graded or confirmed lines in `extra`.
  std::optional<ComposedCard> card(const AnalysisState& analysis = {}, CardInputs extra = {}) {
    extra.plan = planScene(request_, scene_);
    base_ = buildBaseScene(request_, extra.plan, scene_, analysis);
    extra.player = chess::kWhite;
    extra.base = &base_;
    extra.analysis = &analysis;
    return composePanelCard(scene_, request_, extra, request_.preferences.locale);
  }
  // The forced-line card of `analysis` alone.
  std::optional<ComposedCard> forcedLine(const AnalysisState& analysis) {
    CardInputs inputs;
    inputs.plan = planScene(request_, scene_);
    inputs.player = chess::kWhite;
    inputs.analysis = &analysis;
    return forcedLineCard(scene_, request_, inputs, request_.preferences.locale);
  }

 private:
  // Commits the previous request's changes and prepares the current one's.
  void track() {
    if (changes_) tracker_.commit(std::move(*changes_));
    changes_ = SessionCommit{tracker_.prepare(request_), {}};
    scene_ = changes_->update.session;
  }

  SceneTracker tracker_;
  std::optional<SessionCommit> changes_;
  SceneRequest request_;
  TrackedScene scene_;
  BaseScene base_;
};

// An exact engine line at depth 12.
inline AnalysisLine line(std::vector<std::string> pv, std::string scoreKind = "cp", std::int32_t score = 0) {
  AnalysisLine l;
  l.pv = std::move(pv);
  l.score.kind = parseScoreKind(scoreKind).value();
  l.score.value = score;
  l.depth = 12;
  return l;
}

// An analysis whose baseline by `engine` holds `lines`.
inline AnalysisState baselineWith(std::vector<AnalysisLine> lines, EngineId engine = EngineId::kStockfish) {
  AnalysisState state;
  state.baseline = AnalysisRecord{};
  state.baseline->request.engine = engine;
  state.baseline->output.lines = std::move(lines);
  return state;
}

// 3rk3/8/8/3p4/8/8/8/3QK3: Qxd5 loses the queen to Rxd5.
inline constexpr const char* kQueenTrap = "3rk3/8/8/3p4/8/8/8/3QK3 w - - 0 1";

// The hinted Qxd5 of the queen trap graded `verdict` with its line.
inline GradedPreMove queenTakes(std::string verdict, std::optional<std::int64_t> loss, AnalysisLine l) {
  GradedPreMove c;
  c.hintSquare = *chess::parseSquareName("d5");
  c.move = *chess::parseUciMove(chess::parseFen(kQueenTrap), "d1d5");
  c.verdict = std::move(verdict);
  c.lossCp = loss;
  c.lines = {std::move(l)};
  return c;
}

}  // namespace tarn::scene::testing
