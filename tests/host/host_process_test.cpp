// The real tarn-host process, driven through its standard streams.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "support/installed_engines.h"
#include "tools/native_client.h"

namespace tarn {
namespace {

const std::string kOrigin = "chrome-extension://" TARN_EXTENSION_ID "/";
const json::Limits kReplyLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};
constexpr int kTimeoutMs = 10000;

std::string header(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF), static_cast<char>(n >> 16 & 0xFF),
                     static_cast<char>(n >> 24)};
}

struct Outcome {
  std::vector<json::Value> replies;
  std::string leftover;
  int exitCode = -1;
};

// Runs the host with `args`, writes `input` and closes its input.
Outcome runHost(const std::vector<std::string>& args, const std::string& input) {
  tools::NativeClient client(TARN_HOST_PATH, args);
  client.sendRaw(input);
  client.closeInput();
  Outcome outcome;
  for (const std::string& payload : client.receiveAll(kTimeoutMs)) {
    outcome.replies.push_back(json::parse(payload, kReplyLimits));
  }
  outcome.leftover = client.pendingBytes();
  outcome.exitCode = client.exitCode(kTimeoutMs).value_or(-1);
  return outcome;
}

std::string frame(const std::string& payload) {
  return header(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string field(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  if (m == nullptr) return "(absent)";
  return m->isString() ? m->asString() : json::stringify(*m);
}

TEST(HostProcess, OriginRuleDecidesBeforeAnyInputIsRead) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"chrome-extension://" TARN_EXTENSION_ID}, 3},
      {{"CHROME-EXTENSION://" TARN_EXTENSION_ID "/"}, 3},
      {{"chrome-extension://qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq/"}, 3},
      {{"--self-test-lc0", "second"}, 3},
      {{kOrigin + "\xC3\xA9"}, 3},
  };
  for (const Case& c : cases) {
    Outcome o = runHost(c.args, frame(R"({"version":2,"type":"status","messageId":"m"})"));
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_TRUE(o.replies.empty());
    EXPECT_TRUE(o.leftover.empty());
  }
}

TEST(HostProcess, EndOfInputEndsCleanlyWithoutOutput) {
  Outcome o = runHost({kOrigin}, "");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.replies.empty());
}

TEST(HostProcess, BadFramesAreAnsweredOnceThenEndTheHost) {
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {header(0), "empty native messaging frame"},
      {"\x01\x00", "truncated native messaging frame header"},
      {header(262145) + "{}", "native messaging frame exceeds the configured byte limit"},
      {header(100) + "{\"version\":2", "truncated native messaging frame payload"},
  };
  for (const Case& c : cases) {
    Outcome o = runHost({kOrigin}, c.input);
    EXPECT_EQ(o.exitCode, 4) << c.message;
    ASSERT_EQ(o.replies.size(), 1u) << c.message;
    const json::Value& e = o.replies[0];
    EXPECT_EQ(field(e, "type"), "error");
    EXPECT_EQ(field(e, "code"), "invalid_frame");
    EXPECT_EQ(field(e, "message"), c.message);
    EXPECT_EQ(field(e, "messageId"), "unknown");
    EXPECT_EQ(field(e, "requestId"), "null");
    EXPECT_EQ(field(e, "retryable"), "false");
    EXPECT_EQ(field(e, "version"), "2");
  }
}

TEST(HostProcess, ProtocolRefusalsAreAnsweredAndTheHostGoesOn) {
  std::string input = frame("{\"version\":2,") + frame("true") +
                      frame(R"({"version":2,"type":"status","messageId":"s1"})") +
                      frame(R"({"version":2,"type":"shutdown","messageId":"s2"})") + frame("[") + header(0);
  Outcome o = runHost({kOrigin}, input);
  EXPECT_EQ(o.exitCode, 4);
  ASSERT_EQ(o.replies.size(), 6u);
  EXPECT_EQ(field(o.replies[0], "code"), "invalid_json");
  EXPECT_EQ(field(o.replies[0], "message"), "expected string key in object at byte 13");
  EXPECT_EQ(field(o.replies[1], "message"), "Protocol envelope must be an object");
  EXPECT_EQ(field(o.replies[1], "messageId"), "unknown");
  EXPECT_EQ(field(o.replies[2], "code"), "handshake_required");
  EXPECT_EQ(field(o.replies[2], "message"), "hello must be the first request");
  EXPECT_EQ(field(o.replies[2], "messageId"), "s1");
  EXPECT_EQ(field(o.replies[3], "code"), "handshake_required") << "shutdown before hello does not end the host";
  EXPECT_EQ(field(o.replies[4], "message"), "unexpected end of input at byte 1");
  EXPECT_EQ(field(o.replies[5], "code"), "invalid_frame");
}

