// Scenes with engine analysis through the coordinator and its job queue:
// Debian's Stockfish for the main paths, the fake engine for faults.
#include <gtest/gtest.h>

#include "scene/scene_host.h"
#include "wire/scene_request.h"
#if !defined(_WIN32)
#include "support/cloud_server.h"
#endif

namespace tarn::scene {
namespace {

using testing_support::HostFolder;
using testing_support::parseJson;
using testing_support::withMember;
using namespace scene_host;

class StockfishScenes : public testing::Test {
 protected:
  void SetUp() override { TARN_REQUIRE_STOCKFISH(); }
  HostFolder folder_{"engine-scenes"};
};

TEST_F(StockfishScenes, EveryPlyGetsPreviewsProgressAndAResultNamingTheEngine) {
  Host host(withStockfish(folder_));
  const std::vector<std::string> game = {"e2e4", "c7c5", "g1f3", "d7d6"};
  std::vector<std::string> played;
  int pid = 0;
  for (std::size_t i = 0; i <= game.size(); ++i) {
    const std::string id = "ply-" + std::to_string(i);
    host.ask("m" + id, observed(id, static_cast<int>(i) + 1, played));
    const std::vector<json::Value> answer = host.frames.of(id);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(type(answer.front()), "scene.preview") << id;
    EXPECT_EQ(text(answer.front(), "previewSequence"), "0");
    EXPECT_EQ(type(answer.back()), "scene.result") << id << " " << json::stringify(answer.back());
    const json::Value& r = runtime(answer.back());
    EXPECT_NE(text(r, "engineName").find("Stockfish"), std::string::npos) << id;
    EXPECT_EQ(text(r, "engineDepth"), "10");
    EXPECT_EQ(text(r, "requestedDepth"), "10");
    EXPECT_EQ(text(r, "purpose"), "position");
    EXPECT_EQ(text(r, "activeThreads"), "1");
    EXPECT_GT(std::stoll(text(r, "nodes")), 0);
    EXPECT_FALSE(json::find(r, "error")) << id;
    const long progress = std::count_if(answer.begin(), answer.end(), [](const json::Value& m) {
      return type(m) == "scene.progress";
    });
    EXPECT_GE(progress, 1) << id;
    if (pid == 0) pid = host.coordinator().engineProcessId();
    EXPECT_EQ(host.coordinator().engineProcessId(), pid) << "one process serves the game";
    if (i < game.size()) played.push_back(game[i]);
  }
}

TEST_F(StockfishScenes, ARepeatedRequestIsAnsweredFromTheCacheAndAHashChangeRestartsTheEngine) {
  Host host(withStockfish(folder_));
  host.ask("m1", observed("first", 1, {"e2e4"}));
  const int pid = host.coordinator().engineProcessId();
  ASSERT_GT(pid, 0);
  host.ask("m2", observed("again", 2, {"e2e4"}));
  const std::vector<json::Value> again = host.frames.of("again");
  ASSERT_EQ(again.size(), 1u) << "no preview and no progress without a search";
  EXPECT_EQ(type(again.front()), "scene.result");
  EXPECT_EQ(text(runtime(again.front()), "engineDepth"), "10");
  EXPECT_EQ(text(runtime(again.front()), "nodes"), text(runtime(host.frames.of("first").back()), "nodes"));
  EXPECT_EQ(host.coordinator().engineProcessId(), pid);

  host.ask("m3", observed("bigger-hash", 3, {"e2e4"}, [](json::Value& m) {
             set(m, {"preferences", "engine", "hashMb"}, json::Value(32));
           }));
  EXPECT_EQ(type(host.frames.of("bigger-hash").back()), "scene.result");
  EXPECT_NE(host.coordinator().engineProcessId(), pid) << "a new process for another hash size";
}

TEST_F(StockfishScenes, ValidationOfTheSelectedPiecesMovesWithPreviewsAndTokens) {
  Host host(withStockfish(folder_));
  host.ask("m0", observed("start", 1, {}));
  // The page shows the knight's two moves after 1.e4 e5.
  auto selected = [](json::Value& m) {
    set(m, {"interaction", "selectedSquare"}, json::Value("g1"));
    set(m, {"interaction", "displayedPreMoveToken"}, json::Value());
    set(m, {"observation", "hints"}, parseJson(R"([{"square":"e2","kind":"move"},{"square":"f3","kind":"move"},
                                                   {"square":"h3","kind":"move"}])"));
    set(m, {"preferences", "showPreMoveBlunderHints"}, json::Value(true));
    set(m, {"preferences", "engine", "multiPv"}, json::Value(1));
  };
  host.ask("m1", observed("e4", 2, {"e2e4"}));
  host.ask("m2", observed("knight", 3, {"e2e4", "e7e5"}, selected));
  const std::vector<json::Value> answer = host.frames.of("knight");
  std::vector<std::string> previews, tokens;
  for (const json::Value& m : answer) {
    if (type(m) == "scene.progress") continue;
    if (type(m) == "scene.preview") previews.push_back(text(m, "previewSequence"));
    tokens.push_back(text(m, "preMovePresentationToken"));
  }
  EXPECT_EQ(previews, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(tokens, (std::vector<std::string>{"knight:preview:initial", "knight:preview:baseline",
                                              "knight:preview:restricted", "knight:final"}));
  ASSERT_EQ(type(answer.back()), "scene.result") << json::stringify(answer.back());
  const json::Value& r = runtime(answer.back());
  EXPECT_EQ(text(r, "restrictedReachedDepth"), "10");
  EXPECT_NE(text(r, "gradeEvidence"), "unavailable-restricted-search");
}

TEST_F(StockfishScenes, ACancelMidSearchIsAnsweredOnceAndTheNextRequestReusesTheEngine) {
  Host host(withStockfish(folder_));
  host.ask("warm", observed("warm", 1, {}, [](json::Value& m) { set(m, {"preferences", "engine", "depth"}, json::Value(4)); }));
  const int pid = host.coordinator().engineProcessId();
  SceneRequest deep = observed("deep", 2, {"e2e4"}, [](json::Value& m) {
    set(m, {"preferences", "engine", "depth"}, json::Value(28));
  });
  host.queue().submit("m-deep", deep);
  host.waitFor("deep", [](const json::Value& m) { return type(m) == "scene.progress"; });
  ASSERT_TRUE(host.queue().cancel("deep", true));
  host.waitFor("deep", [](const json::Value& m) { return type(m) == "error"; });
  host.ask("m-next", observed("next", 3, {"e2e4", "e7e5"}));
  const std::vector<json::Value> deepAnswer = host.frames.of("deep");
  ASSERT_FALSE(deepAnswer.empty());
  EXPECT_EQ(type(deepAnswer.back()), "error");
  EXPECT_EQ(text(deepAnswer.back(), "code"), "CANCELLED");
  EXPECT_EQ(std::count_if(deepAnswer.begin(), deepAnswer.end(), [](const json::Value& m) { return type(m) == "error"; }),
            1);
  EXPECT_EQ(type(host.frames.of("next").back()), "scene.result");
  EXPECT_EQ(host.coordinator().engineProcessId(), pid) << "the cancelled search left the engine usable";
}

// The risk badges of a scene, "style square".
std::vector<std::string> riskBadges(const json::Value& message) {
  std::vector<std::string> out;
  for (const json::Value& p : json::find(*json::find(message, "scene"), "primitives")->asArray()) {
    if (text(p, "role") == "tactical-risk") out.push_back(text(p, "style") + " " + text(p, "square"));
  }
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Plays 1.e4 e5 2.Nf3 Qg5? ply by ply: the queen hangs to the knight with
// White to move. Returns the moves.
std::vector<std::string> playHangingQueen(Host& host) {
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "d8g5"};
  std::vector<std::string> played;
  for (std::size_t i = 0; i < game.size(); ++i) {
    played.push_back(game[i]);
    host.ask("m" + std::to_string(i), observed("ply-" + std::to_string(i), static_cast<int>(i) + 1, played));
  }
  return played;
}

TEST_F(StockfishScenes, AHangingPieceOfTheSideNotToMoveIsShownOnceTheEngineConfirmsIt) {
  Host host(withStockfish(folder_));
  const std::vector<std::string> played = playHangingQueen(host);
  auto validated = [](json::Value& m) { set(m, {"preferences", "validateTacticalRisksWithEngine"}, json::Value(true)); };
  host.ask("m-queen", observed("queen", 10, played, validated));
  const std::vector<json::Value> answer = host.frames.of("queen");
  std::vector<json::Value> scenes;
  for (const json::Value& m : answer) {
    if (type(m) != "scene.progress") scenes.push_back(m);
  }
  ASSERT_GE(scenes.size(), 3u);
  const json::Value& result = scenes.back();
  ASSERT_EQ(type(result), "scene.result") << json::stringify(result);

  // While the engine works the queen's badge stands unconfirmed and pending.
  const json::Value& first = scenes.front();
  EXPECT_EQ(text(first, "previewSequence"), "0");
  EXPECT_TRUE(has(riskBadges(first), "risk-opponent-hanging g5")) << json::stringify(first);
  EXPECT_EQ(text(runtime(first), "pendingTacticalRiskCount"), "1");
  EXPECT_EQ(text(runtime(first), "confirmedTacticalRiskCount"), "0");

  // The validation search over Nxg5 confirms it.
  EXPECT_TRUE(json::find(runtime(result), "restrictedReachedDepth")) << json::stringify(runtime(result));
  EXPECT_TRUE(has(riskBadges(result), "risk-opponent-hanging g5")) << json::stringify(result);
  EXPECT_EQ(text(runtime(result), "confirmedTacticalRiskCount"), "1");
  EXPECT_EQ(text(runtime(result), "pendingTacticalRiskCount"), "0");
  EXPECT_EQ(text(runtime(result), "criticalTacticalRiskCount"), "1");
}

// The card of a scene message and its line or opening arrows.
const json::Value& card(const json::Value& message) {
  const auto& panel = json::find(*json::find(message, "scene"), "panel")->asArray();
  static const json::Value none;
  return panel.empty() ? none : panel.front();
}
std::vector<std::string> cardArrows(const json::Value& message) {
  std::vector<std::string> out;
  for (const json::Value& p : json::find(*json::find(message, "scene"), "primitives")->asArray()) {
    const std::string role = text(p, "role");
    if (text(p, "kind") == "arrow" && role.rfind("pressure-", 0) != 0) {
      out.push_back(role + " " + text(p, "from") + text(p, "to"));
    }
  }
  return out;
}

TEST_F(StockfishScenes, CardsAsAGameGoesOnOpeningThreatAndRecoveryAfterADeviation) {
  Host host(withStockfish(folder_));
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "h7h5"};
  auto recoveryLimit = [](json::Value& m) { set(m, {"preferences", "openingDeviationSuggestionLimit"}, json::Value(2)); };
  std::vector<std::string> played;
  for (std::size_t i = 0; i < game.size(); ++i) {
    const std::string id = "book-" + std::to_string(i);
    host.ask("m" + id, observed(id, static_cast<int>(i) + 1, played, recoveryLimit));
    const json::Value result = host.frames.of(id).back();
    ASSERT_EQ(type(result), "scene.result") << id;
    EXPECT_EQ(text(card(result), "kind"), "opening") << id;
    EXPECT_EQ(text(card(result), "subtitle").rfind("Progress ", 0), 0u) << id;
    const auto arrows = cardArrows(result);
    EXPECT_LE(arrows.size(), 4u) << id;
    for (const std::string& a : arrows) EXPECT_EQ(a.rfind("opening-choice ", 0), 0u) << id << " " << a;
    played.push_back(game[i]);
  }
  EXPECT_EQ(text(card(host.frames.of("book-5").back()), "title"), "Ruy Lopez");

  // Black's h5 leaves the book: the engine's move leads the way back, and
  // asking again in the same position is the same first suggestion.
  for (const char* id : {"deviation", "again"}) {
    host.ask(std::string("m-") + id, observed(id, id == std::string("again") ? 8 : 7, played, recoveryLimit));
    const json::Value result = host.frames.of(id).back();
    ASSERT_EQ(type(result), "scene.result") << id;
    const json::Value& recovery = card(result);
    EXPECT_EQ(text(recovery, "kind"), "opening-recovery") << json::stringify(recovery);
    EXPECT_EQ(text(recovery, "subtitle"), "Opening recovery 1/2");
    const auto& moves = json::find(recovery, "moves")->asArray();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(text(moves[0], "detailLabel"), "Engine choice");
    EXPECT_EQ(text(recovery, "title"), text(moves[0], "san") + " · Recommended move");
    EXPECT_EQ(text(json::find(recovery, "sections")->asArray()[0], "lines"),
              R"(["The opponent left the previous opening: Ruy Lopez"])");
    EXPECT_EQ(cardArrows(result), std::vector<std::string>{"opening-recovery " + text(moves[0], "from") +
                                                           text(moves[0], "to")});
    EXPECT_FALSE(json::find(runtime(result), "openingName")) << "out of the book";
  }

  // The second position out of the book is the last of two suggestions.
  played.push_back("a2a3");
  host.ask("m-a3", observed("a3", 9, played, recoveryLimit));
  played.push_back("h5h4");
  host.ask("m-second", observed("second", 10, played, recoveryLimit));
  EXPECT_EQ(text(card(host.frames.of("second").back()), "subtitle"), "Opening recovery 2/2");
  played.push_back("b5c6");
  host.ask("m-bxc6", observed("bxc6", 11, played, recoveryLimit));
  played.push_back("d7c6");
  host.ask("m-third", observed("third", 12, played, [&](json::Value& m) {
             recoveryLimit(m);
             set(m, {"interaction", "hoveredSquare"}, json::Value("e4"));
           }));
  const json::Value third = host.frames.of("third").back();
  EXPECT_NE(text(card(third), "kind"), "opening-recovery") << "the limit of two is spent";
  for (const std::string& a : cardArrows(third)) EXPECT_NE(a.rfind("opening-", 0), 0u) << a;
}

TEST_F(StockfishScenes, AHoveredAttackedPieceShowsItsThreatCard) {
  Host host(withStockfish(folder_));
  host.ask("m1", observed("start", 1, {}));
  host.ask("m2", observed("e4", 2, {"e2e4"}));
  host.ask("m3", observed("d5", 3, {"e2e4", "d7d5"}, [](json::Value& m) {
             set(m, {"interaction", "hoveredSquare"}, json::Value("e4"));
             set(m, {"preferences", "locale"}, json::Value("ru"));
           }));
  const json::Value result = host.frames.of("d5").back();
  ASSERT_EQ(type(result), "scene.result");
  const json::Value& threat = card(result);
  EXPECT_EQ(text(threat, "kind"), "threat") << json::stringify(threat);
  EXPECT_EQ(text(threat, "badges"), R"(["structural"])");
  EXPECT_EQ(text(threat, "badgeLabels"), R"(["Признак на доске"])");
  EXPECT_TRUE(cardArrows(result).empty()) << "no opening arrows with the threat card";
}

TEST_F(StockfishScenes, AHoveredHintShowsItsPreMoveCardAndAConfirmedRiskItsLine) {
  Host host(withStockfish(folder_));
  const std::vector<std::string> played = playHangingQueen(host);
  // The page shows the knight's moves and the pointer rests on g5.
  auto hinted = [](json::Value& m) {
    set(m, {"interaction", "selectedSquare"}, json::Value("f3"));
    set(m, {"interaction", "hoveredHintSquare"}, json::Value("g5"));
    set(m, {"observation", "hints"}, parseJson(R"([{"square":"g5","kind":"capture"},{"square":"h4","kind":"move"},
                                                   {"square":"d4","kind":"move"},{"square":"e5","kind":"capture"},
                                                   {"square":"g1","kind":"move"}])"));
    set(m, {"preferences", "showPreMoveBlunderHints"}, json::Value(true));
    set(m, {"preferences", "locale"}, json::Value("ko"));
  };
  host.ask("m-hint", observed("hint", 10, played, hinted));
  const json::Value hint = host.frames.of("hint").back();
  ASSERT_EQ(type(hint), "scene.result") << json::stringify(hint);
  const json::Value& preMove = card(hint);
  ASSERT_EQ(text(preMove, "kind"), "pre-move") << json::stringify(runtime(hint));
  const auto& moves = json::find(preMove, "moves")->asArray();
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(text(moves[0], "san"), "Nxg5");
  EXPECT_EQ(text(moves[0], "roleLabel"), "주요 수순");
  EXPECT_EQ(text(preMove, "title"), "Nxg5 · " + text(moves[0], "verdictLabel"));
  const auto arrows = cardArrows(hint);
  ASSERT_EQ(arrows.size(), moves.size());
  EXPECT_EQ(arrows[0], "pre-move-line f3g5");

  // Hovering the queen itself: the engine confirms the risk and the card
  // carries the confirming line.
  host.ask("m-queen", observed("queen", 11, played, [](json::Value& m) {
             set(m, {"interaction", "hoveredSquare"}, json::Value("g5"));
             set(m, {"preferences", "validateTacticalRisksWithEngine"}, json::Value(true));
           }));
  const json::Value queen = host.frames.of("queen").back();
  ASSERT_EQ(type(queen), "scene.result") << json::stringify(queen);
  const json::Value& threat = card(queen);
  ASSERT_EQ(text(threat, "kind"), "threat") << json::stringify(queen);
  EXPECT_EQ(text(threat, "badges"), R"(["confirmed"])");
  const auto& line = json::find(threat, "moves")->asArray();
  ASSERT_FALSE(line.empty());
  EXPECT_LE(line.size(), 12u);
  EXPECT_EQ(text(line[0], "role"), "confirmed-evidence");
  const auto drawn = cardArrows(queen);
  ASSERT_EQ(drawn.size(), line.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i], "confirmed-risk-line " + text(line[i], "from") + text(line[i], "to")) << i;
  }
}

