// One payload through the envelope and the message parsers, as the dispatcher
// takes it: every refusal is a ProtocolError, and an accepted scene.compute
// request compares equal to itself.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/messages.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "scene/coordinator/job_queue.h"
#include "wire/scene_request.h"

using tarn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  try {
    const tarn::ProtocolEnvelope envelope = tarn::parseEnvelope(payload);
    check(tarn::isValidIdentifier(envelope.messageId), "an accepted envelope has a valid messageId");
    if (envelope.type == "hello") {
      tarn::parseHello(envelope);
    } else if (envelope.type == "scene.cancel") {
      const tarn::CancelRequest cancel = tarn::parseCancel(envelope);
      check(tarn::isValidIdentifier(cancel.requestId), "a cancel names a valid requestId");
    } else {
      const tarn::scene::SceneRequest request = tarn::wire::parseSceneRequest(envelope.type, envelope.body);
      check(tarn::isValidIdentifier(request.requestId) && tarn::isValidIdentifier(request.sessionId),
            "an accepted request has valid identifiers");
      check(tarn::scene::sameObservation(request, request) && tarn::scene::sameSceneInputs(request, request),
            "a request has the same observation and inputs as itself");
      const int priority = tarn::scene::basePriority(request);
      check(priority >= 60 && priority <= 100, "the base priority is one of the listed ones");
    }
  } catch (const tarn::ProtocolError&) {
  }
  return 0;
}