TEST(HostProcess, InvalidJsonThenAGoodFrameAnswersBoth) {
  tools::NativeClient client(TARN_HOST_PATH, {kOrigin});
  client.send("nope");
  auto first = client.receive(kTimeoutMs);
  ASSERT_TRUE(first);
  EXPECT_EQ(field(json::parse(*first, kReplyLimits), "message"), "invalid literal at byte 0");
  client.send(R"({"version":2,"type":"status","messageId":"after"})");
  auto second = client.receive(kTimeoutMs);
  ASSERT_TRUE(second);
  EXPECT_EQ(field(json::parse(*second, kReplyLimits), "messageId"), "after");
  client.closeInput();
  EXPECT_TRUE(client.receiveAll(kTimeoutMs).empty());
  EXPECT_EQ(client.exitCode(kTimeoutMs), 0);
}

TEST(HostProcess, LargestFrameIsReadWhole) {
  std::string payload = R"({"version":2,"type":"status","messageId":"big","pad":")";
  payload += std::string(262144 - payload.size() - 2, 'x') + "\"}";
  ASSERT_EQ(payload.size(), 262144u);
  Outcome o = runHost({kOrigin}, frame(payload));
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_EQ(o.replies.size(), 1u);
  EXPECT_EQ(field(o.replies[0], "messageId"), "big");
}

const std::string kHello =
    R"({"version":2,"type":"hello","messageId":"h1","clientVersion":"test","protocolMin":1,"protocolMax":2})";

std::string message(const std::string& type, const std::string& id, const std::string& members = "") {
  return R"({"version":2,"type":")" + type + R"(","messageId":")" + id + "\"" + members + "}";
}

// One request and its reply, through a host that has had its hello.
// `message` with no preference that asks for engine work: answered by a host
// without engines.
json::Value engineFree(json::Value message) {
  message = testing_support::withMember(message, {"request", "preferences", "validateTacticalRisksWithEngine"},
                                        json::Value(false));
  return testing_support::withMember(message, {"request", "preferences", "openingDeviationSuggestionLimit"},
                                     json::Value(0));
}

class ConnectedHost : public testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<tools::NativeClient>(hostPath(), std::vector<std::string>{kOrigin});
    json::Value ok = ask(kHello);
    ASSERT_EQ(field(ok, "type"), "hello.ok");
  }
  virtual std::string hostPath() { return TARN_HOST_PATH; }
  json::Value ask(const std::string& payload) {
    client_->send(payload);
    auto reply = client_->receive(kTimeoutMs);
    if (!reply) {
      ADD_FAILURE() << "no reply to " << payload;
      return json::Value();
    }
    return json::parse(*reply, kReplyLimits);
  }
  int finish() {
    client_->closeInput();
    EXPECT_TRUE(client_->receiveAll(kTimeoutMs).empty());
    return client_->exitCode(kTimeoutMs).value_or(-1);
  }
  std::unique_ptr<tools::NativeClient> client_;
};

TEST_F(ConnectedHost, HelloIsAnsweredWithTheCapabilities) {
  json::Value again = ask(kHello);
  const json::Value& caps = *json::find(again, "capabilities");
  EXPECT_EQ(field(caps, "buildMarker"), "TARN_NATIVE_SCENE_V2_5_29_NX20");
  EXPECT_EQ(field(caps, "protocolVersion"), "2");
  EXPECT_EQ(field(caps, "hostVersion"), "5.29.0");
  EXPECT_EQ(json::find(caps, "engines")->asArray().size(), 3u);
  EXPECT_EQ(field(json::find(caps, "engines")->asArray()[0], "unavailableReason"),
            "No CPU-compatible Stockfish 18 executable is installed");
  EXPECT_EQ(field(again, "messageId"), "h1");
  EXPECT_EQ(finish(), 0);
}

