// Reading a scene.compute message into its typed request: every field
// validated, wire strings turned into enums.
#pragma once

#include <string_view>

#include "json/value.h"
#include "scene/request/request.h"

namespace tarn::wire {

// Validates a decoded message (its `type` and whole object). Throws
// ProtocolError "invalid_request" with the first fault found.
scene::SceneRequest parseSceneRequest(std::string_view type, const json::Value& message);

}  // namespace tarn::wire
