// The protocol envelope every frame carries and the error reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/parse.h"
#include "json/value.h"

namespace tarn {

class AnsweredError;

constexpr int kProtocolVersion = 2;

struct ProtocolEnvelope {
  std::int32_t version = 0;
  std::string type;
  std::string messageId;
  json::Value body;  // the whole parsed object
};

// Limits for every message from the browser.
extern const json::Limits kProtocolJsonLimits;

// 1 to 128 bytes of ASCII letters, digits and "-", ".", ":", "_".
bool isValidIdentifier(std::string_view id);

// Parses and checks one payload; throws ProtocolError.
ProtocolEnvelope parseEnvelope(std::string_view payload);

// An object with `messageId`, `type` and `version` 2.
json::Object makeEnvelope(std::string_view type, std::string_view messageId);
// An `error` message; an empty messageId becomes "unknown", an empty requestId null.
json::Value makeError(std::string_view messageId, std::string_view code, std::string_view message, bool retryable,
                      std::string_view requestId);
// The `error` message that answers `failure`.
json::Value makeError(std::string_view messageId, const AnsweredError& failure, std::string_view requestId);
// The "CANCELLED" answer of a request whose run was cancelled or superseded.
json::Value makeCancelled(std::string_view messageId, std::string_view requestId);

}  // namespace tarn
