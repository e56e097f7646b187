#include "host/dispatcher.h"

#include "host/messages.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "wire/scene_request.h"

namespace tarn {

Dispatcher::Next Dispatcher::handle(std::string_view payload, std::string& messageId) {
  try {
    return route(payload, messageId);
  } catch (const ProtocolError& e) {
    output_.post(makeError(messageId, e, ""));
    return Next::Continue;
  }
}

Dispatcher::Next Dispatcher::route(std::string_view payload, std::string& messageId) {
  ProtocolEnvelope envelope = parseEnvelope(payload);
  messageId = envelope.messageId;
  if (!handshakeDone_ && envelope.type != "hello") {
    throw ProtocolError("handshake_required", "hello must be the first request", false);
  }
  if (envelope.type == "hello") {
    parseHello(envelope);
    handshakeDone_ = true;
    output_.post(makeHelloOk(messageId, cpu_, engines_));
  } else if (envelope.type == "status") {
    const scene::JobQueue::Status status = jobs_.statusSnapshot();
    output_.post(makeStatusResult(messageId, cpu_, engines_, status.busy, status.activeRequestId));
  } else if (envelope.type == "scene.compute") {
    scene::SceneRequest request = wire::parseSceneRequest(envelope.type, envelope.body);
    const std::string requestId = request.requestId;
    try {
      jobs_.submit(messageId, std::move(request));
    } catch (const ProtocolError& e) {
      // Admission refusals name the request they refuse.
      output_.post(makeError(messageId, e, requestId));
    }
  } else if (envelope.type == "scene.cancel") {
    const CancelRequest cancel = parseCancel(envelope);
    if (!jobs_.cancel(cancel.requestId, cancel.preserveObservation)) {
      output_.post(
          makeError(messageId, "request_not_active", "The requested analysis is not active", false, cancel.requestId));
    }
  } else if (envelope.type == "shutdown") {
    return Next::Shutdown;
  } else {
    throw ProtocolError("unsupported_message", "Unsupported message type", false);
  }
  return Next::Continue;
}

}  // namespace tarn
