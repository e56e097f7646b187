#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"

namespace tarn::json {
namespace {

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
  EXPECT_FALSE(o.insert("a", 9));
  o.set("a", 4);
  EXPECT_EQ(stringify(Value(std::move(o))), R"({"B":3,"a":4,"b":1})");
}

TEST(JsonWrite, StringsEscapeOnlyWhatMustBeEscaped) {
  EXPECT_EQ(stringify(Value("\t\x1f")), "\"\\t\\u001f\"");
  EXPECT_EQ(stringify(Value("\"\\/\b\f\n\r\x7f")), "\"\\\"\\\\/\\b\\f\\n\\r\x7f\"");
  EXPECT_EQ(stringify(Value(std::string("a\0b", 3))), "\"a\\u0000b\"");
  EXPECT_EQ(stringify(Value("\xC3\xA9\xF0\x9F\x98\x80")), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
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
  EXPECT_EQ(stringify(Value(std::int64_t{INT64_MIN})), "-9223372036854775808");
  EXPECT_EQ(writeFault(Value(std::numeric_limits<double>::infinity())), "cannot stringify non-finite number");
  EXPECT_EQ(writeFault(Value(std::nan(""))), "cannot stringify non-finite number");
}

TEST(JsonWrite, CompactFormHasNoWhitespace) {
  Value v = parse(R"( { "list" : [ 1 , 2.5 , "x" , null , true , false , { } , [ ] ] } )",
                  Limits{1000, 1000, 1000, 1000, 10});
  EXPECT_EQ(stringify(v), R"({"list":[1,2.5,"x",null,true,false,{},[]]})");
}

}  // namespace
}  // namespace tarn::json
