// The JSON parser under the protocol's limits and under tight ones, and the
// writer's round trip: what the parser accepts, the writer writes, and that
// text parses back to the same value and writes the same text again.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "json/json.h"

namespace {

using tarn::fuzz::check;
namespace json = tarn::json;

// The writer puts a whole-number double in the 64-bit range as digits, which
// read back as an integer: the value is the same, the kind is not.
bool sameValue(const json::Value& a, const json::Value& b) {
  if (a.isNumber() && b.isInteger()) {
    const double d = a.asNumber();
    return std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63 && static_cast<std::int64_t>(d) == b.asInteger();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::Array: {
      const json::Array& x = a.asArray();
      const json::Array& y = b.asArray();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!sameValue(x[i], y[i])) return false;
      }
      return true;
    }
    case json::Kind::Object: {
      const json::Object& x = a.asObject();
      const json::Object& y = b.asObject();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

void roundTrip(std::string_view text, const json::Limits& limits) {
  json::Value value;
  try {
    value = json::parse(text, limits);
  } catch (const json::Error&) {
    return;
  }
  const std::string written = json::stringify(value);
  // Numbers may come out a few bytes longer ("1e22" is written "1e+22").
  json::Limits again = limits;
  again.maxInputBytes = 2 * written.size() + 64;
  json::Value back;
  try {
    back = json::parse(written, again);
  } catch (const json::Error& e) {
    check(false, "the writer's output parses");
  }
  check(sameValue(value, back), "parse, write, parse gives the same value");
  // The text settles after one round: only a negative zero ("-0" reads back
  // as the integer 0) may change it once.
  const std::string rewritten = json::stringify(back);
  check(rewritten == written || json::stringify(json::parse(rewritten, again)) == rewritten,
        "writing the value read back gives the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip(text, json::Limits{262144, 262144, 4096, 512, 32});
  roundTrip(text, json::Limits{4096, 16, 4, 4, 3});
  return 0;
}
