// The request parser: every field's refusal, the rules between fields and
// the wire names it reads.
#include <gtest/gtest.h>

#include "engine/engine_id.h"
#include "protocol/errors.h"
#include "scene/request/request.h"
#include "scene/request_fixture.h"
#include "wire/scene_request.h"

namespace tarn::wire {
namespace {

using namespace tarn::scene;
using testing_support::eng;
using testing_support::inter;
using testing_support::obs;
using testing_support::parseJson;
using testing_support::pref;
using testing_support::sceneComputeMessage;
using testing_support::withMember;

std::string refusal(const json::Value& message, std::string_view type = "scene.compute") {
  try {
    wire::parseSceneRequest(type, message);
  } catch (const ProtocolError& e) {
    EXPECT_EQ(e.code(), "invalid_request");
    EXPECT_FALSE(e.retryable());
    return e.what();
  }
  return "";
}

struct Change {
  std::vector<std::string> path;  // under "request"
  std::string value;              // JSON text; empty removes the member
  std::string refusal;            // empty: the message parses
};

void PrintTo(const Change& c, std::ostream* os) {
  for (const auto& p : c.path) *os << p << ".";
  *os << " = " << c.value;
}

json::Value apply(const Change& c) {
  std::vector<std::string> path = {"request"};
  path.insert(path.end(), c.path.begin(), c.path.end());
  return withMember(sceneComputeMessage(), path,
                    c.value.empty() ? std::nullopt : std::optional<json::Value>(parseJson(c.value)));
}

class RequestChangeTest : public testing::TestWithParam<Change> {};

TEST_P(RequestChangeTest, IsRefusedWithTheFirstFault) { EXPECT_EQ(refusal(apply(GetParam())), GetParam().refusal); }

std::string pieces(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) {
    text += std::string(i ? "," : "") + "{\"square\":\"" + static_cast<char>('a' + i % 8) +
            static_cast<char>('1' + i / 8) + "\",\"color\":\"white\",\"type\":\"" + (i == 0 ? "king" : "queen") + "\"}";
  }
  return text + "]";
}

std::string hints(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) {
    text += std::string(i ? "," : "") + "{\"square\":\"" + static_cast<char>('a' + i % 8) +
            static_cast<char>('1' + i / 8) + "\",\"kind\":\"move\"}";
  }
  return text + "]";
}

const std::vector<std::string> kObs = {"observation"};

INSTANTIATE_TEST_SUITE_P(
    RequestFields, RequestChangeTest,
    testing::Values(Change{{"requestId"}, "", "Missing field: requestId"},
                    Change{{"requestId"}, "7", "Invalid string field: requestId"},
                    Change{{"sessionId"}, "\"\"", "Invalid string field: sessionId"},
                    Change{{"sessionId"}, "\"a b\"", "Invalid requestId or sessionId"},
                    Change{{"revision"}, "-1", "Integer field is out of range: revision"},
                    Change{{"revision"}, "2147483647", ""}, Change{{"revision"}, "1.0", "Integer field is out of range: revision"},
                    Change{{"pageUrl"}, "", ""}, Change{{"pageUrl"}, "\"\"", ""},
                    Change{{"pageUrl"}, "\"" + std::string(2048, 'u') + "\"", ""},
                    Change{{"pageUrl"}, "\"" + std::string(2049, 'u') + "\"", "Invalid string field: pageUrl"},
                    Change{{"observation"}, "", "Missing field: observation"},
                    Change{{"observation"}, "[]", "observation must be an object"},
                    Change{{"interaction"}, "1", "interaction must be an object"},
                    Change{{"preferences"}, "null", "preferences must be an object"}));

