// Scenes with the real Lc0 and the Maia 1900 network (which also serves as
// Lc0's general network), installed in a host folder and found by discovery:
// searches by node count, grades from win/draw/loss, Maia's one-node move,
// a cancel and a killed engine. Node limits are small so that each search
// takes a fraction of a second.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "scene/scene_host.h"

namespace tarn::scene {
namespace {

using testing_support::HostFolder;
using testing_support::parseJson;
using namespace scene_host;

class Lc0Scenes : public testing::Test {
 protected:
  void SetUp() override {
    TARN_REQUIRE_LC0();
    folder_.lc0();
    engines_ = discoverEngines(folder_.path().string(), CpuFeatures{false, false, false, 2});
    ASSERT_TRUE(engines_.lc0.available);
    ASSERT_TRUE(engines_.maia.available);
  }
  HostFolder folder_{"lc0-scenes"};
  DiscoveredEngines engines_;
};

// Lc0 searching `nodes` per position (0: no limit).
std::function<void(json::Value&)> lc0(std::int64_t nodes, std::function<void(json::Value&)> more = {}) {
  return [nodes, more](json::Value& m) {
    set(m, {"preferences", "engine", "nativeEngine"}, json::Value("lc0"));
    set(m, {"preferences", "engine", "lc0NodeLimit"}, json::Value(nodes));
    if (more) more(m);
  };
}

std::int64_t number(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  return m && m->isInteger() ? m->asInteger() : -1;
}

std::vector<json::Value> ofType(const std::vector<json::Value>& messages, const std::string& wanted) {
  std::vector<json::Value> out;
  for (const json::Value& m : messages) {
    if (type(m) == wanted) out.push_back(m);
  }
  return out;
}

// The primitives of `message` with `role`.
std::vector<json::Value> withRole(const json::Value& message, std::string_view role) {
  std::vector<json::Value> out;
  for (const json::Value& p : json::find(*json::find(message, "scene"), "primitives")->asArray()) {
    if (text(p, "role") == role) out.push_back(p);
  }
  return out;
}

const json::Value& card(const json::Value& message) {
  const auto& panel = json::find(*json::find(message, "scene"), "panel")->asArray();
  static const json::Value none;
  return panel.empty() ? none : panel.front();
}

TEST_F(Lc0Scenes, EveryPlyGetsPreviewsProgressAndAResultNamingTheEngineNodesAndSpeed) {
  Host host(engines_);
  const std::vector<std::string> game = {"e2e4", "c7c5", "g1f3"};
  std::vector<std::string> played;
  int pid = 0;
  for (std::size_t i = 0; i <= game.size(); ++i) {
    const std::string id = "ply-" + std::to_string(i);
    host.ask("m" + id, observed(id, static_cast<int>(i) + 1, played, lc0(100)));
    const std::vector<json::Value> answer = host.frames.of(id);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(type(answer.front()), "scene.preview") << id;
    EXPECT_EQ(text(answer.front(), "previewSequence"), "0");
    ASSERT_EQ(type(answer.back()), "scene.result") << id << " " << json::stringify(answer.back());
    const json::Value& r = runtime(answer.back());
    EXPECT_EQ(text(r, "engineName"), "Lc0 v0.32.1+git.unknown") << id;
    EXPECT_EQ(text(r, "purpose"), "position");
    // Lc0 stops early once the best move cannot change, so it may search
    // fewer nodes than the limit.
    EXPECT_GE(number(r, "nodes"), 1) << json::stringify(r);
    EXPECT_GE(number(r, "engineDepth"), 1);
    EXPECT_GE(number(r, "timeMs"), 0);
    if (number(r, "timeMs") >= 1) {
      EXPECT_GT(number(r, "nps"), 0) << json::stringify(r);
    }
    EXPECT_FALSE(json::find(r, "error")) << id << " " << json::stringify(r);

    const std::vector<json::Value> progress = ofType(answer, "scene.progress");
    ASSERT_GE(progress.size(), 1u) << id;
    for (const json::Value& p : progress) {
      const json::Value& inner = *json::find(p, "progress");
      EXPECT_EQ(text(inner, "engineName"), "Lc0 v0.32.1+git.unknown");
      EXPECT_GE(number(inner, "nodes"), 1);
      // Node-limited: the share of the nodes searched, never the finished search.
      const double ratio = json::find(inner, "progressRatio")->asNumber();
      EXPECT_GE(ratio, 0.0);
      EXPECT_LE(ratio, 0.99);
    }
    if (pid == 0) pid = host.coordinator().engineProcessId();
    EXPECT_EQ(host.coordinator().engineProcessId(), pid) << "one process serves the game (its tree cleared)";
    if (i < game.size()) played.push_back(game[i]);
  }
}

TEST_F(Lc0Scenes, APlayedMoveIsGradedFromWinDrawLoss) {
  // 1.e4 d5 2.Qg4?? puts the queen where the c8 bishop takes it. Played
  // after a good move the same way, 2.exd5 stays out of the blunder kinds.
  struct Case {
    const char* move;
    bool blunder;
  } cases[] = {{"d1g4", true}, {"e4d5", false}};
  for (const Case& c : cases) {
    Host host(engines_);
    // Lc0 stops a search early once its best move cannot change; 400 nodes
    // leave it at least the 64 the grading needs.
    auto grading = lc0(400, [](json::Value& m) {
      set(m, {"preferences", "showBlunderDetection"}, json::Value(true));
      set(m, {"preferences", "engine", "blunderThresholdCp"}, json::Value(150));
    });
    host.ask("m1", observed("before", 1, {"e2e4", "d7d5"}, grading));
    ASSERT_EQ(type(host.frames.of("before").back()), "scene.result") << c.move;
    host.ask("m2", observed("after", 2, {"e2e4", "d7d5", c.move}, grading));
    const json::Value answer = host.frames.of("after").back();
    ASSERT_EQ(type(answer), "scene.result") << c.move << " " << json::stringify(answer);
    EXPECT_FALSE(json::find(runtime(answer), "error")) << c.move << " " << json::stringify(runtime(answer));
    const std::vector<json::Value> badges = withRole(answer, "move-verdict");
    ASSERT_EQ(badges.size(), 1u) << c.move << " " << json::stringify(answer);
    EXPECT_EQ(text(badges[0], "square"), std::string(c.move).substr(2, 2));
    const std::string style = text(badges[0], "style");
    if (c.blunder) {
      EXPECT_EQ(style, "blunder") << json::stringify(badges[0]);
      EXPECT_EQ(text(badges[0], "text"), "??");
    } else {
      EXPECT_NE(style, "blunder") << json::stringify(badges[0]);
      EXPECT_NE(style, "mistake") << json::stringify(badges[0]);
    }
  }
}

// The f1 bishop after 1.e4 e5: the page hints its five moves and the pointer
// rests on c4. The validation search over them (and the baseline's move when
// it is not one of them) runs with 64 nodes for each move it is restricted
// to when the user's node limit is smaller. The real Lc0 runs behind a shell
// script that records the commands it receives.
TEST_F(Lc0Scenes, TheValidationSearchGetsSixtyFourNodesForEveryRestrictedMove) {
  std::filesystem::rename(folder_.engines() / "lc0", folder_.engines() / "lc0-real");
  folder_.write("engines/lc0", "#!/bin/sh\ntee -a uci-commands.log | ./lc0-real \"$@\"\n");
  std::filesystem::permissions(folder_.engines() / "lc0", std::filesystem::perms::owner_all);
  Host host(discoverEngines(folder_.path().string(), CpuFeatures{false, false, false, 2}));
  constexpr std::int64_t kLimit = 200;
  host.ask("m0", observed("start", 1, {}, lc0(kLimit)));
  host.ask("m1", observed("e4", 2, {"e2e4"}, lc0(kLimit)));
  host.ask("m2", observed("bishop", 3, {"e2e4", "e7e5"}, lc0(kLimit, [](json::Value& m) {
                            set(m, {"interaction", "selectedSquare"}, json::Value("f1"));
                            set(m, {"interaction", "hoveredHintSquare"}, json::Value("c4"));
                            set(m, {"observation", "hints"},
                                parseJson(R"([{"square":"e2","kind":"move"},{"square":"d3","kind":"move"},
                                              {"square":"c4","kind":"move"},{"square":"b5","kind":"move"},
                                              {"square":"a6","kind":"move"}])"));
                            set(m, {"preferences", "showPreMoveBlunderHints"}, json::Value(true));
                          })));
  const std::vector<json::Value> answer = host.frames.of("bishop");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(ofType(answer, "scene.result").size() + ofType(answer, "error").size(), 1u);

  std::ifstream log(folder_.engines() / "uci-commands.log");
  std::vector<std::string> restricted;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("go ", 0) == 0 && line.find(" searchmoves ") != std::string::npos) restricted.push_back(line);
  }
  ASSERT_EQ(restricted.size(), 1u) << json::stringify(answer.back());
  const std::string& go = restricted.front();
  const std::string moves = go.substr(go.find(" searchmoves ") + 13);
  const auto k = static_cast<std::int64_t>(std::count(moves.begin(), moves.end(), ' ') + 1);
  EXPECT_GE(k, 5) << go;
  for (const char* move : {"f1e2", "f1d3", "f1c4", "f1b5", "f1a6"}) EXPECT_NE(moves.find(move), std::string::npos) << go;
  EXPECT_EQ(go.substr(0, go.find(" searchmoves ")), "go nodes " + std::to_string(std::max(kLimit, 64 * k)))
      << "max(" << kLimit << ", " << k << " x 64) nodes for " << k << " restricted moves; the answer: "
      << type(answer.back()) << " "
      << (type(answer.back()) == "error" ? text(answer.back(), "code") : text(runtime(answer.back()), "gradeEvidence"));
}

