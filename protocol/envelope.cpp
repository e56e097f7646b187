#include "protocol/envelope.h"

#include "json/parse.h"
#include "protocol/errors.h"
#include "protocol/fields.h"

namespace tarn {

const json::Limits kProtocolJsonLimits{262144, 262144, 4096, 512, 32};

bool isValidIdentifier(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

ProtocolEnvelope parseEnvelope(std::string_view payload) {
  ProtocolEnvelope envelope;
  try {
    envelope.body = json::parse(payload, kProtocolJsonLimits);
  } catch (const json::Error& e) {
    throw ProtocolError("invalid_json", e.what(), false);
  }
  if (!envelope.body.isObject()) refuseRequest("Protocol envelope must be an object");
  envelope.version = requireInteger(envelope.body, "version", kProtocolVersion, kProtocolVersion);
  envelope.type = requireString(envelope.body, "type", 64);
  envelope.messageId = requireString(envelope.body, "messageId", 128);
  if (!isValidIdentifier(envelope.messageId)) refuseRequest("Invalid messageId");
  return envelope;
}

json::Object makeEnvelope(std::string_view type, std::string_view messageId) {
  json::Object message;
  message.set("messageId", json::Value(messageId));
  message.set("type", json::Value(type));
  message.set("version", json::Value(kProtocolVersion));
  return message;
}

json::Value makeError(std::string_view messageId, std::string_view code, std::string_view message, bool retryable,
                      std::string_view requestId) {
  json::Object error = makeEnvelope("error", messageId.empty() ? "unknown" : messageId);
  error.set("code", json::Value(code));
  error.set("message", json::Value(message));
  error.set("retryable", json::Value(retryable));
  error.set("requestId", requestId.empty() ? json::Value() : json::Value(requestId));
  return json::Value(std::move(error));
}

json::Value makeError(std::string_view messageId, const AnsweredError& failure, std::string_view requestId) {
  return makeError(messageId, failure.code(), failure.what(), failure.retryable(), requestId);
}

json::Value makeCancelled(std::string_view messageId, std::string_view requestId) {
  return makeError(messageId, kCancelledCode, kCancelledMessage, false, requestId);
}

}  // namespace tarn
