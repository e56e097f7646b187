#include "protocol/fields.h"

#include "protocol/errors.h"

namespace tarn {

void refuseRequest(const std::string& message) { throw ProtocolError("invalid_request", message, false); }

const json::Value& requireMember(const json::Value& object, std::string_view key) {
  const json::Value* member = json::find(object, key);
  if (member == nullptr) refuseRequest("Missing field: " + std::string(key));
  return *member;
}

std::string requireString(const json::Value& object, std::string_view key, std::size_t maxBytes) {
  const json::Value& member = requireMember(object, key);
  if (!member.isString()) refuseRequest("Field must be a string: " + std::string(key));
  const std::string& value = member.asString();
  if (value.empty() || value.size() > maxBytes) refuseRequest("Invalid string length for field: " + std::string(key));
  return value;
}

std::int32_t requireInteger(const json::Value& object, std::string_view key, std::int32_t min, std::int32_t max) {
  const json::Value& member = requireMember(object, key);
  if (!member.isInteger() || member.asInteger() < min || member.asInteger() > max) {
    refuseRequest("Integer field is out of range: " + std::string(key));
  }
  return static_cast<std::int32_t>(member.asInteger());
}

std::string readString(const json::Value& object, std::string_view key, std::size_t maxBytes, bool allowEmpty) {
  const json::Value& member = requireMember(object, key);
  if (!member.isString() || member.asString().size() > maxBytes || (!allowEmpty && member.asString().empty())) {
    refuseRequest("Invalid string field: " + std::string(key));
  }
  return member.asString();
}

bool readBool(const json::Value& object, std::string_view key) {
  const json::Value& member = requireMember(object, key);
  if (!member.isBool()) refuseRequest("Invalid boolean field: " + std::string(key));
  return member.asBool();
}

std::optional<std::string> readNullableString(const json::Value& object, std::string_view key, std::size_t maxBytes) {
  const json::Value& member = requireMember(object, key);
  if (member.isNull()) return std::nullopt;
  if (!member.isString() || member.asString().empty() || member.asString().size() > maxBytes) {
    refuseRequest("Invalid nullable string: " + std::string(key));
  }
  return member.asString();
}

}  // namespace tarn