TEST_F(ConnectedHost, EveryMessageTypeGetsItsAnswer) {
  json::Value status = ask(message("status", "s1"));
  EXPECT_EQ(field(status, "type"), "status.result");
  EXPECT_EQ(field(*json::find(status, "status"), "busy"), "false");
  EXPECT_EQ(field(*json::find(status, "status"), "activeRequestId"), "null");

  json::Value unknown = ask(message("scene.explode", "u1"));
  EXPECT_EQ(field(unknown, "code"), "unsupported_message");
  EXPECT_EQ(field(unknown, "message"), "Unsupported message type");

  json::Value cancel = ask(message("scene.cancel", "c1", R"(,"requestId":"nope","preserveObservation":true)"));
  EXPECT_EQ(field(cancel, "code"), "request_not_active");
  EXPECT_EQ(field(cancel, "requestId"), "nope");

  json::Value badHello = ask(message("hello", "h2", R"(,"clientVersion":"x","protocolMin":3,"protocolMax":9)"));
  EXPECT_EQ(field(badHello, "code"), "unsupported_protocol");

  // A valid request is answered with its scene.
  json::Value compute = ask(json::stringify(engineFree(testing_support::sceneComputeMessage())));
  EXPECT_EQ(field(compute, "type"), "scene.result");
  EXPECT_EQ(field(compute, "requestId"), "r-1");
  EXPECT_EQ(field(compute, "messageId"), "m-1");
  EXPECT_EQ(field(compute, "sessionId"), "s-1");

  json::Value invalid = ask(json::stringify(testing_support::withMember(
      testing_support::sceneComputeMessage(), {"request", "preferences", "engine", "depth"}, json::Value(3))));
  EXPECT_EQ(field(invalid, "code"), "invalid_request");
  EXPECT_EQ(field(invalid, "message"), "Integer field is out of range: depth");
  EXPECT_EQ(field(invalid, "requestId"), "null");

  client_->send(message("shutdown", "bye"));
  EXPECT_TRUE(client_->receiveAll(kTimeoutMs).empty());
  EXPECT_EQ(client_->exitCode(kTimeoutMs), 0);
}

TEST_F(ConnectedHost, AGamePlayedOnThePageIsTrackedMoveByMove) {
  const std::vector<std::string> game = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3",
                                         "a7a6", "c1e3", "e7e5", "d4b3", "c8e6", "f2f3", "f8e7", "d1d2", "e8g8",
                                         "e1c1", "b8d7"};
  chess::Position position = chess::parseFen(chess::kStartFen);
  json::Value first = ask(json::stringify(
      engineFree(testing_support::observationMessage("m0", "r0", 0, std::string(chess::kStartFen), {}, std::nullopt))));
  EXPECT_EQ(field(*json::find(*json::find(first, "scene"), "runtime"), "metadataSource"), "initial-position");
  for (std::size_t i = 0; i < game.size(); ++i) {
    const chess::Move move = *chess::parseUciMove(position, game[i]);
    position = chess::applyMove(position, move);
    const std::string fen = chess::toFen(position);
    const std::string id = "r" + std::to_string(i + 1);
    json::Value reply = ask(json::stringify(engineFree(testing_support::observationMessage(
        "m" + std::to_string(i + 1), id, static_cast<int>(i) + 1, fen, {game[i].substr(0, 2), game[i].substr(2, 2)},
        game[i].substr(2, 2)))));
    ASSERT_EQ(field(reply, "type"), "scene.result") << json::stringify(reply);
    EXPECT_EQ(field(reply, "requestId"), id);
    const json::Value& runtime = *json::find(*json::find(reply, "scene"), "runtime");
    ASSERT_EQ(field(runtime, "currentFen"), fen) << "after " << game[i];
    EXPECT_EQ(field(runtime, "metadataSource"), "native-legal-tracker");
    EXPECT_EQ(field(runtime, "metadataQuality"), "tracked-exact");
  }
  EXPECT_EQ(finish(), 0);
}

// A host installed in its own folder with the real Stockfish in engines/.
class InstalledHost : public ConnectedHost {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tarn-installed-" + std::to_string(testing_support::processId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "engines");
    std::filesystem::copy_file(TARN_HOST_PATH, folder_ / (std::string("tarn-host") + testing_support::kExe));
    TARN_REQUIRE_STOCKFISH();
    std::filesystem::copy_file(testing_support::stockfishPath(),
                               folder_ / "engines" / (std::string("stockfish") + testing_support::kExe));
    ConnectedHost::SetUp();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string hostPath() override { return (folder_ / (std::string("tarn-host") + testing_support::kExe)).string(); }
  std::filesystem::path folder_;
};

TEST_F(InstalledHost, ReportsTheStockfishItFindsBesideItself) {
  json::Value status = ask(message("status", "s1"));
  const json::Value& stockfish = json::find(*json::find(status, "status"), "providers")->asArray()[0];
  EXPECT_EQ(field(stockfish, "available"), "true");
  EXPECT_EQ(field(stockfish, "flavor"), "universal");
  EXPECT_EQ(field(stockfish, "unavailableReason"), "null");
  EXPECT_EQ(finish(), 0);
}

