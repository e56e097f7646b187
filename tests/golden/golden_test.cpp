// Golden outputs: every message the host writes for a fixed set of inputs,
// compared byte for byte (after normalise(), see golden_normalise.h) with
// tests/golden/expected/<case>.jsonl, one message per line in the order the
// host wrote them.
//
// The inputs, each run on a fresh host (golden_host.h):
//   tracking-*       the recorded pages of tests/data/tracking/, no engine
//                    installed (their preferences ask for no engine work);
//   demo-protocol    the protocol exchange scripts/demo shows;
//   demo-game        the game tools/tarn_demo.cpp plays (its requests as it
//                    sends them, in inputs/demo-game.jsonl), answered by the
//                    fake engine speaking as Stockfish;
//   engine-*         scenes built below from move lists, answered by the fake
//                    engine: as Stockfish (made-up lines from the legal
//                    moves), or as Lc0 with the Maia network (the recorded
//                    answers of the real engine);
//   recorded-*       scenes built below, answered by the fake engine with
//                    the real Stockfish's answers recorded in
//                    tests/data/engine-transcripts/stockfish-golden.txt
//                    (so verdicts, confirmed risks and forced lines are
//                    those of a real engine). The demo game is one of them.
//
// To record the goldens again on purpose (after a deliberate change of what
// the host writes), run the test with TARN_UPDATE_GOLDEN=1:
//   TARN_UPDATE_GOLDEN=1 build/tests/golden_tests
// and review the diff of tests/golden/expected/ before committing it.
//
// New recorded-* scenes need the real Stockfish's answers: run the test with
// TARN_GOLDEN_RECORD_STOCKFISH=1 (Linux, Debian's Stockfish installed), which
// rewrites the transcript from the searches those scenes ask for and skips
// their comparison, then record the goldens as above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "golden/golden_host.h"
#include "golden/golden_normalise.h"
#include "json/json.h"
#include "support/installed_engines.h"

namespace tarn::golden {
namespace {

using testing_support::HostFolder;

const json::Limits kLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Engine scenes: one board session, White the player, each step a position
// reached by moves from the start (or a page FEN) with changes to the request.

// A complete scene.compute with every switch the engine scenes start from.
constexpr std::string_view kTemplate = R"({
  "version": 2, "type": "scene.compute", "messageId": "m",
  "request": {
    "requestId": "r", "sessionId": "golden", "revision": 0, "pageUrl": "https://example.org/game",
    "observation": {
      "capturedAt": 1765584000123, "fenCandidate": null, "orientation": "white",
      "detectedPlayerColor": "white", "sideToMoveCandidate": null,
      "trainingPosition": false, "lessonPosition": false, "pieces": [], "hints": [], "lastMoveSquares": []
    },
    "interaction": {
      "selectedSquare": null, "hoveredSquare": null, "hoveredHintSquare": null, "displayedPreMoveToken": null,
      "shiftPressed": false, "reset": false, "resetToken": null, "observationOnly": false
    },
    "preferences": {
      "enabled": true, "targetScope": "own", "playerColorMode": "auto", "locale": "en",
      "showLegalMoves": true, "showMoveCount": true,
      "enabledPieceTypes": ["pawn", "knight", "bishop", "rook", "queen", "king"],
      "showOwnPiecePressure": true, "showOpponentPiecePressure": true, "showHintPressurePreview": true,
      "showCheckedKingEscapes": true, "showTacticalRiskIndicators": true, "showAttackSourceHighlights": true,
      "showRecaptureFlow": true, "showForcedTacticalLine": true, "showBlunderDetection": true,
      "showOpponentMoveEvaluation": true, "showPreMoveBlunderHints": false, "openingGuideEnabled": true,
      "openingShowBoardChoices": true, "validateTacticalRisksWithEngine": false,
      "openingDeviationSuggestionLimit": 0,
      "engine": {
        "nativeEngine": "stockfish", "useLichessCloudEval": false, "depth": 10, "lc0NodeLimit": 0,
        "multiPv": 1, "hashMb": 16, "moveTimeMs": 0, "timeoutMs": 60000, "threads": 1,
        "minimumTacticGainCp": 180, "blunderThresholdCp": 250
      }
    }
  }
})";

// Sets the member at `path` below "request" (created when missing).
void set(json::Value& message, std::vector<std::string> path, json::Value value) {
  json::Value* node = message.asObject().find("request");
  for (std::size_t i = 0; i + 1 < path.size(); ++i) node = node->asObject().find(path[i]);
  node->asObject().set(path.back(), std::move(value));
}

