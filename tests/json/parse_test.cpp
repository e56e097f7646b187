#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/json.h"

namespace tarn::json {
namespace {

const Limits kGenerous{1u << 24, 1u << 24, 1u << 20, 1u << 20, 512};
const Limits kProtocol{262144, 262144, 4096, 512, 32};

std::string parseFault(std::string_view text, const Limits& limits = kGenerous) {
  try {
    parse(text, limits);
  } catch (const Error& e) {
    return e.what();
  }
  return "(parsed)";
}

struct FaultCase {
  std::string text;
  std::string fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class ParseFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(ParseFaultTest, ReportsTheFixedTextAndBytePosition) {
  EXPECT_EQ(parseFault(GetParam().text), GetParam().fault) << "input: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParseFaultTest,
    testing::Values(
        FaultCase{"", "JSON input is empty"}, FaultCase{"   ", "unexpected end of input at byte 3"},
        FaultCase{"x", "unexpected token at byte 0"}, FaultCase{"01", "leading zero in number at byte 1"},
        FaultCase{"-", "truncated number at byte 1"}, FaultCase{"-x", "invalid number at byte 1"},
        FaultCase{"1.", "missing fractional digits at byte 2"}, FaultCase{"1e", "missing exponent digits at byte 2"},
        FaultCase{"1e+", "missing exponent digits at byte 3"},
        FaultCase{"9223372036854775808", "integer is outside the signed 64-bit range at byte 19"},
        FaultCase{"-9223372036854775809", "integer is outside the signed 64-bit range at byte 20"},
        FaultCase{"1e400", "invalid floating-point number at byte 5"},
        FaultCase{"tru", "invalid literal at byte 0"}, FaultCase{"nul", "invalid literal at byte 0"},
        FaultCase{"[1,]", "unexpected token at byte 3"}, FaultCase{"[1 2]", "expected comma in array at byte 3"},
        FaultCase{"[1", "unterminated array at byte 2"}, FaultCase{"{\"a\":1", "unterminated object at byte 6"},
        FaultCase{"{\"a\" 1}", "expected colon after object key at byte 5"},
        FaultCase{"{1:1}", "expected string key in object at byte 1"},
        FaultCase{"{\"a\":1 \"b\":2}", "expected comma in object at byte 7"},
        FaultCase{"{\"a\":1,\"a\":2}", "duplicate object key at byte 12"},
        FaultCase{"{\"a\":1,\"a\":[1, 2] }", "duplicate object key at byte 17"},
        FaultCase{"\"abc", "unterminated string at byte 4"},
        FaultCase{std::string("\"a\0b\"", 5), "unescaped control character in string at byte 2"},
        FaultCase{"\"\\", "truncated string escape at byte 2"}, FaultCase{"\"\\x\"", "invalid string escape at byte 2"},
        FaultCase{"\"\\u12x4\"", "invalid Unicode escape at byte 5"},
        FaultCase{"\"\\u12", "truncated Unicode escape at byte 3"},
        FaultCase{"\"\\uD800\"", "high surrogate is not followed by a low surrogate at byte 7"},
        FaultCase{"\"\\uD800\\u0041\"", "invalid low surrogate at byte 13"},
        FaultCase{"\"\\uDC00\"", "unexpected low surrogate at byte 7"}, FaultCase{"1 2", "unexpected trailing data at byte 2"},
        FaultCase{"[1,\f2]", "unexpected token at byte 3"}, FaultCase{"\f1", "unexpected token at byte 0"},
        FaultCase{"\xC0\x80", "JSON input is not valid UTF-8"},
        FaultCase{"\"\xED\xA0\x80\"", "JSON input is not valid UTF-8"},
        FaultCase{"\"\xF4\x90\x80\x80\"", "JSON input is not valid UTF-8"},
        FaultCase{"\"\xE2\x82\"", "JSON input is not valid UTF-8"}));

TEST(JsonParse, WhitespaceIsOnlySpaceTabLineFeedAndCarriageReturn) {
  Value v = parse("  [1 ,2]\r\n", kGenerous);
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.asArray().size(), 2u);
  EXPECT_EQ(parse("\t{ \"a\" : 1 }\n", kGenerous).asObject().size(), 1u);
}

TEST(JsonParse, IntegersAndNumbersAreDifferentKinds) {
  EXPECT_EQ(parse("-0", kGenerous).kind(), Kind::Integer);
  EXPECT_EQ(parse("-0", kGenerous).asInteger(), 0);
  EXPECT_EQ(parse("1.0", kGenerous).kind(), Kind::Number);
  EXPECT_EQ(parse("9223372036854775807", kGenerous).asInteger(), INT64_MAX);
  EXPECT_EQ(parse("-9223372036854775808", kGenerous).asInteger(), INT64_MIN);
  EXPECT_EQ(parse("9223372036854775808.0", kGenerous).kind(), Kind::Number);
  EXPECT_EQ(parse("1E2", kGenerous).asNumber(), 100.0);
  Value tiny = parse("1e-400", kGenerous);
  ASSERT_EQ(tiny.kind(), Kind::Number);
  EXPECT_EQ(tiny.asNumber(), 0.0);
  EXPECT_GT(parse("4.9e-324", kGenerous).asNumber(), 0.0);
}

TEST(JsonParse, StringEscapesDecodeToUtf8) {
  EXPECT_EQ(parse(R"("\u0000")", kGenerous).asString(), std::string(1, '\0'));
  EXPECT_EQ(parse(R"("\ud83d\ude00")", kGenerous).asString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(parse(R"("\u00e9\u4e2d")", kGenerous).asString(), "\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(parse(R"("\"\\\/\b\f\n\r\t")", kGenerous).asString(), "\"\\/\b\f\n\r\t");
}

TEST(JsonParse, DepthLimitCountsTheLevelAtWhichAValueStarts) {
  std::string arrays33 = std::string(33, '[') + std::string(33, ']');
  EXPECT_NO_THROW(parse(arrays33, kProtocol));
  std::string around = std::string(33, '[') + "1" + std::string(33, ']');
  EXPECT_EQ(parseFault(around, kProtocol), "JSON nesting exceeds the configured depth limit at byte 33");
}

std::string arrayOf(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += (i ? ",0" : "0");
  return text + "]";
}

TEST(JsonParse, ArrayAndObjectLimits) {
  EXPECT_EQ(parse(arrayOf(4096), kProtocol).asArray().size(), 4096u);
  // Fails at the comma after the 4096th item.
  EXPECT_EQ(parseFault(arrayOf(4097), kProtocol), "JSON array exceeds the configured item limit at byte 8192");
  Limits none = kGenerous;
  none.maxArrayItems = 0;
  none.maxObjectMembers = 0;
  EXPECT_NO_THROW(parse("[]", none));
  EXPECT_NO_THROW(parse("{}", none));
  EXPECT_EQ(parseFault("[ 1]", none), "JSON array exceeds the configured item limit at byte 2");
  EXPECT_EQ(parseFault("{\"a\":1}", none), "JSON object exceeds the configured member limit at byte 1");
  std::string members = "{";
  for (int i = 0; i < 513; ++i) members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  members += "}";
  EXPECT_EQ(parseFault(members, kProtocol).rfind("JSON object exceeds the configured member limit at byte ", 0), 0u);
}

TEST(JsonParse, InputAndStringByteLimits) {
  Limits small = kGenerous;
  small.maxInputBytes = 4;
  EXPECT_EQ(parseFault("12345", small), "JSON input exceeds the configured byte limit");
  EXPECT_NO_THROW(parse("1234", small));
  small = kGenerous;
  small.maxStringBytes = 3;
  EXPECT_NO_THROW(parse(R"("abc")", small));
  EXPECT_EQ(parseFault(R"("abcd")", small), "JSON string exceeds the configured byte limit at byte 5");
  EXPECT_EQ(parseFault(R"({"abcd":1})", small), "JSON string exceeds the configured byte limit at byte 6");
  EXPECT_EQ(parseFault(R"("ab\u00e9")", small), "JSON string exceeds the configured byte limit at byte 9");
}

TEST(JsonParse, ObjectsKeepKeysInByteOrderWhateverTheTextOrder) {
  Value v = parse(R"({"b":1,"a":2,"B":3,"\u00e9":4,"":5})", kGenerous);
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.asObject()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "b", "\xC3\xA9"}));
  ASSERT_NE(find(v, "a"), nullptr);
  EXPECT_EQ(find(v, "a")->asInteger(), 2);
  EXPECT_EQ(find(v, "c"), nullptr);
  EXPECT_EQ(find(Value(1), "a"), nullptr);
}

