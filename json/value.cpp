#include "json/value.h"

#include <algorithm>

namespace tarn::json {
namespace {

bool keyLess(const Member& member, std::string_view key) { return std::string_view(member.first) < key; }

}  // namespace

Object::Object(std::initializer_list<Member> members) {
  for (const Member& m : members) set(m.first, m.second);
}

void Object::set(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), keyLess);
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
    return;
  }
  members_.emplace(it, std::move(key), std::move(value));
}

Object Object::fromSortedMembers(std::vector<Member> members) {
  Object object;
  object.members_ = std::move(members);
  return object;
}

bool Object::insert(std::string key, Value value) {
  // Parsed and built objects mostly arrive in key order: append without a search.
  if (members_.empty() || std::string_view(members_.back().first) < std::string_view(key)) {
    members_.emplace_back(std::move(key), std::move(value));
    return true;
  }
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), keyLess);
  if (it != members_.end() && it->first == key) return false;
  members_.emplace(it, std::move(key), std::move(value));
  return true;
}

bool Object::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

bool Value::asBool() const {
  if (!isBool()) throw Error("JSON value is not a boolean");
  return std::get<bool>(data_);
}

std::int64_t Value::asInteger() const {
  if (!isInteger()) throw Error("JSON value is not an integer");
  return std::get<std::int64_t>(data_);
}

double Value::asNumber() const {
  if (!isNumber()) throw Error("JSON value is not a number");
  return std::get<double>(data_);
}

const std::string& Value::asString() const {
  if (!isString()) throw Error("JSON value is not a string");
  return std::get<std::string>(data_);
}

const Array& Value::asArray() const {
  if (!isArray()) throw Error("JSON value is not an array");
  return std::get<Array>(data_);
}

Array& Value::asArray() {
  if (!isArray()) throw Error("JSON value is not an array");
  return std::get<Array>(data_);
}

const Object& Value::asObject() const {
  if (!isObject()) throw Error("JSON value is not an object");
  return std::get<Object>(data_);
}

Object& Value::asObject() {
  if (!isObject()) throw Error("JSON value is not an object");
  return std::get<Object>(data_);
}

const Value* find(const Value& value, std::string_view key) {
  return value.isObject() ? value.asObject().find(key) : nullptr;
}

bool isNull(const Value& value) { return value.isNull(); }
std::int64_t asInteger(const Value& value) { return value.asInteger(); }
double asNumber(const Value& value) { return value.asNumber(); }
const std::string& asString(const Value& value) { return value.asString(); }
const Array& asArray(const Value& value) { return value.asArray(); }
const Object& asObject(const Value& value) { return value.asObject(); }

}  // namespace tarn::json
