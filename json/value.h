// The one JSON document model: seven kinds, objects with unique keys kept in
// ascending byte order, integers and numbers as different kinds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarn::json {

// Every fault of this library; the message is the whole description.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Kind : std::uint8_t { Null = 0, Boolean = 1, Integer = 2, Number = 3, String = 4, Array = 5, Object = 6 };

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

// An object: members unique by key and always in ascending byte order of the
// keys, whatever the order of insertion.
class Object {
 public:
  Object() = default;
  Object(std::initializer_list<Member> members);

  // Adds or replaces the member `key`.
  void set(std::string key, Value value);
  // Adds `key` unless present; returns false (and leaves the object) when it is.
  bool insert(std::string key, Value value);
  // Removes the member `key`; false when there was none.
  bool erase(std::string_view key);
  // The member's value, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Takes members already sorted by key and unique (the parser's output).
  static Object fromSortedMembers(std::vector<Member> members);

  // Defined after Value: a member is only a complete type from there on.
  using const_iterator = std::vector<Member>::const_iterator;
  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;
  void reserve(std::size_t n);
  bool operator==(const Object& other) const;

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned v) : data_(static_cast<std::int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Boolean; }
  bool isInteger() const { return kind() == Kind::Integer; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Typed access; each throws Error "JSON value is not ..." for another kind.
  bool asBool() const;
  std::int64_t asInteger() const;
  double asNumber() const;
  const std::string& asString() const;
  const Array& asArray() const;
  Array& asArray();
  const Object& asObject() const;
  Object& asObject();

  bool operator==(const Value& other) const { return data_ == other.data_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> data_;
};

inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }

// Free-function forms used across the host.
const Value* find(const Value& value, std::string_view key);
bool isNull(const Value& value);
std::int64_t asInteger(const Value& value);
double asNumber(const Value& value);
const std::string& asString(const Value& value);
const Array& asArray(const Value& value);
const Object& asObject(const Value& value);

}  // namespace tarn::json
