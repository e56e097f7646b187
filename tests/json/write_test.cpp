/*
 * Tests the JSON writer. stringify must order object members by key bytes, escape only what JSON
 * requires, print doubles in their shortest round-trip form, and throw Error for invalid UTF-8 or
 * non-finite numbers. writeFault turns a thrown Error into its message, so each bad value is
 * checked with one EXPECT_EQ. One test also parses stringify's text back, to show that
 * whole-number doubles beyond the 64-bit integer range keep both their value and their Kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"

namespace tarn::json {
namespace {

// Returns the message of the Error that stringify throws, or an empty string when writing
// succeeds, so a value expected to fail shows a readable diff.
std::string writeFault(const Value& v) {
  try {
    stringify(v);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(JsonWrite, ObjectMembersComeInAscendingByteOrder) {
  Object o;
  o.set("b", 1);
  o.set("a", 2);
  o.set("B", 3);
  EXPECT_EQ(stringify(Value(o)), R"({"B":3,"a":2,"b":1})");
  // insert refuses a key that is already present and leaves the 2 in place; set then replaces it.
  // Byte order still puts uppercase B first, since its byte value is below that of a.
  EXPECT_FALSE(o.insert("a", 9));
  o.set("a", 4);
  EXPECT_EQ(stringify(Value(std::move(o))), R"({"B":3,"a":4,"b":1})");
}

TEST(JsonWrite, StringsEscapeOnlyWhatMustBeEscaped) {
  EXPECT_EQ(stringify(Value("\t\x1f")), "\"\\t\\u001f\"");
  EXPECT_EQ(stringify(Value("\"\\/\b\f\n\r\x7f")), "\"\\\"\\\\/\\b\\f\\n\\r\x7f\"");
  EXPECT_EQ(stringify(Value(std::string("a\0b", 3))), "\"a\\u0000b\"");
  EXPECT_EQ(stringify(Value("\xC3\xA9\xF0\x9F\x98\x80")), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
  // Bad byte sequences throw the same error whether they sit in a value or, as below, in an object
  // key.
  EXPECT_EQ(writeFault(Value("\xC0\x80")), "cannot stringify invalid UTF-8");
  Object badKey;
  badKey.set("\xFF", 1);
  EXPECT_EQ(writeFault(Value(badKey)), "cannot stringify invalid UTF-8");
}

TEST(JsonWrite, NumbersUseTheShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"}, {1e100, "1e+100"}, {1.0, "1"}, {-2.5, "-2.5"}, {123456789.0, "123456789"},
               {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {0.30000000000000004, "0.30000000000000004"}};
  for (const Case& c : cases) EXPECT_EQ(stringify(Value(c.value)), c.text);
  // INT64_MIN stays an integer Value and is written with all its digits, not through the double
  // path.
  EXPECT_EQ(stringify(Value(std::int64_t{INT64_MIN})), "-9223372036854775808");
  EXPECT_EQ(writeFault(Value(std::numeric_limits<double>::infinity())), "cannot stringify non-finite number");
  EXPECT_EQ(writeFault(Value(std::nan(""))), "cannot stringify non-finite number");
}

// A whole-number double beyond the 64-bit integer range must not come out as a
// digit string, which would read back as an out-of-range integer.
TEST(JsonWrite, WholeNumbersBeyondTheIntegerRangeReadBack) {
  const Limits limits{1000, 1000, 1000, 1000, 10};
  struct Case {
    double value;
    const char* text;
    Kind readsBackAs;
  } cases[] = {
      {5.5555555555555554e+20, "5.5555555555555554e+20", Kind::Number},
      {0x1p63, "9.223372036854776e+18", Kind::Number},
      {-0x1p63, "-9223372036854775808", Kind::Integer},
      {-0x1p63 - 2048, "-9.223372036854778e+18", Kind::Number},
      {0x1p63 - 1024, "9223372036854774784", Kind::Integer},
      {-(0x1p63 - 1024), "-9223372036854774784", Kind::Integer},
      {0x1p64, "1.8446744073709552e+19", Kind::Number},
      {1e20, "1e+20", Kind::Number},
      {123456789012345680000.0, "1.2345678901234568e+20", Kind::Number},
  };
  // 2^63 prints in exponent form and reads back as Number, since as digits it would exceed
  // INT64_MAX. -2^63 equals INT64_MIN, so it may print as digits and read back as Integer; 2^63 -
  // 1024 also fits and does the same.
  for (const Case& c : cases) {
    const std::string text = stringify(Value(c.value));
    EXPECT_EQ(text, c.text);
    Value back = parse(text, limits);
    ASSERT_EQ(back.kind(), c.readsBackAs) << text;
    // An Integer is widened back to double so that both kinds compare with the original. Each
    // listed value is exactly representable, so the comparison is exact.
    const double read = back.isInteger() ? static_cast<double>(back.asInteger()) : back.asNumber();
    EXPECT_EQ(read, c.value) << text;
    EXPECT_EQ(stringify(back), text) << "a second round gives the same text";
  }
}

TEST(JsonWrite, CompactFormHasNoWhitespace) {
  // The input has whitespace around every token; the output must have none, even inside the empty
  // {} and [].
  Value v = parse(R"( { "list" : [ 1 , 2.5 , "x" , null , true , false , { } , [ ] ] } )",
                  Limits{1000, 1000, 1000, 1000, 10});
  EXPECT_EQ(stringify(v), R"({"list":[1,2.5,"x",null,true,false,{},[]]})");
}

}  // namespace
}  // namespace tarn::json
