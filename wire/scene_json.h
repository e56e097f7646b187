// Writing scenes as messages: the one place where a scene, its primitives
// and its card become JSON (scene.result, scene.preview, scene.progress).
#pragma once

#include <string>
#include <string_view>

#include "engine/analysis.h"
#include "json/value.h"
#include "scene/request/request.h"
#include "scene/model/scene.h"
#include "scene/coordinator/scene_build.h"

namespace tarn::wire {

// One primitive object; absent fields are left out.
json::Value toJson(const scene::Primitive& primitive);
// The card object with its move lines and sections.
json::Value toJson(const scene::PanelCard& card);
// The `scene` member of a scene message: panel, positionKey, primitives and runtime.
json::Value toJson(const scene::Scene& scene);

// scene.result, or scene.preview with its previewSequence, answering
// `messageId` for `request`.
json::Value sceneMessage(std::string_view messageId, const scene::SceneRequest& request,
                         const scene::SceneMessage& message);
// scene.progress from an engine report.
json::Value sceneProgressMessage(std::string_view messageId, const scene::SceneRequest& request,
                                 const AnalysisProgress& progress);

// The wire name of each enum, from its name table.
std::string_view wireName(scene::PrimitiveKind kind);
std::string_view wireName(scene::PrimitiveRole role);
std::string_view wireName(scene::CardKind kind);
// The detail's own wire name ("blunder", "hanging", "opening-main"; empty for none).
std::string_view wireName(const scene::StyleDetail& detail);
// The primitive's style as written: the style's name, then its detail's.
std::string wireStyle(const scene::Primitive& p);

}  // namespace tarn::wire