TEST(FakeEngineScenes, AFaultIsAnsweredWithItsCodeAndTheNextRequestSucceeds) {
  struct Case {
    const char* modes;
    const char* code;
    int timeoutMs;
  } cases[] = {
      {"exit-on-go", "engine_exited", 20000},
      {"oversized", "engine_protocol_error", 20000},
      {"slow", "engine_timeout", 5000},
      {"garbage", "", 20000},  // malformed lines are passed over
  };
  for (const Case& c : cases) {
    HostFolder folder("engine-fault");
    folder.fakeModes(c.modes);
    DiscoveredEngines engines;
    engines.stockfish = {folder.fakeEngine("stockfish", "stockfish")};
    Host host(engines);
    host.ask("m1", observed("faulty", 1, {"e2e4"}, [&](json::Value& m) {
               set(m, {"preferences", "engine", "timeoutMs"}, json::Value(c.timeoutMs));
             }));
    const json::Value last = host.frames.of("faulty").back();
    if (*c.code) {
      EXPECT_EQ(type(last), "error") << c.modes;
      EXPECT_EQ(text(last, "code"), c.code) << c.modes;
    } else {
      EXPECT_EQ(type(last), "scene.result") << c.modes;
    }
    folder.fakeModes("");
    host.ask("m2", observed("after", 2, {"e2e4", "e7e5"}));
    EXPECT_EQ(type(host.frames.of("after").back()), "scene.result") << c.modes;
    EXPECT_EQ(text(runtime(host.frames.of("after").back()), "engineDepth"), "10") << c.modes;
  }
}

