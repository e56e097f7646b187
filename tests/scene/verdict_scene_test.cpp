// Move verdicts through the coordinator: the last moves' badges and the
// hinted moves' grades before one is played, with Debian's Stockfish, and
// the win/draw/loss path of Lc0 with the fake engine.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "openings/guide.h"
#include "scene/scene_host.h"

namespace tarn::scene {
namespace {

using namespace scene_host;

// The primitives of `message` with `role`.
std::vector<json::Value> withRole(const json::Value& message, std::string_view role) {
  std::vector<json::Value> out;
  for (const json::Value& p : json::find(*json::find(message, "scene"), "primitives")->asArray()) {
    if (text(p, "role") == role) out.push_back(p);
  }
  return out;
}

std::string described(const std::vector<json::Value>& primitives) {
  std::string out;
  for (const json::Value& p : primitives) out += json::stringify(p) + " ";
  return out;
}

void switches(json::Value& m, bool own, bool opponent, bool preMove) {
  set(m, {"preferences", "showBlunderDetection"}, json::Value(own));
  set(m, {"preferences", "showOpponentMoveEvaluation"}, json::Value(opponent));
  set(m, {"preferences", "showPreMoveBlunderHints"}, json::Value(preMove));
}

// The final answer of `requestId`, which must be a scene.result.
json::Value result(Host& host, const std::string& requestId) {
  const std::vector<json::Value> answer = host.frames.of(requestId);
  EXPECT_FALSE(answer.empty());
  if (answer.empty()) return json::Value();
  EXPECT_EQ(type(answer.back()), "scene.result") << json::stringify(answer.back());
  return answer.back();
}

class StockfishVerdicts : public testing::Test {
 protected:
  void SetUp() override { TARN_REQUIRE_STOCKFISH(); }
  HostFolder folder_{"verdict-scenes"};
};

TEST_F(StockfishVerdicts, TheLastMoveIsGradedUnderItsSidesSwitch) {
  struct Case {
    const char* label;
    std::vector<std::string> before;
    const char* move;
    bool own, opponent;
    const char* square;  // empty: no badge
    const char* kind;
    const char* badge;
  } cases[] = {
      {"the player hangs the queen", {"e2e4", "e7e5", "d1h5", "b8c6"}, "h5e5", true, false, "e5", "blunder", "??"},
      {"the same, the player's switch off", {"e2e4", "e7e5", "d1h5", "b8c6"}, "h5e5", false, true, "", "", ""},
      {"the player's main-line opening move", {}, "e2e4", true, false, "e4", "book", "\u25a4"},
      {"the player mates in one",
       {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6"}, "h5f7", true, false, "f7", "best", "\u2605"},
      {"the opponent's book reply under its switch", {"e2e4"}, "e7e5", false, true, "e5", "book", "\u25a4"},
      {"the opponent's reply, only the player's switch on", {"e2e4"}, "e7e5", true, false, "", "", ""},
      // Loyd's ten-move stalemate: 10.Qe6 throws a won game away, and the
      // finished position needs no search to be judged a draw.
      {"the player stalemates a won game",
       {"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6", "c7d7", "e8f7", "d7b7",
        "d8d3", "b7b8", "d3h7", "b8c8", "f7g6"},
       "c8e6", true, false, "e6", "blunder", "??"},
  };
  for (const Case& c : cases) {
    Host host(withStockfish(folder_));
    auto prefs = [&](json::Value& m) { switches(m, c.own, c.opponent, false); };
    host.ask("m-before", observed("before", 1, c.before, prefs));
    std::vector<std::string> game = c.before;
    game.push_back(c.move);
    host.ask("m-after", observed("after", 2, game, prefs));
    const json::Value answer = result(host, "after");
    const std::vector<json::Value> badges = withRole(answer, "move-verdict");
    if (!*c.square) {
      EXPECT_TRUE(badges.empty()) << c.label << ": " << described(badges);
      continue;
    }
    ASSERT_EQ(badges.size(), 1u) << c.label << ": " << json::stringify(answer);
    EXPECT_EQ(text(badges[0], "kind"), "badge") << c.label;
    EXPECT_EQ(text(badges[0], "square"), c.square) << c.label;
    EXPECT_EQ(text(badges[0], "style"), c.kind) << c.label;
    EXPECT_EQ(text(badges[0], "text"), c.badge) << c.label;
    EXPECT_FALSE(json::find(runtime(answer), "error")) << c.label << " " << json::stringify(runtime(answer));
  }
}

TEST_F(StockfishVerdicts, ABadgeStaysWithItsPositionAndLeavesWithTheCapturedPiece) {
  Host host(withStockfish(folder_));
  auto both = [](json::Value& m) { switches(m, true, true, false); };
  const std::vector<std::string> opening = {"e2e4", "e7e5", "d1h5", "b8c6"};
  host.ask("m1", observed("before", 1, opening, both));
  std::vector<std::string> game = opening;
  game.push_back("h5e5");
  host.ask("m2", observed("hung", 2, game, both));
  // The same position again, the mouse elsewhere: the slot answers, no search runs.
  host.ask("m3", observed("again", 3, game, [&](json::Value& m) {
             both(m);
             set(m, {"interaction", "hoveredSquare"}, json::Value("a2"));
           }));
  const std::vector<json::Value> again = host.frames.of("again");
  ASSERT_EQ(again.size(), 1u) << "no search for a graded position";
  const std::vector<json::Value> kept = withRole(again.back(), "move-verdict");
  ASSERT_EQ(kept.size(), 1u) << described(kept);
  EXPECT_EQ(text(kept[0], "square"), "e5");
  EXPECT_EQ(text(kept[0], "style"), "blunder");

  game.push_back("c6e5");
  host.ask("m4", observed("taken", 4, game, both));
  const std::vector<json::Value> after = withRole(result(host, "taken"), "move-verdict");
  ASSERT_EQ(after.size(), 1u) << "only the knight's capture keeps a badge: " << described(after);
  EXPECT_EQ(text(after[0], "square"), "e5");
  const std::string kind = text(after[0], "style");
  EXPECT_TRUE(kind == "best" || kind == "great" || kind == "excellent") << kind;
}

// After 1.e4 e5 2.Nf3 Nc6 the page shows the f3 knight's five moves; Ng5 and
// Nh4 leave it to the queen.
SceneRequest knightHints(const std::string& id, int revision, const char* hovered, int depth) {
  return observed(id, revision, {"e2e4", "e7e5", "g1f3", "b8c6"}, [&](json::Value& m) {
    switches(m, false, false, true);
    set(m, {"interaction", "selectedSquare"}, json::Value("f3"));
    set(m, {"interaction", "hoveredHintSquare"}, hovered ? json::Value(hovered) : json::Value());
    set(m, {"interaction", "displayedPreMoveToken"}, json::Value());
    set(m, {"observation", "hints"},
        parseJson(R"([{"square":"g1","kind":"move"},{"square":"e5","kind":"capture"},{"square":"d4","kind":"move"},
                      {"square":"g5","kind":"move"},{"square":"h4","kind":"move"}])"));
    set(m, {"preferences", "engine", "depth"}, json::Value(depth));
  });
}

TEST_F(StockfishVerdicts, AHintedMoveThatLosesThePieceIsMarkedBeforeItIsPlayed) {
  Host host(withStockfish(folder_));
  host.ask("m1", knightHints("hints", 1, "g5", 10));
  const std::vector<json::Value> answer = host.frames.of("hints");
  const json::Value final = result(host, "hints");
  EXPECT_EQ(text(runtime(final), "gradeEvidence"), "accepted") << json::stringify(runtime(final));

  std::map<std::string, json::Value> bySquare;
  for (const json::Value& b : withRole(final, "pre-move-verdict")) bySquare.emplace(text(b, "square"), b);
  ASSERT_EQ(bySquare.size(), 5u) << described(withRole(final, "pre-move-verdict"));
  for (const char* losing : {"g5", "h4"}) {
    const json::Value& b = bySquare.at(losing);
    EXPECT_EQ(text(b, "kind"), "badge");
    EXPECT_EQ(text(b, "style"), "blunder") << losing;
    EXPECT_EQ(text(b, "text"), "Blunder") << losing;
  }
  EXPECT_EQ(text(bySquare.at("g5"), "emphasis"), "hovered");
  EXPECT_EQ(text(bySquare.at("h4"), "emphasis"), "normal");
  EXPECT_TRUE(withRole(final, "pre-move-loading").empty());
  // No risk badge and no pressure arrow doubles a square with a verdict.
  for (const json::Value& risk : withRole(final, "tactical-risk")) {
    EXPECT_FALSE(bySquare.count(text(risk, "square"))) << json::stringify(risk);
  }

  // While the restricted search runs, the hovered hint shows that it loads.
  bool loadingSeen = false;
  for (const json::Value& m : answer) {
    if (type(m) != "scene.preview" || text(m, "previewSequence") == "2") continue;
    const std::vector<json::Value> loading = withRole(m, "pre-move-loading");
    if (loading.empty()) continue;
    loadingSeen = true;
    EXPECT_EQ(text(loading[0], "square"), "g5");
    EXPECT_EQ(text(loading[0], "text"), "loading");
    EXPECT_EQ(text(loading[0], "style"), "neutral");
    EXPECT_TRUE(withRole(m, "pre-move-verdict").empty());
  }
  EXPECT_TRUE(loadingSeen);
}

// The position of knightHints with nothing selected (the mouse on
// `hovered`), or a d2 pawn selection with its two pushes hinted.
SceneRequest knightPosition(const std::string& id, int revision, const char* hovered) {
  return observed(id, revision, {"e2e4", "e7e5", "g1f3", "b8c6"}, [&](json::Value& m) {
    switches(m, false, false, true);
    if (hovered) set(m, {"interaction", "hoveredSquare"}, json::Value(hovered));
  });
}
SceneRequest pawnSelection(const std::string& id, int revision) {
  return observed(id, revision, {"e2e4", "e7e5", "g1f3", "b8c6"}, [&](json::Value& m) {
    switches(m, false, false, true);
    set(m, {"interaction", "selectedSquare"}, json::Value("d2"));
    set(m, {"observation", "hints"}, parseJson(R"([{"square":"d3","kind":"move"},{"square":"d4","kind":"move"}])"));
  });
}

void expectKnightGrades(const json::Value& final) {
  EXPECT_EQ(text(runtime(final), "gradeEvidence"), "accepted") << json::stringify(runtime(final));
  std::map<std::string, std::string> styles;
  for (const json::Value& b : withRole(final, "pre-move-verdict")) styles.emplace(text(b, "square"), text(b, "style"));
  ASSERT_EQ(styles.size(), 5u) << described(withRole(final, "pre-move-verdict"));
  EXPECT_EQ(styles.at("g5"), "blunder");
  EXPECT_EQ(styles.at("h4"), "blunder");
}

TEST_F(StockfishVerdicts, SelectionsPreparedInIdleTimeAreAnsweredWithoutASearch) {
  Host host(withStockfish(folder_), true);
  host.ask("m1", knightPosition("position", 1, nullptr));
  host.settle();
  host.ask("m2", knightHints("knight", 2, "g5", 10));
  const std::vector<json::Value> knight = host.frames.of("knight");
  ASSERT_EQ(knight.size(), 1u) << "a prepared selection needs no search, so no progress and no preview";
  expectKnightGrades(knight.back());
  host.ask("m3", pawnSelection("pawn", 3));
  const std::vector<json::Value> pawn = host.frames.of("pawn");
  ASSERT_EQ(pawn.size(), 1u) << "every piece was prepared, not only the first";
  EXPECT_EQ(withRole(pawn.back(), "pre-move-verdict").size(), 2u) << json::stringify(pawn.back());
}

TEST_F(StockfishVerdicts, ASelectionDuringPreparationIsAnsweredAndPreparationGoesOnAfterIt) {
  Host host(withStockfish(folder_), true);
  // The hovered knight is prepared first: its selection finds its search
  // running and waits for it.
  host.ask("m1", knightPosition("position", 1, "f3"));
  host.ask("m2", knightHints("knight", 2, "g5", 10));
  expectKnightGrades(result(host, "knight"));
  // Then a request of another board makes the preparation give way at once.
  host.ask("m3", observed("other", 1, {"d2d4"}, [](json::Value& m) {
             set(m, {"sessionId"}, json::Value("other-session"));
             switches(m, false, false, true);
           }));
  EXPECT_EQ(type(host.frames.of("other").back()), "scene.result");
  host.settle();
  host.ask("m4", pawnSelection("pawn", 3));
  EXPECT_EQ(host.frames.of("pawn").size(), 1u) << "the last scene's pieces were prepared";
}

TEST_F(StockfishVerdicts, ASelectionOfAKnownPositionShowsAFastEstimateBeforeTheFullGrades) {
  Host host(withStockfish(folder_));
  host.ask("m1", knightPosition("position", 1, nullptr));
  host.ask("m2", knightHints("knight", 2, "g5", 10));
  const std::vector<json::Value> answer = host.frames.of("knight");
  const json::Value* estimate = nullptr;
  for (const json::Value& m : answer) {
    if (type(m) == "scene.preview" && !withRole(m, "pre-move-verdict").empty()) {
      estimate = &m;
      break;
    }
  }
  ASSERT_NE(estimate, nullptr) << "no preview with first grades";
  EXPECT_EQ(text(*estimate, "previewSequence"), "1");
  EXPECT_EQ(text(runtime(*estimate), "gradeEvidence"), "accepted-fast-estimate");
  std::map<std::string, std::string> first;
  for (const json::Value& b : withRole(*estimate, "pre-move-verdict")) first.emplace(text(b, "square"), text(b, "style"));
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(first["g5"], "blunder");
  EXPECT_EQ(first["h4"], "blunder");
  // The final grades come from the full search.
  expectKnightGrades(result(host, "knight"));
}

TEST_F(StockfishVerdicts, AShallowSearchIsAFastEstimateAndTheDisplayedTokenKeepsItsVerdicts) {
  Host host(withStockfish(folder_));
  host.ask("m1", knightHints("shallow", 1, "h4", 8));
  const json::Value first = result(host, "shallow");
  EXPECT_EQ(text(runtime(first), "gradeEvidence"), "accepted-fast-estimate");
  const std::string token = text(first, "preMovePresentationToken");
  ASSERT_EQ(token, "shallow:final");

  // The page shows that token; a deeper request's previews keep its
  // verdicts on the board until the new grades arrive.
  SceneRequest deeper = knightHints("deeper", 2, "h4", 10);
  deeper.interaction.displayedPreMoveToken = token;
  host.ask("m2", deeper);
  for (const json::Value& m : host.frames.of("deeper")) {
    if (type(m) == "scene.progress") continue;
    EXPECT_EQ(withRole(m, "pre-move-verdict").size(), 5u) << type(m) << " " << text(m, "previewSequence");
    EXPECT_TRUE(withRole(m, "pre-move-loading").empty());
  }
}

// Lc0 grades by expected score: the fake engine scores every position 44 cp
// for the side to move with win/draw/loss 491/60/449 (an expected score of
// 0.521), and with "spread-scores" each further line 300 cp and 0.075 lower.
class Lc0Verdicts : public testing::Test {
 protected:
  void SetUp() override {
    folder_.fakeModes("spread-scores");
    engines_.lc0 = folder_.fakeEngine("lc0", "lc0");
  }
  static void lc0(json::Value& m) {
    set(m, {"preferences", "engine", "nativeEngine"}, json::Value("lc0"));
    set(m, {"preferences", "engine", "lc0NodeLimit"}, json::Value(1024));
  }
  HostFolder folder_{"lc0-verdicts"};
  DiscoveredEngines engines_;
};

TEST_F(Lc0Verdicts, APlayedMoveLosesTheDropInExpectedScore) {
  const std::vector<std::string> italian = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"};
  chess::Position before = chess::parseFen(chess::kStartFen);
  for (const std::string& uci : italian) before = chess::applyMove(before, *chess::parseUciMove(before, uci));
  ASSERT_FALSE(openings::isBookMove(before, "a2a4"));
  ASSERT_NE(chess::moveToUci(*chess::legalMoves(before).begin()), "a2a4") << "the fake engine's best move";

  Host host(engines_);
  auto prefs = [](json::Value& m) {
    switches(m, true, false, false);
    lc0(m);
  };
  host.ask("m1", observed("before", 1, italian, prefs));
  std::vector<std::string> game = italian;
  game.push_back("a2a4");
  host.ask("m2", observed("after", 2, game, prefs));
  const json::Value answer = result(host, "after");
  EXPECT_NE(text(runtime(answer), "engineName").find("Lc0"), std::string::npos) << json::stringify(runtime(answer));
  const std::vector<json::Value> badges = withRole(answer, "move-verdict");
  ASSERT_EQ(badges.size(), 1u) << json::stringify(answer);
  EXPECT_EQ(text(badges[0], "square"), "a4");
  // 0.521 - (1 - 0.521) = 0.042: "good"; the centipawn drop of 88 would
  // have been an inaccuracy.
  EXPECT_EQ(text(badges[0], "style"), "good");
  EXPECT_EQ(text(badges[0], "text"), "OK");
}

TEST_F(Lc0Verdicts, HintedMovesAreGradedByExpectedScoreWithTrustedNodeCounts) {
  Host host(engines_);
  // Out of the book, the b1 knight's two moves: with the best move three
  // lines, each with a fair share of the nodes.
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "a2a4", "a7a5"};
  SceneRequest hints = observed("lc0-hints", 1, game, [](json::Value& m) {
    switches(m, false, false, true);
    lc0(m);
    set(m, {"interaction", "selectedSquare"}, json::Value("b1"));
    set(m, {"interaction", "hoveredHintSquare"}, json::Value("c3"));
    set(m, {"observation", "hints"}, parseJson(R"([{"square":"a3","kind":"move"},{"square":"c3","kind":"move"}])"));
  });
  host.ask("m1", hints);
  const json::Value final = result(host, "lc0-hints");
  EXPECT_EQ(text(runtime(final), "gradeEvidence"), "accepted") << json::stringify(runtime(final));
  // The restricted search adds the best move (the fake's first legal move)
  // to the knight's moves when it is not one of them and lists its lines in legal-move order, each
  // 0.075 below the one before; a knight move loses 75 per mille for every
  // place it stands below the best move.
  const chess::Position position = chess::parseFen(text(runtime(final), "currentFen"));
  const chess::MoveList moves = chess::legalMoves(position);
  const std::string best = chess::moveToUci(*moves.begin());
  std::vector<std::string> searched;
  for (const chess::Move& m : moves) {
    if (chess::squareName(m.from) == "b1" || chess::moveToUci(m) == best) searched.push_back(chess::moveToUci(m));
  }
  const auto place = [&](const std::string& uci) {
    return static_cast<std::int32_t>(std::find(searched.begin(), searched.end(), uci) - searched.begin());
  };
  std::map<std::string, std::string> bySquare;
  for (const json::Value& b : withRole(final, "pre-move-verdict")) bySquare[text(b, "square")] = text(b, "style");
  ASSERT_EQ(bySquare.size(), 2u) << described(withRole(final, "pre-move-verdict"));
  std::set<std::string> seen;
  for (const chess::Move& m : moves) {
    if (chess::squareName(m.from) != "b1") continue;
    const std::string uci = chess::moveToUci(m);
    ASSERT_FALSE(openings::isBookMove(position, uci)) << uci;
    const std::int32_t loss = std::max(0, 75 * (place(uci) - place(best)));
    const std::string wanted =
        uci == best ? "best" : std::string(verdictKindName(verdictFromLoss(loss, GradingPreferences{}).kind));
    EXPECT_EQ(bySquare[chess::squareName(m.to)], wanted) << uci << " loses " << loss;
    seen.insert(wanted);
  }
  EXPECT_EQ(seen.size(), 2u) << "the two moves are graded apart"
      << described(withRole(final, "pre-move-verdict"));
}

}  // namespace
}  // namespace tarn::scene
