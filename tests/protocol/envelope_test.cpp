/*
 * Checks the protocol envelope reader, the identifier rule and the shapes of error messages.
 * `refusal` turns each `parseEnvelope` outcome into one comparable string, so the refusal cases
 * read as a table. The error tests serialise `makeError` and `makeCancelled` output and compare
 * the exact JSON text.
 */
#include <gtest/gtest.h>

#include "json/json.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"

namespace tarn {
namespace {

// Gives "code: message" of the `ProtocolError` raised, or "(accepted)" when parsing succeeds.
std::string refusal(const std::string& payload) {
  try {
    parseEnvelope(payload);
  } catch (const ProtocolError& e) {
    return e.code() + ": " + e.what();
  }
  return "(accepted)";
}

// Each case passes every check that the cases above it fail, so the table shows the order in which
// fields are checked. For example, version 2.0 is refused as out of range even though it equals 2,
// and only the integer 2 passes.
TEST(Envelope, RefusalsInCheckOrder) {
  // 128 characters is the longest `messageId` allowed: one more is a length error, while 127 plus
  // "/" is refused by the identifier rule instead. An unknown extra member does not stop
  // acceptance.
  const std::string id128(128, 'a');
  struct Case {
    std::string payload;
    std::string refusal;
  } cases[] = {
      {"{", "invalid_json: expected string key in object at byte 1"},
      {"true", "invalid_request: Protocol envelope must be an object"},
      {R"({"type":"x","messageId":"m"})", "invalid_request: Missing field: version"},
      {R"({"version":2.0,"type":"x","messageId":"m"})", "invalid_request: Integer field is out of range: version"},
      {R"({"version":3,"type":"x","messageId":"m"})", "invalid_request: Integer field is out of range: version"},
      {R"({"version":2,"type":1,"messageId":"m"})", "invalid_request: Field must be a string: type"},
      {R"({"version":2,"type":"","messageId":"m"})", "invalid_request: Invalid string length for field: type"},
      {R"({"version":2,"type":"x"})", "invalid_request: Missing field: messageId"},
      {R"({"version":2,"type":"x","messageId":")" + id128 + "a\"}",
       "invalid_request: Invalid string length for field: messageId"},
      {R"({"version":2,"type":"x","messageId":")" + id128.substr(1) + "/\"}", "invalid_request: Invalid messageId"},
      {R"({"version":2,"type":"x","messageId":")" + id128 + "\",\"extra\":[1]}", "(accepted)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.payload), c.refusal) << c.payload;
}

TEST(Envelope, IdentifierRule) {
  EXPECT_TRUE(isValidIdentifier("a-Z.0:9_"));
  EXPECT_FALSE(isValidIdentifier(""));
  EXPECT_FALSE(isValidIdentifier("a b"));
  // Non-ASCII bytes are refused even though the string is short.
  EXPECT_FALSE(isValidIdentifier("\xC3\xA9"));
  EXPECT_FALSE(isValidIdentifier(std::string(129, 'a')));
}

TEST(Envelope, ErrorMessageShape) {
  // An empty `messageId` is written as "unknown", and a non-empty `requestId` is written as a
  // string.
  EXPECT_EQ(json::stringify(makeError("", "queue_full", "Native analysis queue is full", true, "r1")),
            R"({"code":"queue_full","message":"Native analysis queue is full","messageId":"unknown",)"
            R"("requestId":"r1","retryable":true,"type":"error","version":2})");
  // An empty `requestId` is written as JSON null.
  EXPECT_EQ(json::stringify(makeError("m7", "invalid_request", "x", false, "")),
            R"({"code":"invalid_request","message":"x","messageId":"m7","requestId":null,)"
            R"("retryable":false,"type":"error","version":2})");
  EXPECT_EQ(json::stringify(makeCancelled("m8", "r8")),
            R"({"code":"CANCELLED","message":"Native analysis was canceled","messageId":"m8","requestId":"r8",)"
            R"("retryable":false,"type":"error","version":2})");
  // Binding the thrown type to an `AnsweredError` reference selects the overload that takes code,
  // message and retryable from the failure; its output must equal the explicit form.
  const AnsweredError& failure = ProtocolError("queue_full", "Native analysis queue is full", true);
  EXPECT_EQ(json::stringify(makeError("m9", failure, "r9")),
            json::stringify(makeError("m9", "queue_full", "Native analysis queue is full", true, "r9")));
}

}  // namespace
}  // namespace tarn