TEST_F(Lc0Scenes, MaiasOneNodeMoveIsTheTrainingSuggestion) {
  Host host(engines_);
  auto maia = [](json::Value& m) {
    set(m, {"preferences", "engine", "nativeEngine"}, json::Value("maia"));
    set(m, {"preferences", "openingGuideEnabled"}, json::Value(false));
  };
  // The start position and, after 1.e4 e5, White to move again (in
  // Japanese); with Black to move between them there is no card.
  const std::vector<std::vector<std::string>> positions = {{}, {"e2e4"}, {"e2e4", "e7e5"}};
  int revision = 0;
  for (const auto& moves : positions) {
    const std::string id = "maia-" + std::to_string(moves.size());
    const bool japanese = moves.size() == 2;
    host.ask("m" + id, observed(id, ++revision, moves, [&](json::Value& m) {
               maia(m);
               if (japanese) set(m, {"preferences", "locale"}, json::Value("ja"));
             }));
    const json::Value result = host.frames.of(id).back();
    ASSERT_EQ(type(result), "scene.result") << json::stringify(result);
    const json::Value& r = runtime(result);
    EXPECT_EQ(text(r, "engineName"), "Lc0 v0.32.1+git.unknown");
    const json::Value& suggestion = card(result);
    if (moves.size() == 1) {
      EXPECT_NE(text(suggestion, "kind"), "training-suggestion") << "Black to move, White the player";
      EXPECT_TRUE(withRole(result, "training-suggestion").empty());
      continue;
    }
    ASSERT_EQ(text(suggestion, "kind"), "training-suggestion") << json::stringify(result);
    EXPECT_EQ(text(suggestion, "subtitle"), japanese ? "1ノード" : "1 node");
    const auto& line = json::find(suggestion, "moves")->asArray();
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(text(suggestion, "title"), text(line[0], "san"));
    EXPECT_EQ(text(line[0], "role"), "training-suggestion");
    const std::vector<json::Value> arrows = withRole(result, "training-suggestion");
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(text(arrows[0], "from") + text(arrows[0], "to"), text(line[0], "from") + text(line[0], "to"));
    if (moves.empty()) {
      EXPECT_EQ(text(suggestion, "title"), "e4") << "Maia 1900's first move";
    }
  }
}

