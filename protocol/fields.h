// Readers for the members of incoming JSON objects. Every fault they find is a
// ProtocolError "invalid_request" whose text names the member's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace tarn {

// Throws ProtocolError "invalid_request" with `message`.
[[noreturn]] void refuseRequest(const std::string& message);

// The member `key`; missing: "Missing field: " + key.
const json::Value& requireMember(const json::Value& object, std::string_view key);

// Envelope and handshake strings of 1..maxBytes bytes: not a string gives
// "Field must be a string: " + key, a bad length "Invalid string length for
// field: " + key.
std::string requireString(const json::Value& object, std::string_view key, std::size_t maxBytes);
// An integer-kind member within [min, max] ("Integer field is out of range: " + key).
std::int32_t requireInteger(const json::Value& object, std::string_view key, std::int32_t min, std::int32_t max);

// Request strings: not a string, longer than maxBytes, or empty unless
// allowed, gives "Invalid string field: " + key.
std::string readString(const json::Value& object, std::string_view key, std::size_t maxBytes, bool allowEmpty = false);
// A JSON boolean ("Invalid boolean field: " + key).
bool readBool(const json::Value& object, std::string_view key);
// A required key whose value is null (nullopt) or a string of 1..maxBytes
// bytes; anything else gives "Invalid nullable string: " + key.
std::optional<std::string> readNullableString(const json::Value& object, std::string_view key, std::size_t maxBytes);

}  // namespace tarn
