// The forced-line search: which principal lines of the player to move make a
// forced line, and what the verifiers prove about them.
#include "scene/forced_line.h"

#include <gtest/gtest.h>

#include "chess/fen.h"
#include "scene/request_fixture.h"

namespace tarn::scene {
namespace {

AnalysisLine line(const char* kind, std::int32_t score, std::vector<std::string> pv, const char* bound = "exact") {
  AnalysisLine l;
  l.multipv = 1;
  l.depth = 12;
  l.scoreKind = kind;
  l.score = score;
  l.bound = bound;
  l.pv = std::move(pv);
  return l;
}

// Ra8 mates on the back rank.
constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Without the h-pawn the king escapes to h7.
constexpr const char* kBackRankWithLuft = "6k1/5pp1/8/8/8/8/8/R5K1 w - - 0 1";
// The knight on d5 hangs to the rook.
constexpr const char* kHangingKnight = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
// The knight takes the bishop on c3 in a closed corner: few enough replies
// for the material verifier to hold the gain against all of them.
constexpr const char* kCornerBishop = "k7/p7/P7/8/8/2b4p/7P/1N5K w - - 0 1";
// The same knight, guarded by the pawn on e6.
constexpr const char* kGuardedKnight = "4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1";
// Bxc6 bxc6 Rxd7 wins a knight and a pawn for the bishop: 90 centipawns.
constexpr const char* kNinety = "6k1/pp1p4/2n5/1B6/8/8/8/3R2K1 w - - 0 1";

struct Case {
  const char* label;
  const char* fen;
  AnalysisLine top;
  std::int32_t minimumGainCp;
  bool found;
  bool mate;
  bool proved;
  std::int32_t value;  // mate distance or gain
  std::size_t plies;
};

TEST(ForcedLineSearch, KeepsMatesAndMaterialLinesWithWhatTheVerifiersProve) {
  const Case cases[] = {
      {"proved mate", kBackRank, line("mate", 1, {"a1a8"}), 180, true, true, true, 1, 1},
      {"mate the verifier refutes", kBackRankWithLuft, line("mate", 1, {"a1a8", "g8h7"}), 180, true, true, false, 1, 2},
      {"mate beyond the verifier's reach", kBackRankWithLuft, line("mate", 7, {"a1a8", "g8h7"}), 180, true, true,
       false, 7, 2},
      {"being mated", kHangingKnight, line("mate", -2, {"d1d5", "e8e7"}), 180, false, false, false, 0, 0},
      {"material held against every reply", kCornerBishop, line("cp", 330, {"b1c3", "a8b8", "c3d5", "b8a8", "h1g1"}),
       180, true, false, true, 330, 5},
      {"material the line shows but a reply takes back", kGuardedKnight, line("cp", 330, {"d1d5", "e8e7", "d5d1"}), 180,
       true, false, false, 320, 3},
      {"gain below the preference", kHangingKnight, line("cp", 330, {"d1d5", "e8e7"}), 400, false, false, false, 0, 0},
      {"ninety centipawns", kNinety, line("cp", 90, {"b5c6", "b7c6", "d1d7"}), 50, false, false, false, 0, 0},
      {"no gain", kHangingKnight, line("cp", 30, {"e1e2", "e8e7"}), 180, false, false, false, 0, 0},
      {"inexact bound", kBackRank, line("mate", 1, {"a1a8"}, "lower"), 180, false, false, false, 0, 0},
      {"empty line", kBackRank, line("mate", 1, {}), 180, false, false, false, 0, 0},
      {"illegal first move", kBackRank, line("mate", 1, {"a1a9"}), 180, false, false, false, 0, 0},
      {"line that stops replaying", kHangingKnight, line("cp", 330, {"d1d5", "e8e7", "d5d9"}), 180, false, false, false,
       0, 0},
  };
  for (const Case& c : cases) {
    SceneRequest request;
    request.preferences.engine.minimumTacticGainCp = c.minimumGainCp;
    AnalysisOutput baseline;
    baseline.lines = {c.top};
    const std::optional<ForcedLine> found =
        findForcedLine(request, chess::parseFen(c.fen), baseline, [] { return false; });
    ASSERT_EQ(found.has_value(), c.found) << c.label;
    if (!found) continue;
    EXPECT_EQ(found->mate, c.mate) << c.label;
    EXPECT_EQ(found->proved, c.proved) << c.label;
    EXPECT_EQ(c.mate ? found->mateIn : found->gainCp, c.value) << c.label;
    EXPECT_EQ(found->plies.size(), c.plies) << c.label;
  }
}

TEST(ForcedLineSearch, ReadsTheFirstLineInMultiPvOrder) {
  SceneRequest request;
  AnalysisOutput baseline;
  AnalysisLine second = line("cp", 0, {"e1e2"});
  second.multipv = 2;
  baseline.lines = {second, line("cp", 330, {"d1d5", "e8e7", "d5d1", "e7e6", "e1e2"})};
  const auto found = findForcedLine(request, chess::parseFen(kHangingKnight), baseline, [] { return false; });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->line.pv.front(), "d1d5");
}

TEST(ForcedLineSearch, OnlyForThePlayerToMoveAndNeverForMaia) {
  struct Gate {
    const char* label;
    std::function<void(SceneRequest&)> change;
    bool wanted;
  } gates[] = {
      {"player to move", {}, true},
      {"switch off", [](SceneRequest& r) { r.preferences.showForcedTacticalLine = false; }, false},
      {"opponent to move", [](SceneRequest& r) { r.preferences.playerColorMode = "black"; }, false},
      {"Maia", [](SceneRequest& r) {
         r.preferences.engine.nativeEngine = "maia";
         r.preferences.showBlunderDetection = false;
         r.preferences.showPreMoveBlunderHints = false;
       },
       false},
  };
  for (const Gate& g : gates) {
    SceneRequest request = testing_support::observedBoard("forced", 0, kHangingKnight);
    request.observation.fenCandidate = kHangingKnight;
    request.observation.detectedPlayerColor = chess::kWhite;
    if (g.change) g.change(request);
    SceneTracker tracker;
    const TrackedScene scene = tracker.update(request);
    EXPECT_EQ(forcedLineWanted(request, scene), g.wanted) << g.label;
  }
}

}  // namespace
}  // namespace tarn::scene
