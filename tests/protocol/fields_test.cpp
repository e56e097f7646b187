// The member readers: each fault text for each reader, and what passes.
#include <gtest/gtest.h>

#include <functional>

#include "json/json.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "protocol/fields.h"

namespace tarn {
namespace {

// "(ok) <value>" or "code: message".
std::string outcome(const std::function<std::string()>& read) {
  // A successful read is prefixed "(ok) "; a `ProtocolError` is formatted as "code: message", the
  // same shape the envelope test uses.
  try {
    return "(ok) " + read();
  } catch (const ProtocolError& e) {
    return e.code() + ": " + e.what();
  }
}

TEST(FieldReaders, FaultTextsNameTheKey) {
  // One object holds a member of each JSON kind, so every case reads a single key from it; it is
  // parsed with the protocol's own limits.
  const json::Value o = json::parse(
      R"({"s":"abc","empty":"","n":7,"real":7.0,"b":true,"null":null,"arr":[1]})", kProtocolJsonLimits);
  // The two families of reader use different texts. `requireString` and `requireInteger` name the
  // fault precisely, with "Missing field", "must be a string" or "Invalid string length".
  // `readString`, `readBool` and `readNullableString` fold kind, length and emptiness into one
  // "Invalid … field" text. `requireInteger` bounds are inclusive: 7 passes 7..7 but fails 0..6. A
  // real such as 7.0 is refused as out of range, not as a kind fault.
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string expected;
  } cases[] = {
      {"requireString", [&] { return requireString(o, "s", 3); }, "(ok) abc"},
      {"requireString missing", [&] { return requireString(o, "x", 3); }, "invalid_request: Missing field: x"},
      {"requireString kind", [&] { return requireString(o, "n", 3); }, "invalid_request: Field must be a string: n"},
      {"requireString long", [&] { return requireString(o, "s", 2); },
       "invalid_request: Invalid string length for field: s"},
      {"requireString empty", [&] { return requireString(o, "empty", 2); },
       "invalid_request: Invalid string length for field: empty"},
      {"requireInteger", [&] { return std::to_string(requireInteger(o, "n", 7, 7)); }, "(ok) 7"},
      {"requireInteger range", [&] { return std::to_string(requireInteger(o, "n", 0, 6)); },
       "invalid_request: Integer field is out of range: n"},
      {"requireInteger real", [&] { return std::to_string(requireInteger(o, "real", 0, 9)); },
       "invalid_request: Integer field is out of range: real"},
      {"requireInteger missing", [&] { return std::to_string(requireInteger(o, "x", 0, 9)); },
       "invalid_request: Missing field: x"},
      {"readString", [&] { return readString(o, "s", 3); }, "(ok) abc"},
      {"readString empty allowed", [&] { return readString(o, "empty", 3, true); }, "(ok) "},
      {"readString empty", [&] { return readString(o, "empty", 3); }, "invalid_request: Invalid string field: empty"},
      {"readString long", [&] { return readString(o, "s", 2); }, "invalid_request: Invalid string field: s"},
      {"readString kind", [&] { return readString(o, "arr", 2); }, "invalid_request: Invalid string field: arr"},
      {"readString missing", [&] { return readString(o, "x", 2); }, "invalid_request: Missing field: x"},
      {"readBool", [&] { return std::string(readBool(o, "b") ? "true" : "false"); }, "(ok) true"},
      {"readBool kind", [&] { return std::string(readBool(o, "n") ? "true" : "false"); },
       "invalid_request: Invalid boolean field: n"},
      {"readBool missing", [&] { return std::string(readBool(o, "x") ? "true" : "false"); },
       "invalid_request: Missing field: x"},
      {"readNullableString null", [&] { return readNullableString(o, "null", 3).value_or("(null)"); }, "(ok) (null)"},
      {"readNullableString", [&] { return readNullableString(o, "s", 3).value_or("(null)"); }, "(ok) abc"},
      {"readNullableString empty", [&] { return readNullableString(o, "empty", 3).value_or("(null)"); },
       "invalid_request: Invalid nullable string: empty"},
      {"readNullableString long", [&] { return readNullableString(o, "s", 2).value_or("(null)"); },
       "invalid_request: Invalid nullable string: s"},
      {"readNullableString missing", [&] { return readNullableString(o, "x", 2).value_or("(null)"); },
       "invalid_request: Missing field: x"},
  };
  // `readString` accepts an empty string only with its fourth argument set. `readNullableString`
  // maps JSON null to an empty optional, shown as "(null)", but a missing key is still an error,
  // not null.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.read), c.expected) << c.what;
}

}  // namespace
}  // namespace tarn