INSTANTIATE_TEST_SUITE_P(
    ObservationFields, RequestChangeTest,
    testing::Values(
        Change{obs("capturedAt"), "", ""}, Change{obs("capturedAt"), "null", ""},
        Change{obs("capturedAt"), "-1", "Invalid optional integer: capturedAt"},
        Change{obs("capturedAt"), "1.5", "Invalid optional integer: capturedAt"},
        Change{obs("fenCandidate"), "", "Missing field: fenCandidate"},
        Change{obs("fenCandidate"), "\"\"", "Invalid nullable string: fenCandidate"},
        Change{obs("orientation"), "\"sideways\"", "Unsupported value for orientation"},
        Change{obs("detectedPlayerColor"), "\"red\"", "Invalid chess color"},
        Change{obs("detectedPlayerColor"), "\"whiteish!\"", "Invalid nullable string: detectedPlayerColor"},
        Change{obs("sideToMoveCandidate"), "\"black\"", "sideToMoveCandidate requires trainingPosition"},
        Change{obs("lessonPosition"), "true", "lessonPosition requires trainingPosition"},
        Change{obs("trainingPosition"), "1", "Invalid boolean field: trainingPosition"},
        Change{obs("pieces"), pieces(1), "pieces must contain 2..32 items"},
        Change{obs("pieces"), pieces(33), "pieces must contain 2..32 items"},
        Change{obs("pieces"), "{}", "pieces must contain 2..32 items"}, Change{obs("pieces"), pieces(32), ""},
        Change{obs("pieces"), "[1,2]", "piece must be an object"},
        Change{obs("pieces"), R"([{"square":"E1","color":"white","type":"king"},{"square":"e8","color":"black","type":"king"}])",
               "Invalid or duplicate piece square"},
        Change{obs("pieces"), R"([{"square":"e9","color":"white","type":"king"},{"square":"e8","color":"black","type":"king"}])",
               "Invalid or duplicate piece square"},
        Change{obs("pieces"), R"([{"square":"e10","color":"white","type":"king"},{"square":"e8","color":"black","type":"king"}])",
               "Invalid string field: square"},
        Change{obs("pieces"), R"([{"square":"e1","color":"white","type":"king"},{"square":"e1","color":"black","type":"king"}])",
               "Invalid or duplicate piece square"},
        Change{obs("pieces"), R"([{"square":"e1","color":"blue","type":"king"},{"square":"e8","color":"black","type":"king"}])",
               "Invalid chess color"},
        Change{obs("pieces"), R"([{"square":"e1","color":"white","type":"kings"},{"square":"e8","color":"black","type":"king"}])",
               "Invalid piece type"},
        Change{obs("hints"), hints(64), ""}, Change{obs("hints"), hints(65), "hints must contain at most 64 items"},
        Change{obs("hints"), "", "Missing field: hints"},
        Change{obs("hints"), R"([{"square":"e5","kind":"jump"}])", "Unsupported value for hint.kind"},
        Change{obs("hints"), R"([{"square":"z9","kind":"move"}])", "Invalid hint square"},
        Change{obs("hints"), R"([{"square":"z9","kind":"jump"}])", "Unsupported value for hint.kind"},
        Change{obs("hints"), R"([{"square":"e5x","kind":"move"}])", "Invalid string field: square"},
        Change{obs("hints"), "[7]", "hint must be an object"},
        Change{obs("lastMoveSquares"), R"(["e2"])", "lastMoveSquares must contain zero or two items"},
        Change{obs("lastMoveSquares"), R"(["e2","e2"])", "Invalid or duplicate last-move square"},
        Change{obs("lastMoveSquares"), R"(["e2",4])", "lastMoveSquares must be strings"},
        Change{obs("lastMoveSquares"), "[]", ""},
        Change{obs("lastMoveSquares"), "\"e2e4\"", "lastMoveSquares must contain zero or two items"}));