json::Value hints(const std::vector<std::pair<std::string, std::string>>& list) {
  json::Array out;
  for (const auto& [square, kind] : list) {
    out.emplace_back(json::Object{{"square", json::Value(square)}, {"kind", json::Value(kind)}});
  }
  return json::Value(std::move(out));
}

using Change = std::function<void(json::Value&)>;

struct Step {
  std::vector<std::string> moves;  // from `fen`, in UCI
  Change change;                   // none: the template as it is
};

// The scene.compute messages of `steps` on one session, revisions 1, 2, ...,
// the page showing each position's pieces, its last move and its FEN.
std::vector<std::string> sceneMessages(const std::string& fen, const std::vector<Step>& steps) {
  static const char* kNames[] = {"", "pawn", "knight", "bishop", "rook", "queen", "king"};
  std::vector<std::string> out{
      R"({"version":2,"type":"hello","messageId":"hello","clientVersion":"golden","protocolMin":2,"protocolMax":2})"};
  int revision = 0;
  for (const Step& step : steps) {
    chess::Position p = chess::parseFen(fen);
    for (const std::string& uci : step.moves) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
    json::Array pieces, last;
    for (chess::Square s = 0; s < 64; ++s) {
      if (!p.board[s]) continue;
      pieces.emplace_back(json::Object{{"square", json::Value(chess::squareName(s))},
                                       {"color", json::Value(p.board[s]->color == chess::kWhite ? "white" : "black")},
                                       {"type", json::Value(kNames[p.board[s]->type])}});
    }
    if (!step.moves.empty()) {
      last.emplace_back(step.moves.back().substr(0, 2));
      last.emplace_back(step.moves.back().substr(2, 2));
    }
    ++revision;
    json::Value m = json::parse(kTemplate, kLimits);
    m.asObject().set("messageId", json::Value("m" + std::to_string(revision)));
    set(m, {"requestId"}, json::Value("r" + std::to_string(revision)));
    set(m, {"revision"}, json::Value(revision));
    set(m, {"observation", "pieces"}, json::Value(std::move(pieces)));
    set(m, {"observation", "lastMoveSquares"}, json::Value(std::move(last)));
    set(m, {"observation", "fenCandidate"}, json::Value(chess::toFen(p)));
    if (step.change) step.change(m);
    out.push_back(json::stringify(m));
  }
  out.push_back(R"({"version":2,"type":"shutdown","messageId":"bye"})");
  return out;
}

Change all(std::vector<Change> changes) {
  return [changes](json::Value& m) {
    for (const Change& c : changes) c(m);
  };
}
Change pref(std::vector<std::string> path, json::Value value) {
  path.insert(path.begin(), "preferences");
  return [path, value](json::Value& m) { set(m, path, value); };
}
Change interaction(const std::string& key, json::Value value) {
  return [key, value](json::Value& m) { set(m, {"interaction", key}, value); };
}
Change pageHints(std::vector<std::pair<std::string, std::string>> list) {
  return [list](json::Value& m) { set(m, {"observation", "hints"}, hints(list)); };
}

// 1.e4 e5 2.Nf3 Qg5?: pre-move hints of a selected knight, a hovered hint,
// the hanging queen confirmed by the engine, its threat card, and both
// sides' played moves graded.
std::vector<std::string> hangingQueenGame() {
  const Change knightHints =
      all({interaction("selectedSquare", json::Value("g1")), pageHints({{"e2", "move"}, {"f3", "move"}, {"h3", "move"}}),
           pref({"showPreMoveBlunderHints"}, json::Value(true))});
  const Change nf3Hints = all({interaction("selectedSquare", json::Value("f3")),
                               pageHints({{"g5", "capture"}, {"h4", "move"}, {"d4", "move"}, {"e5", "capture"}, {"g1", "move"}}),
                               pref({"showPreMoveBlunderHints"}, json::Value(true))});
  const std::vector<std::string> queen = {"e2e4", "e7e5", "g1f3", "d8g5"};
  return sceneMessages(std::string(chess::kStartFen),
                       {{{}, {}},
                        {{"e2e4"}, {}},
                        {{"e2e4", "e7e5"}, knightHints},
                        {{"e2e4", "e7e5"}, all({knightHints, interaction("hoveredHintSquare", json::Value("f3"))})},
                        {{"e2e4", "e7e5", "g1f3"}, {}},
                        {queen, pref({"validateTacticalRisksWithEngine"}, json::Value(true))},
                        {queen, all({nf3Hints, interaction("hoveredHintSquare", json::Value("g5")),
                                     pref({"locale"}, json::Value("ko"))})},
                        {queen, all({interaction("hoveredSquare", json::Value("g5")),
                                     pref({"validateTacticalRisksWithEngine"}, json::Value(true))})},
                        {{"e2e4", "e7e5", "g1f3", "d8g5", "f3g5"}, pref({"locale"}, json::Value("ru"))}});
}

