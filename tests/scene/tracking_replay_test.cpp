// Recorded pages that trip position tracking, replayed through the tracker
// and the scene result: each checked against the true game position.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "json/json.h"
#include "protocol/errors.h"
#include "scene/scene_messages_fixture.h"
#include "scene/tracking/tracker.h"
#include "wire/scene_request.h"

namespace tarn::scene {
namespace {

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rule state a page cannot show, written as the truth files write it: an
// en-passant square only when an en-passant capture is legal.
std::string comparableFen(chess::Position p) {
  if (p.enPassant) {
    bool capture = false;
    for (const chess::Move& m : chess::legalMoves(p)) capture = capture || (m.flags & chess::kEnPassantFlag);
    if (!capture) p.enPassant.reset();
  }
  const std::string fen = chess::toFen(p);
  return fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));  // without the clocks
}

std::string placementAndSide(const std::string& fen) { return fen.substr(0, fen.find(' ') + 2); }

// One scene of a replay: what the page was told, and the truth beside it.
struct ReplayedScene {
  std::size_t line = 0;
  std::string refusal;   // the error code when the request was refused
  bool blocked = false;  // a gate held the scene back
  std::string quality;   // metadataQuality
  std::string source;    // metadataSource
  std::string fen;       // comparable FEN of an analysable scene
  std::string truth;     // comparable true FEN; empty when the page showed no real position
};

std::vector<ReplayedScene> replay(const std::string& stem) {
  const std::string dir = std::string(TARN_TEST_DATA_DIR) + "/tracking/";
  const auto lines = readLines(dir + stem + ".jsonl");
  std::map<std::size_t, std::string> truth;
  for (const std::string& row : readLines(dir + stem + ".truth.tsv")) {
    std::istringstream fields(row);
    std::string number, fen;
    std::getline(fields, number, '\t');
    std::getline(fields, fen, '\t');
    if (number == "line") continue;
    truth[std::stoul(number)] = fen.empty() ? std::string() : comparableFen(chess::parseFen(fen));
  }
  SceneTracker tracker;
  std::vector<ReplayedScene> scenes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json::Value message = json::parse(lines[i], json::Limits{1 << 20, 1 << 20, 4096, 512, 32});
    if (json::find(message, "type")->asString() != "scene.compute") continue;
    const SceneRequest request = wire::parseSceneRequest("scene.compute", message);
    ReplayedScene s;
    s.line = i + 1;
    s.truth = truth[s.line];
    try {
      const TrackedScene tracked = tracker.update(request);
      const ScenePlan plan = planScene(request, tracked);
      const json::Value result = buildSceneResult("m", request, plan, tracked, AnalysisState{});
      const json::Value& runtime = *json::find(*json::find(result, "scene"), "runtime");
      s.blocked = plan.gate.has_value();
      s.quality = json::find(runtime, "metadataQuality")->asString();
      s.source = json::find(runtime, "metadataSource")->asString();
      if (!s.blocked) s.fen = comparableFen(tracked.tracked->position);
    } catch (const ProtocolError& e) {
      s.refusal = e.code();
    }
    scenes.push_back(s);
  }
  return scenes;
}

std::string describe(const ReplayedScene& s) {
  return "line " + std::to_string(s.line) + ": " + (s.refusal.empty() ? s.quality + " " + s.source + " " + s.fen : s.refusal) +
         " (truth " + s.truth + ")";
}

// What the tracker must make of one recorded page.
struct ReplayCase {
  const char* stem;
  bool neverWrongWhenAnalysable;  // no scene the scene build would analyse contradicts the truth
  int longestBlockedRun;          // most consecutive blocked scenes; -1 for no bound
  bool mayEndExact;               // false: the page cannot prove the end position
  const char* endQuality;         // metadataQuality of the last scene
  const char* endSource;          // metadataSource of the last scene
  // The last scene's placement and side equal the truth's (analysable scenes only).
  bool endPlacementAndSideTrue;
  const char* endCastling;        // castling of the last scene when it matters, else nullptr
};

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.stem; }

class Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, EndsAsExpectedAndIsNeverConfidentlyWrong) {
  const ReplayCase& c = GetParam();
  const auto scenes = replay(c.stem);
  ASSERT_FALSE(scenes.empty());
  std::string trace;
  for (const auto& s : scenes) trace += describe(s) + "\n";
  int run = 0;
  for (const ReplayedScene& s : scenes) {
    EXPECT_EQ(s.refusal, "") << trace;
    run = s.blocked ? run + 1 : 0;
    if (c.longestBlockedRun >= 0) {
      EXPECT_LE(run, c.longestBlockedRun) << describe(s) << "\n" << trace;
    }
    if (c.neverWrongWhenAnalysable && !s.blocked && !s.truth.empty()) {
      EXPECT_EQ(s.fen, s.truth) << trace;
    }
  }
  const ReplayedScene& last = scenes.back();
  EXPECT_EQ(last.quality, c.endQuality) << trace;
  EXPECT_EQ(last.source, c.endSource) << trace;
  if (!c.mayEndExact) {
    EXPECT_NE(last.quality, "tracked-exact") << trace;
  }
  if (c.endPlacementAndSideTrue) {
    ASSERT_FALSE(last.blocked) << trace;
    EXPECT_EQ(placementAndSide(last.fen), placementAndSide(last.truth)) << trace;
  }
  if (c.endCastling) {
    ASSERT_FALSE(last.blocked) << trace;
    EXPECT_EQ(last.fen.substr(last.fen.find(' ', last.fen.find(' ') + 1) + 1, std::string(c.endCastling).size()),
              c.endCastling)
        << trace;
  }
}

// clang-format off
const ReplayCase kReplays[] = {
  // A new game in the same session, and two plies in one update: the old line's wrong side is never taken.
  {"01-new-game-no-reset-history-wrong-side", true, 1, true, "tracked-exact", "native-legal-resync", true, nullptr},
  // History navigation and the page's FEN disagree on the side: the page's FEN decides.
  {"02-triangulation-history-wrong-side-despite-page-fen", true, 1, true, "tracked-exact", "page-fen-verified", true, nullptr},
  // Limits of what a page shows: never reported as exact.
  {"03-stale-highlight-twice-wrong-side", false, -1, false, "unverified", "dom-transition-quarantined", false, nullptr},
  {"04-premove-drawn-twice-wrong-pieces", false, -1, false, "conservative", "last-move-dom-witness", true, "KQkq"},
  {"05-premove-hints-wrong-side", false, -1, false, "conservative", "selected-piece-legal-hint", false, nullptr},
  {"06-animation-frame-twice-verified", false, -1, false, "unverified", "dom-transition-quarantined", false, nullptr},
  // Missed moves that leave no trace on the board: the rights they spent are still reported.
  {"07-four-missed-plies-unchanged-board-castling", false, -1, true, "tracked-exact", "native-legal-tracker", true, "KQkq"},
  {"08-six-missed-plies-two-ply-resync-castling", false, -1, true, "tracked-exact", "native-legal-tracker", true, "KQkq"},
  // Recovery within two observations.
  {"09-double-update-then-pending-forever", true, 2, true, "tracked-exact", "native-legal-tracker", true, "kq"},
  {"10-no-highlight-never-verified-again", true, 2, false, "conservative", "observed-pieces-conservative", true, "kq"},
  {"11-new-game-no-reset-takeback-loses-exactness", true, 2, true, "tracked-exact", "native-history-navigation", true, "KQkq"},
  {"11b-control-with-reset", true, 2, true, "tracked-exact", "native-history-navigation", true, "KQkq"},
  // A reloaded page counts revisions from 0 again, with a reset.
  // A reset starts over: the rights the page cannot show are not assumed.
  {"12-revision-restart-reset-refused", false, 0, false, "conservative", "last-move-dom-witness", true, "-"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(TrackingPages, Replay, ::testing::ValuesIn(kReplays),
                         [](const ::testing::TestParamInfo<ReplayCase>& page) {
                           const std::string stem = page.param.stem;
                           return "Page" + stem.substr(0, stem.find('-'));
                         });

}  // namespace
}  // namespace tarn::scene
