/*
 * SceneWriter implements scene::SceneOutput by building each message with the wire builders and
 * posting the result on the OutputChannel it was constructed with.
 */
#include "wire/scene_writer.h"

#include "protocol/envelope.h"
#include "wire/engine_failure_codes.h"
#include "wire/scene_json.h"

namespace tarn::wire {

void SceneWriter::postScene(std::string_view messageId, const scene::SceneRequest& request,
                            const scene::SceneMessage& message) {
  output_.post(sceneMessage(messageId, request, message));
}

void SceneWriter::postProgress(std::string_view messageId, const scene::SceneRequest& request,
                               const AnalysisProgress& progress) {
  output_.post(sceneProgressMessage(messageId, request, progress));
}

void SceneWriter::postEngineFailure(std::string_view messageId, const scene::SceneRequest& request,
                                    const EngineFailure& failure) {
  // An engine failure becomes an error frame carrying the code for its kind, its message, its
  // retryable flag and the request's requestId.
  output_.post(makeError(messageId, errorCode(failure.kind()), failure.what(), failure.retryable(), request.requestId));
}

}  // namespace tarn::wire