// The Ruy Lopez left by 6...h5: opening cards, then the way back twice.
std::vector<std::string> openingRecoveryGame() {
  const Change recovery = pref({"openingDeviationSuggestionLimit"}, json::Value(2));
  std::vector<Step> steps;
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "h7h5", "a2a3", "h5h4", "b5c6", "d7c6"};
  for (std::size_t i = 0; i <= game.size(); ++i) steps.push_back({{game.begin(), game.begin() + static_cast<long>(i)}, recovery});
  steps.push_back({game, all({recovery, interaction("hoveredSquare", json::Value("e4"))})});
  return sceneMessages(std::string(chess::kStartFen), steps);
}

// A back-rank mate on a page FEN, and the positions after it.
std::vector<std::string> backRankMate() {
  const Change wide = all({pref({"engine", "multiPv"}, json::Value(5)), pref({"engine", "depth"}, json::Value(12))});
  return sceneMessages("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {{{}, wide}, {{"a1a8"}, wide}});
}

// Maia's one-node move (the recorded answers of the real engine) at the
// start and after 1.e4 e5 in Japanese; Lc0 searching 128 nodes.
std::vector<std::string> maiaAndLc0() {
  const Change maia = all({pref({"engine", "nativeEngine"}, json::Value("maia")), pref({"openingGuideEnabled"}, json::Value(false)),
                           pref({"showBlunderDetection"}, json::Value(false)),
                           pref({"showOpponentMoveEvaluation"}, json::Value(false))});
  const Change lc0 = all({pref({"engine", "nativeEngine"}, json::Value("lc0")), pref({"engine", "lc0NodeLimit"}, json::Value(128))});
  return sceneMessages(std::string(chess::kStartFen),
                       {{{}, maia},
                        {{"e2e4"}, maia},
                        {{"e2e4", "e7e5"}, all({maia, pref({"locale"}, json::Value("ja"))})},
                        {{"e2e4", "e7e5", "g1f3"}, lc0},
                        {{"e2e4", "e7e5", "g1f3", "b8c6"}, lc0}});
}

// Engine work asked with no engine installed, then an engine-free scene.
std::vector<std::string> noEngine() {
  return sceneMessages(std::string(chess::kStartFen),
                       {{{"e2e4"}, {}},
                        {{"e2e4", "e7e5"},
                         all({pref({"showForcedTacticalLine"}, json::Value(false)), pref({"showBlunderDetection"}, json::Value(false)),
                              pref({"showOpponentMoveEvaluation"}, json::Value(false))})}});
}

// ---------------------------------------------------------------------------

enum class Engines { kNone, kFakeStockfish, kRecordedStockfish, kFakeLc0AndMaia };

const std::string kStockfishTranscript = std::string(TARN_TEST_DATA_DIR) + "/engine-transcripts/stockfish-golden.txt";

bool recordingStockfish() {
  const char* record = std::getenv("TARN_GOLDEN_RECORD_STOCKFISH");
  return record && std::string(record) == "1";
}

struct GoldenCase {
  std::string name;
  std::function<std::vector<std::string>()> input;
  Engines engines;
  std::string fakeModes;  // words for the fake engine (see tests/fake_engine)
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> cases;
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARN_TEST_DATA_DIR) + "/tracking")) {
    if (entry.path().extension() == ".jsonl") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  for (const auto& page : pages) {
    const std::string stem = page.stem().string();
    cases.push_back({"tracking-" + stem.substr(0, stem.find('-')), [page] { return readLines(page); }, Engines::kNone, ""});
  }
  const std::string inputs = std::string(TARN_GOLDEN_DIR) + "/inputs/";
  cases.push_back({"demo-protocol", [inputs] { return readLines(inputs + "demo-protocol.jsonl"); }, Engines::kFakeStockfish, ""});
  cases.push_back({"recorded-demo-game", [inputs] { return readLines(inputs + "demo-game.jsonl"); }, Engines::kRecordedStockfish, ""});
  cases.push_back({"recorded-hanging-queen", hangingQueenGame, Engines::kRecordedStockfish, ""});
  cases.push_back({"recorded-back-rank-mate", backRankMate, Engines::kRecordedStockfish, ""});
  cases.push_back({"engine-hanging-queen", hangingQueenGame, Engines::kFakeStockfish, ""});
  cases.push_back({"engine-opening-recovery", openingRecoveryGame, Engines::kFakeStockfish, ""});
  cases.push_back({"engine-back-rank-mate", backRankMate, Engines::kFakeStockfish, "spread-scores"});
  cases.push_back({"engine-maia-lc0", maiaAndLc0, Engines::kFakeLc0AndMaia, ""});
  cases.push_back({"engine-none-installed", noEngine, Engines::kNone, ""});
  return cases;
}

