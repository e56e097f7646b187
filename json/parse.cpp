#include "json/parse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "json/reuse_pool.h"
#include "json/utf8.h"

namespace tarn::json {
namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The collecting stacks, kept between parses so that their memory stays
// allocated and warm.
struct Scratch {
  std::vector<Value> items;
  std::vector<Member> members;
  std::vector<std::uint32_t> order;  // member indices of the open objects, in key order
};

class Parser {
 public:
  Parser(std::string_view text, const Limits& limits, Scratch& scratch)
      : text_(text), limits_(limits), items_(scratch.items), members_(scratch.members), order_(scratch.order) {}

  Value parseDocument() {
    skipWhitespace();
    Value value = parseValue(0);
    skipWhitespace();
    if (pos_ != text_.size()) fail("unexpected trailing data");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* fault) const {
    throw Error(std::string(fault) + " at byte " + std::to_string(pos_));
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skipWhitespace() {
    while (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
  }

  Value parseValue(std::uint64_t level) {
    if (level > limits_.maxDepth) fail("JSON nesting exceeds the configured depth limit");
    if (atEnd()) fail("unexpected end of input");
    switch (peek()) {
      case '"': {
        std::string s;
        parseString(s);
        return Value(std::move(s));
      }
      case '[':
        return parseArray(level);
      case '{':
        return parseObject(level);
      case 't':
        return parseLiteral("true", Value(true));
      case 'f':
        return parseLiteral("false", Value(false));
      case 'n':
        return parseLiteral("null", Value());
      default:
        if (peek() == '-' || isDigit(peek())) return parseNumber();
        fail("unexpected token");
    }
  }

  Value parseLiteral(std::string_view word, Value value) {
    if (text_.substr(pos_, word.size()) != word) fail("invalid literal");
    pos_ += word.size();
    return value;
  }

  void checkStringLength(const std::string& out) const {
    if (out.size() > limits_.maxStringBytes) fail("JSON string exceeds the configured byte limit");
  }

  std::uint32_t readHex4() {
    if (text_.size() - pos_ < 4) fail("truncated Unicode escape");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexValue(peek());
      if (digit < 0) fail("invalid Unicode escape");
      code = (code << 4) | static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return code;
  }

  // Called with pos_ on the opening quote; leaves pos_ after the closing quote.
  void parseString(std::string& out) {
    ++pos_;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    for (;;) {
      std::size_t runStart = pos_;
      while (pos_ < size) {
        auto c = static_cast<unsigned char>(data[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(data + runStart, pos_ - runStart);
      if (pos_ >= size) fail("unterminated string");
      char c = data[pos_];
      if (c == '"') {
        checkStringLength(out);
        ++pos_;
        return;
      }
      if (c != '\\') fail("unescaped control character in string");
      ++pos_;
      if (pos_ >= size) fail("truncated string escape");
      switch (data[pos_]) {
        case '"': out.push_back('"'); ++pos_; break;
        case '\\': out.push_back('\\'); ++pos_; break;
        case '/': out.push_back('/'); ++pos_; break;
        case 'b': out.push_back('\b'); ++pos_; break;
        case 'f': out.push_back('\f'); ++pos_; break;
        case 'n': out.push_back('\n'); ++pos_; break;
        case 'r': out.push_back('\r'); ++pos_; break;
        case 't': out.push_back('\t'); ++pos_; break;
        case 'u': {
          ++pos_;
          std::uint32_t code = readHex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (size - pos_ < 2 || data[pos_] != '\\' || data[pos_ + 1] != 'u') {
              fail("high surrogate is not followed by a low surrogate");
            }
            pos_ += 2;
            std::uint32_t low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("invalid low surrogate");
            code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            fail("unexpected low surrogate");
          }
          appendUtf8(out, code);
          break;
        }
        default:
          fail("invalid string escape");
      }
      checkStringLength(out);
    }
  }

  // Items and members collect on two stacks shared by every nesting level and
  // move into containers of exact size when their container closes, so big
  // documents do not pay for repeated growth of each container.
  Value parseArray(std::uint64_t level) {
    ++pos_;
    skipWhitespace();
    if (!atEnd() && peek() == ']') {
      ++pos_;
      return Value(Array());
    }
    if (limits_.maxArrayItems == 0) fail("JSON array exceeds the configured item limit");
    const std::size_t base = items_.size();
    for (;;) {
      items_.push_back(parseValue(level + 1));
      skipWhitespace();
      if (atEnd()) fail("unterminated array");
      char c = peek();
      if (c == ']') {
        ++pos_;
        Array array(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(base)),
                    std::make_move_iterator(items_.end()));
        items_.resize(base);
        return Value(std::move(array));
      }
      if (c != ',') fail("expected comma in array");
      if (items_.size() - base >= limits_.maxArrayItems) fail("JSON array exceeds the configured item limit");
      ++pos_;
      skipWhitespace();
    }
  }

  Value parseObject(std::uint64_t level) {
    ++pos_;
    skipWhitespace();
    if (!atEnd() && peek() == '}') {
      ++pos_;
      return Value(Object());
    }
    if (limits_.maxObjectMembers == 0) fail("JSON object exceeds the configured member limit");
    const std::size_t base = members_.size();
    const std::size_t orderBase = order_.size();
    for (;;) {
      if (atEnd() || peek() != '"') fail("expected string key in object");
      std::string key;
      parseString(key);
      skipWhitespace();
      if (atEnd() || peek() != ':') fail("expected colon after object key");
      ++pos_;
      skipWhitespace();
      Value value = parseValue(level + 1);
      insertMember(base, orderBase, std::move(key), std::move(value));
      skipWhitespace();
      if (atEnd()) fail("unterminated object");
      char c = peek();
      if (c == '}') {
        ++pos_;
        // Members stay in text order; the index list gives the key order.
        std::vector<Member> sorted;
        sorted.reserve(members_.size() - base);
        for (std::size_t i = orderBase; i < order_.size(); ++i) sorted.push_back(std::move(members_[base + order_[i]]));
        members_.resize(base);
        order_.resize(orderBase);
        return Value(Object::fromSortedMembers(std::move(sorted)));
      }
      if (c != ',') fail("expected comma in object");
      if (members_.size() - base >= limits_.maxObjectMembers) fail("JSON object exceeds the configured member limit");
      ++pos_;
      skipWhitespace();
    }
  }

  // Appends a member and files its index in key order; a repeated key fails
  // here, with the position after its value.
  void insertMember(std::size_t base, std::size_t orderBase, std::string key, Value value) {
    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(orderBase);
    auto keyAt = [&](std::uint32_t index) { return std::string_view(members_[base + index].first); };
    const std::string_view k(key);
    auto at = order_.end();
    if (first != order_.end() && !(keyAt(order_.back()) < k)) {
      at = std::lower_bound(first, order_.end(), k, [&](std::uint32_t i, std::string_view wanted) { return keyAt(i) < wanted; });
      if (at != order_.end() && keyAt(*at) == k) fail("duplicate object key");
    }
    const auto index = static_cast<std::uint32_t>(members_.size() - base);
    order_.insert(at, index);
    members_.emplace_back(std::move(key), std::move(value));
  }

  Value parseNumber() {
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
      if (atEnd()) fail("truncated number");
    }
    if (peek() == '0') {
      ++pos_;
      if (!atEnd() && isDigit(peek())) fail("leading zero in number");
    } else if (isDigit(peek())) {
      while (!atEnd() && isDigit(peek())) ++pos_;
    } else {
      fail("invalid number");
    }
    const std::size_t integerEnd = pos_;
    bool integral = true;
    if (!atEnd() && peek() == '.') {
      integral = false;
      ++pos_;
      if (atEnd() || !isDigit(peek())) fail("missing fractional digits");
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
      if (atEnd() || !isDigit(peek())) fail("missing exponent digits");
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    if (integral) return Value(toInteger(start + (negative ? 1 : 0), integerEnd, negative));
    return Value(toDouble(start, pos_));
  }

  std::int64_t toInteger(std::size_t digitsStart, std::size_t digitsEnd, bool negative) const {
    // At most 19 digits fit; no leading zeros are possible here.
    if (digitsEnd - digitsStart > 19) fail("integer is outside the signed 64-bit range");
    std::uint64_t magnitude = 0;
    for (std::size_t i = digitsStart; i < digitsEnd; ++i) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[i] - '0');
    }
    constexpr std::uint64_t kMaxPositive = 9223372036854775807ull;
    if (negative) {
      if (magnitude > kMaxPositive + 1) fail("integer is outside the signed 64-bit range");
      return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMaxPositive) fail("integer is outside the signed 64-bit range");
    return static_cast<std::int64_t>(magnitude);
  }

  double toDouble(std::size_t start, std::size_t end) const {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + end, value);
    if (ec == std::errc() && ptr == text_.data() + end && std::isfinite(value)) return value;
    if (ec == std::errc::result_out_of_range) {
      // Tell overflow from underflow: underflow is accepted as zero or a denormal.
      std::string copy(text_.substr(start, end - start));
      errno = 0;
      double slow = std::strtod(copy.c_str(), nullptr);
      if (std::isfinite(slow)) return slow;
    }
    fail("invalid floating-point number");
  }

