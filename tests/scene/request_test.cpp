// What the scene reads from parsed requests: which observations are the
// same, and which requests ask for the same scene.
#include <gtest/gtest.h>

#include "scene/request/analysis_settings.h"
#include "scene/request/request.h"
#include "scene/request_fixture.h"
#include "wire/scene_request.h"

namespace tarn::scene {
namespace {

using testing_support::eng;
using testing_support::inter;
using testing_support::obs;
using testing_support::parseJson;
using testing_support::pref;
using testing_support::sceneComputeMessage;
using testing_support::withMember;

// The fixture's request with the members at the given paths (under
// "request") set to the given JSON texts.
SceneRequest request(const std::vector<std::pair<std::vector<std::string>, std::string>>& changes = {}) {
  json::Value m = sceneComputeMessage();
  for (const auto& [path, value] : changes) {
    std::vector<std::string> full = {"request"};
    full.insert(full.end(), path.begin(), path.end());
    m = withMember(m, full, parseJson(value));
  }
  return wire::parseSceneRequest("scene.compute", m);
}

TEST(SceneRequestComparison, SameObservationComparesPiecesAndLastMoveAsSets) {
  SceneRequest base = request();
  SceneRequest reordered = request(
      {{obs("pieces"), R"([{"square":"e4","color":"white","type":"pawn"},{"square":"e8","color":"black","type":"king"},
                          {"square":"e1","color":"white","type":"king"}])"},
       {obs("lastMoveSquares"), R"(["e4","e2"])"},
       {obs("hints"), "[]"},
       {obs("orientation"), "\"black\""},
       {{"requestId"}, "\"r-2\""},
       {pref("locale"), "\"ko\""}});
  EXPECT_TRUE(sameObservation(base, reordered));
  EXPECT_FALSE(sameObservation(base, request({{obs("pieces"), R"([{"square":"e4","color":"black","type":"pawn"},
      {"square":"e8","color":"black","type":"king"},{"square":"e1","color":"white","type":"king"}])"}})));
  EXPECT_FALSE(sameObservation(base, request({{{"sessionId"}, "\"s-2\""}})));
  EXPECT_FALSE(sameObservation(base, request({{obs("lastMoveSquares"), "[]"}})));
  EXPECT_FALSE(sameObservation(base, request({{obs("fenCandidate"), "\"8/8/8/8/8/8/8/8 w - - 0 1\""}})));
  EXPECT_FALSE(sameObservation(base, request({{inter("reset"), "true"}, {inter("resetToken"), "\"t\""}})));
}

TEST(SceneRequestComparison, SameSceneInputsFollowsTheEffectiveSearchSettings) {
  SceneRequest base = request();
  EXPECT_TRUE(sameSceneInputs(base, request({{inter("hoveredSquare"), "\"e4\""}, {pref("locale"), "\"de\""}})));
  EXPECT_FALSE(sameSceneInputs(base, request({{inter("selectedSquare"), "\"e4\""}})));
  EXPECT_FALSE(sameSceneInputs(base, request({{obs("detectedPlayerColor"), "null"}})));
  EXPECT_FALSE(sameSceneInputs(base, request({{eng("depth"), "12"}})));
  EXPECT_FALSE(sameSceneInputs(base, request({{eng("hashMb"), "512"}})));
  // Hints only count while a square is selected.
  SceneRequest selected = request({{inter("selectedSquare"), "\"e4\""}});
  EXPECT_TRUE(sameSceneInputs(base, request({{obs("hints"), "[]"}})));
  EXPECT_FALSE(sameSceneInputs(selected, request({{inter("selectedSquare"), "\"e4\""}, {obs("hints"), "[]"}})));
  // Grading raises multi-PV to 2, so 1 and 2 become the same search.
  SceneRequest grading1 = request({{pref("showBlunderDetection"), "true"}});
  SceneRequest grading2 = request({{pref("showBlunderDetection"), "true"}, {eng("multiPv"), "2"}});
  EXPECT_EQ(requestedMultiPv(grading1), 2);
  EXPECT_TRUE(sameSceneInputs(grading1, grading2));
  EXPECT_FALSE(sameSceneInputs(base, request({{eng("multiPv"), "2"}})));
  // With an lc0 node limit, depth and move time do not matter.
  SceneRequest lc0 = request({{eng("nativeEngine"), "\"lc0\""}, {eng("lc0NodeLimit"), "800"}});
  EXPECT_EQ(nodeLimit(lc0), 800);
  EXPECT_TRUE(sameSceneInputs(lc0, request({{eng("nativeEngine"), "\"lc0\""}, {eng("lc0NodeLimit"), "800"},
                                            {eng("depth"), "5"}})));
  // Maia ignores multi-PV and depth, but grading turns it into Stockfish.
  SceneRequest maia = request({{eng("nativeEngine"), "\"maia\""}});
  EXPECT_EQ(analysisEngine(maia), EngineId::kMaia);
  EXPECT_EQ(nodeLimit(maia), 1);
  EXPECT_TRUE(sameSceneInputs(maia, request({{eng("nativeEngine"), "\"maia\""}, {eng("multiPv"), "4"}, {eng("depth"), "9"}})));
  EXPECT_EQ(analysisEngine(request({{eng("nativeEngine"), "\"maia\""}, {pref("showPreMoveBlunderHints"), "true"}})),
            EngineId::kStockfish);
  EXPECT_EQ(effectiveMultiPv(request({{eng("multiPv"), "5"}}), 3), 3);
  EXPECT_EQ(effectiveMultiPv(request({{eng("multiPv"), "5"}}), 0), 1);
}

}  // namespace
}  // namespace tarn::scene
