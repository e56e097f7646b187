// What makes two runs of the same input comparable byte for byte.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"

namespace tarn::golden {

// The messages of one run as the goldens hold them, in the order written.
// Every message is kept byte for byte as the host wrote it, except:
//  - scene.progress is dropped: progress frames are written while a search
//    runs and carry wall-clock figures (elapsedMs), and the output channel
//    lets a newer frame of a request replace one the writer has not reached
//    yet, so how many arrive depends on the writer's speed;
//  - of a request's scene.preview messages only the last is kept: previews
//    are replaced in the channel the same way; the last one is never
//    replaced (no preview of its request follows it), so it is always
//    written, while earlier ones may or may not be.
// Everything else the host writes depends on the inputs alone: the driver
// sends one message at a time and waits for the host to settle, the engines'
// answers (the fake engine's) are fixed, timings included.
inline std::vector<std::string> normalise(const std::vector<std::string>& written) {
  const json::Limits limits{1 << 24, 1 << 24, 1 << 20, 1 << 20, 64};
  auto field = [](const json::Value& v, const char* key) {
    const json::Value* m = json::find(v, key);
    return m && m->isString() ? m->asString() : std::string();
  };
  std::vector<std::string> kept;
  std::map<std::string, std::size_t> lastPreview;  // requestId -> index in `kept`
  for (const std::string& payload : written) {
    const json::Value message = json::parse(payload, limits);
    const std::string type = field(message, "type");
    if (type == "scene.progress") continue;
    if (type == "scene.preview") {
      const std::string requestId = field(message, "requestId");
      auto earlier = lastPreview.find(requestId);
      if (earlier != lastPreview.end()) kept[earlier->second].clear();
      lastPreview[requestId] = kept.size();
    }
    kept.push_back(payload);
  }
  std::vector<std::string> out;
  for (std::string& line : kept) {
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tarn::golden