  std::string_view text_;
  const Limits& limits_;
  std::size_t pos_ = 0;
  std::vector<Value>& items_;
  std::vector<Member>& members_;
  std::vector<std::uint32_t>& order_;
};

}  // namespace

Value parse(std::string_view text, const Limits& limits) {
  if (text.empty()) throw Error("JSON input is empty");
  if (text.size() > limits.maxInputBytes) throw Error("JSON input exceeds the configured byte limit");
  if (!isValidUtf8(text)) throw Error("JSON input is not valid UTF-8");
  static ReusePool<Scratch> pool;
  const auto lease = pool.take();
  Scratch& scratch = *lease;
  // A fault leaves partial containers behind; a huge document leaves a lot of memory.
  struct Reset {
    Scratch& s;
    ~Reset() {
      s.items.clear();
      s.members.clear();
      s.order.clear();
      constexpr std::size_t kKeep = 4096;
      if (s.items.capacity() > kKeep) std::vector<Value>().swap(s.items);
      if (s.members.capacity() > kKeep) std::vector<Member>().swap(s.members);
      if (s.order.capacity() > kKeep) std::vector<std::uint32_t>().swap(s.order);
    }
  } reset{scratch};
  return Parser(text, limits, scratch).parseDocument();
}

}  // namespace tarn::json