// A search that runs until it is stopped: no node limit, a depth Lc0 does
// not reach soon.
std::function<void(json::Value&)> endless() {
  return lc0(0, [](json::Value& m) { set(m, {"preferences", "engine", "depth"}, json::Value(28)); });
}

TEST_F(Lc0Scenes, ACancelMidSearchIsAnsweredOnceAndTheNextRequestIsServed) {
  Host host(engines_);
  host.queue().submit("m-long", observed("long", 1, {"e2e4"}, endless()));
  host.waitFor("long", [](const json::Value& m) { return type(m) == "scene.progress"; });
  ASSERT_TRUE(host.queue().cancel("long", true));
  host.waitFor("long", [](const json::Value& m) { return type(m) == "error"; });
  const std::vector<json::Value> cancelled = host.frames.of("long");
  EXPECT_EQ(text(cancelled.back(), "code"), "CANCELLED");
  EXPECT_EQ(ofType(cancelled, "error").size(), 1u);
  EXPECT_TRUE(ofType(cancelled, "scene.result").empty());
  const int pid = host.coordinator().engineProcessId();
  EXPECT_GT(pid, 0) << "the stopped search left the engine running";

  host.ask("m-next", observed("next", 2, {"e2e4", "e7e5"}, lc0(100)));
  const json::Value next = host.frames.of("next").back();
  ASSERT_EQ(type(next), "scene.result") << json::stringify(next);
  EXPECT_GE(number(runtime(next), "nodes"), 1);
  EXPECT_EQ(host.coordinator().engineProcessId(), pid) << "the same process answers the next request";
}

