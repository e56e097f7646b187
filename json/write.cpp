#include "json/write.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "json/reuse_pool.h"
#include "json/utf8.h"

namespace tarn::json {
namespace {

// For each byte: 0 copy unchanged, otherwise the letter after the backslash
// ('u' for the \u00XX form).
constexpr std::array<char, 256> makeEscapeTable() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}

constexpr std::array<char, 256> kEscape = makeEscapeTable();

// A growable byte buffer whose single-byte appends stay inline: the writer
// emits most of its output one punctuation byte at a time.
class Buffer {
 public:
  Buffer() : data_(std::make_unique_for_overwrite<char[]>(256)), capacity_(256) {}
  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const char* p, std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    std::memcpy(data_.get() + size_, p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(const std::string& s, std::size_t pos, std::size_t n) { append(s.data() + pos, n); }
  Buffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  std::string take() const { return std::string(data_.get(), size_); }
  void clear() { size_ = 0; }
  // Keeps a large buffer for the next document only up to this size.
  void shrinkIfAbove(std::size_t limit) {
    if (capacity_ > limit) {
      data_ = std::make_unique_for_overwrite<char[]>(256);
      capacity_ = 256;
    }
    size_ = 0;
  }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ * 2;
    while (capacity - size_ < needed) capacity *= 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

class Writer {
 public:
  explicit Writer(Buffer& out) : out_(out) {}

  void write(const Value& value) {
    switch (value.kind()) {
      case Kind::Null: out_ += "null"; break;
      case Kind::Boolean: out_ += value.asBool() ? "true" : "false"; break;
      case Kind::Integer: writeInteger(value.asInteger()); break;
      case Kind::Number: writeNumber(value.asNumber()); break;
      case Kind::String: writeString(value.asString()); break;
      case Kind::Array: {
        out_.push_back('[');
        bool first = true;
        for (const Value& item : value.asArray()) {
          if (!first) out_.push_back(',');
          first = false;
          write(item);
        }
        out_.push_back(']');
        break;
      }
      case Kind::Object: {
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.asObject()) {
          if (!first) out_.push_back(',');
          first = false;
          writeString(key);
          out_.push_back(':');
          write(member);
        }
        out_.push_back('}');
        break;
      }
    }
  }

  std::string take() { return out_.take(); }

 private:
  void writeInteger(std::int64_t v) {
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, static_cast<std::size_t>(result.ptr - buf));
  }

  void writeNumber(double v) {
    if (!std::isfinite(v)) throw Error("cannot stringify non-finite number");
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    if (result.ec != std::errc()) throw Error("cannot stringify number");
    std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
    // A plain digit string reads back as an integer, which a 64-bit integer
    // cannot hold beyond its range: such a number goes out in exponent form.
    if (text.find_first_of(".e") == std::string_view::npos && !fitsInteger(v)) {
      result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
      if (result.ec != std::errc()) throw Error("cannot stringify number");
      text = std::string_view(buf, static_cast<std::size_t>(result.ptr - buf));
    }
    out_.append(text.data(), text.size());
  }

  // True when `v`, a whole number, lies in the signed 64-bit range: from -2^63
  // inclusive to 2^63 exclusive (both bounds are exact doubles).
  static bool fitsInteger(double v) { return v >= -0x1p63 && v < 0x1p63; }

  void writeString(const std::string& s) {
    if (!isValidUtf8(s)) throw Error("cannot stringify invalid UTF-8");
    out_.push_back('"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char escape = kEscape[static_cast<unsigned char>(s[i])];
      if (escape == 0) continue;
      out_.append(s, runStart, i - runStart);
      out_.push_back('\\');
      out_.push_back(escape);
      if (escape == 'u') {
        static constexpr char kHex[] = "0123456789abcdef";
        auto c = static_cast<unsigned char>(s[i]);
        out_ += "00";
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 0xF]);
      }
      runStart = i + 1;
    }
    out_.append(s, runStart, s.size() - runStart);
    out_.push_back('"');
  }

  Buffer& out_;
};

}  // namespace

std::string stringify(const Value& value) {
  // Output buffers are kept between documents, so writing does not regrow
  // them every time.
  static ReusePool<Buffer> pool;
  const auto lease = pool.take();
  Buffer& buffer = *lease;
  buffer.clear();
  struct Release {
    Buffer& b;
    ~Release() { b.shrinkIfAbove(std::size_t{4} << 20); }
  } release{buffer};
  Writer writer(buffer);
  writer.write(value);
  return writer.take();
}

}  // namespace tarn::json
