#include "host/dispatcher.h"

#include "host/envelope.h"
#include "host/errors.h"

namespace tarn {

Dispatcher::Next Dispatcher::handle(std::string_view payload, std::string& messageId) {
  try {
    return route(payload, messageId);
  } catch (const ProtocolError& e) {
    output_.post(makeError(messageId, e.code(), e.what(), e.retryable(), ""));
    return Next::Continue;
  }
}

Dispatcher::Next Dispatcher::route(std::string_view payload, std::string& messageId) {
  ProtocolEnvelope envelope = parseEnvelope(payload);
  messageId = envelope.messageId;
  if (!handshakeDone_ && envelope.type != "hello") {
    throw ProtocolError("handshake_required", "hello must be the first request", false);
  }
  if (envelope.type == "shutdown") return Next::Shutdown;
  // The handshake needs the engine catalogue, which this build does not have
  // yet; until then no message type is served.
  throw ProtocolError("unsupported_message", "Unsupported message type", false);
}

}  // namespace tarn