INSTANTIATE_TEST_SUITE_P(
    InteractionFields, RequestChangeTest,
    testing::Values(
        Change{inter("selectedSquare"), "\"e4\"", ""},
        Change{inter("selectedSquare"), "\"E4\"", "Invalid square: E4"},
        Change{inter("hoveredSquare"), "\"e44\"", "Invalid nullable string: hoveredSquare"},
        Change{inter("hoveredHintSquare"), "", "Missing field: hoveredHintSquare"},
        Change{inter("displayedPreMoveToken"), "null", ""},
        Change{inter("displayedPreMoveToken"), "\"" + std::string(193, 't') + "\"",
               "Invalid nullable string: displayedPreMoveToken"},
        Change{inter("reset"), "true", "reset requires one valid resetToken and resetToken requires reset"},
        Change{inter("resetToken"), "\"tok\"", "reset requires one valid resetToken and resetToken requires reset"},
        Change{inter("observationOnly"), "", "Missing field: observationOnly"}));

INSTANTIATE_TEST_SUITE_P(
    PreferenceAndEngineFields, RequestChangeTest,
    testing::Values(
        Change{pref("targetScope"), "\"all\"", "Unsupported value for targetScope"},
        Change{pref("playerColorMode"), "\"\"", "Invalid string field: playerColorMode"},
        Change{pref("locale"), "\"" + std::string(33, 'x') + "\"", "Invalid string field: locale"},
        Change{pref("showMoveCount"), "", "Missing field: showMoveCount"},
        Change{pref("enabledPieceTypes"), "[]", ""},
        Change{pref("enabledPieceTypes"), R"(["pawn","pawn","pawn","pawn","pawn","pawn","pawn"])",
               "enabledPieceTypes is invalid"},
        Change{pref("enabledPieceTypes"), R"([1])", "enabledPieceTypes must be strings"},
        Change{pref("enabledPieceTypes"), R"(["pawns"])", "Invalid piece type"},
        Change{pref("openingShowBoardChoices"), "\"yes\"", "Invalid boolean field: openingShowBoardChoices"},
        Change{pref("openingDeviationSuggestionLimit"), "6", "Integer field is out of range: openingDeviationSuggestionLimit"},
        Change{pref("engine"), "", "Missing field: engine"},
        Change{pref("engine"), "true", "preferences.engine must be an object"},
        Change{eng("nativeEngine"), "\"komodo\"", "Unsupported value for nativeEngine"},
        Change{eng("depth"), "3", "Integer field is out of range: depth"},
        Change{eng("multiPv"), "0", "Integer field is out of range: multiPv"},
        Change{eng("timeoutMs"), "4999", "Integer field is out of range: timeoutMs"},
        Change{eng("blunderThresholdCp"), "49", "Integer field is out of range: blunderThresholdCp"},
        Change{eng("threads"), "32", ""}));

TEST(SceneRequest, ReadsEveryField) {
  json::Value message = withMember(sceneComputeMessage(), {"request", "observation", "hints"},
                                   parseJson(R"([{"square":"e5","kind":"move"},{"square":"e5","kind":"capture"},
                                                {"square":"d5","kind":"capture"}])"));
  message = withMember(message, {"request", "preferences", "enabledPieceTypes"}, parseJson(R"(["knight","pawn","knight"])"));
  message = withMember(message, {"request", "interaction", "displayedPreMoveToken"}, json::Value());
  SceneRequest r = wire::parseSceneRequest("scene.compute", message);
  EXPECT_EQ(r.requestId, "r-1");
  EXPECT_EQ(r.revision, 3);
  EXPECT_EQ(r.observation.capturedAt, 1765584000123u);
  EXPECT_EQ(r.observation.detectedPlayerColor, chess::kWhite);
  ASSERT_EQ(r.observation.pieces.size(), 3u);
  EXPECT_EQ(r.observation.pieces[2].square, 28u);
  EXPECT_EQ(r.observation.pieces[2].piece, (chess::Piece{chess::kWhite, chess::kPawn}));
  ASSERT_EQ(r.observation.hints.size(), 2u) << "the second hint on e5 is dropped";
  EXPECT_EQ(r.observation.hints[0].kind, "move");
  EXPECT_EQ(r.observation.lastMoveSquares, (std::vector<chess::Square>{12, 28}));
  EXPECT_EQ(r.preferences.enabledPieceTypes, (std::vector<chess::PieceType>{chess::kKnight, chess::kPawn}));
  EXPECT_TRUE(r.interaction.displayedPreMoveTokenPresent);
  EXPECT_FALSE(r.interaction.displayedPreMoveToken);
  EXPECT_EQ(r.preferences.engine.hashMb, 256);

  SceneRequest plain = wire::parseSceneRequest("scene.compute", sceneComputeMessage());
  EXPECT_FALSE(plain.interaction.displayedPreMoveTokenPresent);
}