TEST(JsonValue, TypedAccessorsNameTheExpectedKind) {
  Value s("x");
  auto fault = [](auto f) {
    try {
      f();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(fault([&] { asInteger(s); }), "JSON value is not an integer");
  EXPECT_EQ(fault([&] { asNumber(Value(1)); }), "JSON value is not a number");
  EXPECT_EQ(fault([&] { asString(Value(1.5)); }), "JSON value is not a string");
  EXPECT_EQ(fault([&] { asArray(s); }), "JSON value is not an array");
  EXPECT_EQ(fault([&] { asObject(s); }), "JSON value is not an object");
  EXPECT_TRUE(isNull(Value()));
}

// Every host thread parses and writes; the memory kept between documents must
// survive threads that end, on every toolchain.
TEST(JsonParse, ThreadsThatParseAndWriteCanEndOneAfterAnother) {
  const std::string text = R"({"id":"m1","moves":["e2e4","e7e5"],"nested":{"n":[1,2.5,null],"name":"     padded     "}})";
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> written(4);
    std::vector<std::thread> threads;
    for (std::string& out : written) {
      threads.emplace_back([&text, &out] {
        for (int i = 0; i < 50; ++i) out = stringify(parse(text, kProtocol));
      });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& out : written) EXPECT_EQ(out, text) << round;
  }
}

}  // namespace
}  // namespace tarn::json
