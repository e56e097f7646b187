// The real tarn-host process, driven through its standard streams.
#include <gtest/gtest.h>

#include "json/json.h"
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

TEST(HostProcess, SelfTestSwitchesAreRecognisedExactly) {
  tools::NativeClient client(TARN_HOST_PATH, {"--self-test-stockfish"});
  client.closeInput();
  EXPECT_TRUE(client.receiveAll(kTimeoutMs).empty()) << "a self-test writes no frames";
  EXPECT_NE(client.exitCode(kTimeoutMs).value_or(-1), 0) << "no engine self-test may pass in this build";
}

}  // namespace
}  // namespace tarn