TEST(FakeEngineScenes, NoEngineInstalledIsAnsweredAndEngineFreeScenesStillWork) {
  Host host(DiscoveredEngines{});
  host.ask("m1", observed("wanted", 1, {"e2e4"}));
  EXPECT_EQ(text(host.frames.of("wanted").back(), "code"), "stockfish_not_installed");
  host.ask("m2", observed("free", 2, {"e2e4"}, [](json::Value& m) {
             set(m, {"preferences", "showForcedTacticalLine"}, json::Value(false));
           }));
  const json::Value last = host.frames.of("free").back();
  EXPECT_EQ(type(last), "scene.result");
  EXPECT_FALSE(json::find(runtime(last), "engineName"));
}

// Under Maia no risk is validated (no validation search is made for it), so
// risk markers alone give the engine nothing to answer: the scene is built
// without one, where Stockfish would be needed for the same switches.
TEST(FakeEngineScenes, RiskMarkersUnderMaiaNeedNoEngine) {
  Host host(DiscoveredEngines{});
  auto riskMarkersOn = [](const char* engine) {
    return [engine](json::Value& m) {
      set(m, {"preferences", "engine", "nativeEngine"}, json::Value(engine));
      set(m, {"preferences", "showForcedTacticalLine"}, json::Value(false));
      set(m, {"preferences", "showTacticalRiskIndicators"}, json::Value(true));
      set(m, {"preferences", "validateTacticalRisksWithEngine"}, json::Value(true));
    };
  };
  host.ask("m1", observed("maia", 1, {"e2e4"}, riskMarkersOn("maia")));
  const json::Value maia = host.frames.of("maia").back();
  ASSERT_EQ(type(maia), "scene.result") << json::stringify(maia);
  EXPECT_FALSE(json::find(runtime(maia), "engineName"));
  EXPECT_FALSE(json::find(runtime(maia), "error"));
  host.ask("m2", observed("stockfish", 2, {"e2e4"}, riskMarkersOn("stockfish")));
  EXPECT_EQ(text(host.frames.of("stockfish").back(), "code"), "stockfish_not_installed");
}