// With Stockfish beside it, every ply of a game gets previews, progress and
// a scene.result whose runtime names the engine, its depth and nodes.
TEST_F(InstalledHost, AGameGetsEngineBackedScenesEveryPly) {
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};
  chess::Position position = chess::parseFen(chess::kStartFen);
  for (std::size_t i = 0; i <= game.size(); ++i) {
    std::vector<std::string> last;
    if (i > 0) {
      position = chess::applyMove(position, *chess::parseUciMove(position, game[i - 1]));
      last = {game[i - 1].substr(0, 2), game[i - 1].substr(2, 2)};
    }
    json::Value m = testing_support::observationMessage("m" + std::to_string(i), "g" + std::to_string(i),
                                                        static_cast<int>(i), chess::toFen(position), last, std::nullopt);
    m = testing_support::withMember(m, {"request", "preferences", "engine", "depth"}, json::Value(8));
    client_->send(json::stringify(m));
    std::vector<std::string> types;
    json::Value reply;
    do {
      auto frame = client_->receive(60000);
      ASSERT_TRUE(frame) << "ply " << i;
      reply = json::parse(*frame, kReplyLimits);
      types.push_back(field(reply, "type"));
    } while (types.back() == "scene.preview" || types.back() == "scene.progress");
    ASSERT_EQ(types.back(), "scene.result") << json::stringify(reply);
    EXPECT_EQ(types.front(), "scene.preview") << "ply " << i;
    const json::Value& runtime = *json::find(*json::find(reply, "scene"), "runtime");
    EXPECT_NE(field(runtime, "engineName").find("Stockfish"), std::string::npos);
    EXPECT_EQ(field(runtime, "engineDepth"), "8");
    EXPECT_NE(field(runtime, "nodes"), "0");
  }
  EXPECT_EQ(finish(), 0);
}

// The browser may hand the host non-blocking standard streams: an empty input
// or a full output must be waited on, not taken as a cut frame or a broken pipe.
#if !defined(_WIN32)  // Windows pipes have no non-blocking mode to hand over
TEST(HostProcess, NonBlockingStreamsWaitForInputAndForRoom) {
  tools::NativeClient client(TARN_NONBLOCKING_LAUNCHER_PATH, {TARN_HOST_PATH, kOrigin});
  ASSERT_TRUE(client.send(kHello));
  auto hello = client.receive(kTimeoutMs);
  ASSERT_TRUE(hello);
  EXPECT_EQ(field(json::parse(*hello, kReplyLimits), "type"), "hello.ok");

  // Each round's replies are far more than a pipe holds, and the reader stalls
  // before taking them; the input arrives in uneven pieces that end inside
  // headers and payloads.
  constexpr int kRounds = 5;
  constexpr int kPerRound = 300;
  constexpr std::size_t kPieces[] = {1, 3, 2, 700, 5, 4096, 11, 1500};
  int next = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string input;
    for (int i = 0; i < kPerRound; ++i) input += frame(message("status", "s" + std::to_string(round * kPerRound + i)));
    std::size_t at = 0;
    for (std::size_t piece = 0; at < input.size(); ++piece) {
      const std::size_t n = std::min(kPieces[piece % std::size(kPieces)], input.size() - at);
      ASSERT_TRUE(client.sendRaw(std::string_view(input).substr(at, n)));
      at += n;
      if (piece % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < kPerRound; ++i, ++next) {
      auto reply = client.receive(kTimeoutMs);
      ASSERT_TRUE(reply) << "reply " << next << " is missing";
      const json::Value value = json::parse(*reply, kReplyLimits);
      ASSERT_EQ(field(value, "type"), "status.result") << *reply;
      ASSERT_EQ(field(value, "messageId"), "s" + std::to_string(next));
    }
  }
  client.closeInput();
  EXPECT_TRUE(client.receiveAll(kTimeoutMs).empty());
  EXPECT_TRUE(client.pendingBytes().empty()) << "no torn frame";
  EXPECT_EQ(client.exitCode(kTimeoutMs), 0);
}
#endif

TEST(HostProcess, SelfTestSwitchesAreRecognisedExactly) {
  tools::NativeClient client(TARN_HOST_PATH, {"--self-test-stockfish"});
  client.closeInput();
  EXPECT_TRUE(client.receiveAll(kTimeoutMs).empty()) << "a self-test writes no frames";
  EXPECT_NE(client.exitCode(kTimeoutMs).value_or(-1), 0) << "no engine self-test may pass in this build";
}

}  // namespace
}  // namespace tarn