// The processes running an executable from `folder`: the engines a host started.
std::vector<int> enginesRunningFrom(const std::filesystem::path& folder) {
  std::vector<int> pids;
  const std::string prefix = folder.string() + "/";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
    if (!linkError && exe.rfind(prefix, 0) == 0) pids.push_back(std::stoi(name));
  }
  return pids;
}

TEST_F(Lc0Scenes, Lc0KilledMidSearchIsAnsweredAndTheNextRequestStartsAFreshOne) {
  Host host(engines_);
  host.queue().submit("m-long", observed("long", 1, {"e2e4"}, endless()));
  host.waitFor("long", [](const json::Value& m) { return type(m) == "scene.progress"; });
  const std::vector<int> running = enginesRunningFrom(folder_.engines());
  ASSERT_EQ(running.size(), 1u);
  ASSERT_EQ(::kill(running.front(), SIGKILL), 0);
  host.waitFor("long", [](const json::Value& m) { return type(m) == "error" || type(m) == "scene.result"; });
  const json::Value failed = host.frames.of("long").back();
  EXPECT_EQ(type(failed), "error");
  EXPECT_EQ(text(failed, "code"), "engine_exited") << json::stringify(failed);
  EXPECT_EQ(text(failed, "retryable"), "true");

  host.ask("m-next", observed("next", 2, {"e2e4", "e7e5"}, lc0(100)));
  const json::Value next = host.frames.of("next").back();
  ASSERT_EQ(type(next), "scene.result") << json::stringify(next);
  EXPECT_EQ(text(runtime(next), "engineName"), "Lc0 v0.32.1+git.unknown");
  const std::vector<int> now = enginesRunningFrom(folder_.engines());
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now.front(), running.front());
}

}  // namespace
}  // namespace tarn::scene