// The scripted cloud server is a Python program with a self-signed
// certificate: a Windows build under Wine can neither start it as its own
// child nor get WinHTTP to trust its certificate.
#if !defined(_WIN32)
// A page FEN of its own (no recorded moves before it), White to move and the
// player, whose only engine work is a five-line baseline at depth 20.
SceneRequest pagePosition(const std::string& id, const std::string& fen, bool cloudAllowed) {
  json::Value m = testing_support::observationMessage("m-" + id, id, 1, fen, {}, std::nullopt);
  m = withMember(m, {"request", "sessionId"}, json::Value("cloud-" + id));
  m = withMember(m, {"request", "observation", "fenCandidate"}, json::Value(fen));
  set(m, {"preferences", "showForcedTacticalLine"}, json::Value(true));
  set(m, {"preferences", "validateTacticalRisksWithEngine"}, json::Value(false));
  set(m, {"preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  set(m, {"preferences", "engine", "useLichessCloudEval"}, json::Value(cloudAllowed));
  set(m, {"preferences", "engine", "depth"}, json::Value(20));
  set(m, {"preferences", "engine", "multiPv"}, json::Value(5));
  return wire::parseSceneRequest("scene.compute", m);
}

TEST_F(StockfishScenes, AMateOnTheBackRankGivesTheForcedLineCardAndItsArrow) {
  Host host(withStockfish(folder_));
  host.ask("m-mate", pagePosition("back-rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", false));
  const json::Value result = host.frames.of("back-rank").back();
  ASSERT_EQ(type(result), "scene.result") << json::stringify(result);
  const json::Value& scene = *json::find(result, "scene");
  const auto& panel = json::find(scene, "panel")->asArray();
  ASSERT_EQ(panel.size(), 1u) << json::stringify(scene);
  EXPECT_EQ(text(panel[0], "kind"), "forced-tactic");
  EXPECT_EQ(text(panel[0], "badges"), R"(["forced-mate"])");
  EXPECT_EQ(text(panel[0], "title"), "Ra8#");
  EXPECT_EQ(text(panel[0], "subtitle"), "Forced mate within 1 move");
  std::vector<std::string> arrows;
  for (const json::Value& p : json::find(scene, "primitives")->asArray()) {
    if (text(p, "role") == "forced-line") {
      arrows.push_back(text(p, "from") + text(p, "to") + " " + text(p, "sequence") + " " + text(p, "style"));
    }
  }
  EXPECT_EQ(arrows, std::vector<std::string>{"a1a8 1 tactic-own"});
}

TEST(CloudScenes, AStoredEvaluationReplacesTheLocalSearchOnlyWhenTheUserAllowsIt) {
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  const std::string stored =
      R"({"fen":"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -","knodes":91000,"depth":40,)"
      R"("pvs":[{"moves":"d2d3 f8c5 c2c3","cp":31},{"moves":"e1h1 f6e4","cp":25},{"moves":"b1c3 f8b4","cp":20},)"
      R"({"moves":"f3g5 d7d5 e4d5","cp":12},{"moves":"d2d4 e5d4","cp":8}]})";
  testing_support::CloudServer server;
  testing_support::Reply reply;
  reply.body = stored;
  server.byDefault(reply);
  lichess::CloudEvalClient client(server.baseUrl(), server.caFile());
  HostFolder folder("cloud-scenes");
  DiscoveredEngines missing;
  missing.stockfish = {{"stockfish", "Stockfish 18", "", (folder.engines() / "stockfish-gone").string(), true, {}}};
  DiscoveredEngines absent;
  absent.stockfish = {{"stockfish", "Stockfish 18", "not-installed", "", false, {}}};
  struct Case {
    const char* label;
    const char* id;
    DiscoveredEngines engines;
    bool cloudAllowed;
    std::size_t requests;
  } cases[] = {
      {"allowed, Stockfish file missing", "gone", missing, true, 1},
      {"allowed, no Stockfish installed", "absent", absent, true, 1},
      {"not allowed", "refused", missing, false, 0},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    lichess::resetCloudEvalState();
    Host host(c.engines);
    host.coordinator().setCloud(&client);
    host.ask("m-" + std::string(c.id), pagePosition(c.id, fen, c.cloudAllowed));
    const std::vector<json::Value> answer = host.frames.of(c.id);
    ASSERT_FALSE(answer.empty()) << c.label;
    const std::vector<testing_support::SeenRequest> requests = server.requests();
    EXPECT_EQ(requests.size() - seen, c.requests) << c.label;
    seen = requests.size();
    EXPECT_EQ(host.coordinator().engineProcessId(), 0) << c.label << ": no engine started";
    if (c.requests == 0) {
      EXPECT_EQ(type(answer.back()), "error") << c.label << " " << json::stringify(answer.back());
      continue;
    }
    EXPECT_NE(requests.back().path.find("multiPv=5"), std::string::npos) << requests.back().path;
    ASSERT_EQ(type(answer.back()), "scene.result") << c.label << " " << json::stringify(answer.back());
    const json::Value& r = runtime(answer.back());
    EXPECT_EQ(text(r, "engineDepth"), "40") << c.label;
    EXPECT_EQ(text(r, "requestedDepth"), "20") << c.label;
    EXPECT_FALSE(json::find(r, "error")) << c.label << " " << json::stringify(r);
    EXPECT_EQ(text(r, "engineName").rfind("Lichess Cloud", 0), 0u) << text(r, "engineName");
    EXPECT_EQ(text(r, "nodes"), "91000000") << c.label;
  }
}

// A hung service: a cancel during the cloud wait is answered at once, and
// after one timeout the sessions that follow are not held up by the cloud.
TEST(CloudScenes, AHungServiceNeitherDelaysACancelNorHoldsUpOtherSessions) {
  testing_support::CloudServer server;
  testing_support::Reply hung;
  hung.status = 404;
  hung.delaySeconds = 6;
  server.byDefault(hung);
  lichess::resetCloudEvalState();
  lichess::CloudEvalClient client(server.baseUrl(), server.caFile());
  HostFolder folder("cloud-hung");
  DiscoveredEngines missing;
  missing.stockfish = {{"stockfish", "Stockfish 18", "", (folder.engines() / "stockfish-gone").string(), true, {}}};
  Host host(missing);
  host.coordinator().setCloud(&client);
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

  host.queue().submit("m-waiting", pagePosition("waiting", fen, true));
  for (int i = 0; i < 1000 && server.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server.requests().size(), 1u);
  const auto cancelled = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.queue().cancel("waiting", true));
  host.waitFor("waiting", [](const json::Value& m) { return type(m) == "error"; });
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(700))
      << "the cancel ended the cloud wait, well before its 1.5 s limit";
  EXPECT_EQ(text(host.frames.of("waiting").back(), "code"), "CANCELLED");

  for (const char* session : {"first", "second", "third"}) {
    host.ask(std::string("m-") + session, pagePosition(session, fen, true));
    EXPECT_EQ(type(host.frames.of(session).back()), "error") << session << ": no engine to fall back on";
  }
  EXPECT_EQ(server.requests().size(), 2u) << "one timeout, then the breaker answers the next sessions";
  lichess::resetCloudEvalState();
}

#endif

}  // namespace
}  // namespace tarn::scene