DiscoveredEngines install(HostFolder& folder, Engines which, const std::string& modes) {
  DiscoveredEngines engines;
  if (which == Engines::kNone) return engines;
  if (which == Engines::kRecordedStockfish && recordingStockfish()) {
#if defined(_WIN32)
    ADD_FAILURE() << "recording runs on Linux only";
#else
    if (testing_support::stockfishPath().empty()) ADD_FAILURE() << testing_support::kMissingStockfish;
    static bool fresh = (std::filesystem::remove(kStockfishTranscript), true);  // one transcript per recording run
    (void)fresh;
    ::setenv("TARN_RECORD_ENGINE", testing_support::stockfishPath().c_str(), 1);
    ::setenv("TARN_RECORD_TRANSCRIPT", kStockfishTranscript.c_str(), 1);
    const std::string proxy = folder.copy(std::string(TARN_GOLDEN_DIR) + "/record_stockfish.py", "engines/stockfish");
    engines.stockfish = {EngineDescriptor{"stockfish", "Stockfish 18", "test", proxy, true, {}}};
    return engines;
#endif
  }
  folder.fakeModes(which == Engines::kRecordedStockfish ? modes + " recorded-stockfish" : modes);
  engines.stockfish = {folder.fakeEngine("stockfish", "stockfish")};
  if (which == Engines::kFakeLc0AndMaia) {
    engines.lc0 = folder.fakeEngine("lc0", "lc0");
    engines.maia = engines.lc0;
    engines.maia.id = "maia";
    engines.maia.displayName = "Maia 1900";
    engines.maia.arguments = {"--weights=maia-network.pb.gz"};
  }
  return engines;
}

// Where `a` and `b` first differ, with a little of both around it.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i < 80 ? 0 : i - 80;
  return "first differing byte " + std::to_string(i) + ":\n  expected ..." + a.substr(from, 200) + "\n  actual   ..." +
         b.substr(from, 200);
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, WhatTheHostWritesIsUnchanged) {
  const GoldenCase& c = GetParam();
  std::vector<std::string> written;
  {
    HostFolder folder("golden");  // outlives the engine running from it
    GoldenHost host(install(folder, c.engines, c.fakeModes));
    std::string error;
    for (const std::string& payload : c.input()) {
      if (!host.send(payload, error)) break;
    }
    ASSERT_EQ(error, "") << c.name;
    written = host.written();
  }
  if (c.engines == Engines::kRecordedStockfish && recordingStockfish()) {
    std::cout << "[ golden ] recorded the engine's answers for " << c.name << '\n';
    return;
  }
  const std::vector<std::string> actual = normalise(written);
  const std::filesystem::path path = std::string(TARN_GOLDEN_DIR) + "/expected/" + c.name + ".jsonl";

  const char* update = std::getenv("TARN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : actual) out << line << '\n';
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    std::cout << "[ golden ] wrote " << actual.size() << " messages to " << path.string() << '\n';
    return;
  }

  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path
                                             << " (record it with TARN_UPDATE_GOLDEN=1, see golden_test.cpp)";
  const std::vector<std::string> expected = readLines(path);
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    ASSERT_TRUE(expected[i] == actual[i])
        << c.name << ": message " << i + 1 << " (line " << i + 1 << " of " << path.string() << ") differs; "
        << firstDifference(expected[i], actual[i]) << "\nexpected message:\n" << expected[i] << "\nactual message:\n"
        << actual[i];
  }
  ASSERT_EQ(expected.size(), actual.size())
      << c.name << ": " << expected.size() << " messages expected, " << actual.size() << " written; the first extra: "
      << (expected.size() > actual.size() ? "expected " + expected[actual.size()] : "actual " + actual[expected.size()]);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Golden, testing::ValuesIn(goldenCases()), [](const testing::TestParamInfo<GoldenCase>& golden) {
  std::string name;
  for (char ch : golden.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace tarn::golden