TEST(SceneRequest, EnvelopeLevelRefusals) {
  EXPECT_EQ(refusal(sceneComputeMessage(), "scene.computed"), "Expected scene.compute request");
  json::Value noRequest = withMember(sceneComputeMessage(), {"request"}, std::nullopt);
  EXPECT_EQ(refusal(noRequest), "Missing field: request");
  EXPECT_EQ(refusal(withMember(sceneComputeMessage(), {"request"}, json::Value("x"))), "request must be an object");
}

TEST(SceneRequest, TrainingRulesComeInOrder) {
  auto observation = [](const char* training, const char* lesson, const char* side) {
    json::Value m = sceneComputeMessage();
    m = withMember(m, {"request", "observation", "trainingPosition"}, parseJson(training));
    m = withMember(m, {"request", "observation", "lessonPosition"}, parseJson(lesson));
    return withMember(m, {"request", "observation", "sideToMoveCandidate"}, parseJson(side));
  };
  EXPECT_EQ(refusal(observation("false", "true", "\"white\"")), "lessonPosition requires trainingPosition");
  EXPECT_EQ(refusal(observation("true", "true", "\"white\"")), "lessonPosition does not accept sideToMoveCandidate");
  EXPECT_EQ(refusal(observation("true", "false", "\"white\"")), "");
  EXPECT_EQ(refusal(observation("true", "true", "null")), "");
}

TEST(SceneRequest, ResetNeedsExactlyOneValidToken) {
  auto reset = [](const char* flag, const char* token) {
    json::Value m = withMember(sceneComputeMessage(), {"request", "interaction", "reset"}, parseJson(flag));
    return refusal(withMember(m, {"request", "interaction", "resetToken"}, parseJson(token)));
  };
  EXPECT_EQ(reset("true", "\"tok-1\""), "");
  EXPECT_EQ(reset("true", "\"tok 1\""), "reset requires one valid resetToken and resetToken requires reset");
  EXPECT_EQ(reset("true", "null"), "reset requires one valid resetToken and resetToken requires reset");
}

TEST(SceneRequest, WireNamesBecomeTheirEnumerators) {
  auto parsed = [](std::vector<std::string> path, const std::string& value) {
    return wire::parseSceneRequest("scene.compute", apply(Change{std::move(path), value, ""}));
  };
  for (std::size_t i = 0; i < kTargetScopeNames.size(); ++i) {
    const std::string name = "\"" + std::string(kTargetScopeNames[i]) + "\"";
    EXPECT_EQ(parsed(pref("targetScope"), name).preferences.targetScope, static_cast<TargetScope>(i)) << name;
  }
  for (std::size_t i = 0; i < kPlayerColorModeNames.size(); ++i) {
    const std::string name = "\"" + std::string(kPlayerColorModeNames[i]) + "\"";
    EXPECT_EQ(parsed(pref("playerColorMode"), name).preferences.playerColorMode, static_cast<PlayerColorMode>(i))
        << name;
  }
  const std::pair<const char*, EngineId> engines[] = {
      {"stockfish", EngineId::kStockfish}, {"lc0", EngineId::kLc0}, {"maia", EngineId::kMaia}};
  for (const auto& [name, id] : engines) {
    EXPECT_EQ(parsed(eng("nativeEngine"), "\"" + std::string(name) + "\"").preferences.engine.nativeEngine, id);
    EXPECT_EQ(engineIdName(id), name);
  }
  EXPECT_EQ(refusal(apply(Change{pref("playerColorMode"), "\"White\"", ""})), "Unsupported value for playerColorMode");
}

}  // namespace
}  // namespace tarn::wire
