// A coordinator with its job queue and output channel, as the host runs it,
// and the observations of a game that scene tests send it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/coordinator.h"
#include "scene/coordinator/job_queue.h"
#include "scene/request_fixture.h"
#include "wire/scene_request.h"
#include "wire/scene_writer.h"
#include "support/installed_engines.h"

namespace tarn::scene::scene_host {

using testing_support::HostFolder;
using testing_support::parseJson;
using testing_support::withMember;

class Frames : public FrameSink {
 public:
  bool write(std::string_view payload) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(parseJson(payload));
    return true;
  }
  // The messages answering `requestId`, in order.
  std::vector<json::Value> of(const std::string& requestId) {
    std::lock_guard lock(mutex_);
    std::vector<json::Value> out;
    for (const json::Value& f : frames_) {
      const json::Value* id = json::find(f, "requestId");
      if (id && id->isString() && id->asString() == requestId) out.push_back(f);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<json::Value> frames_;
};

inline std::string text(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  return m ? (m->isString() ? m->asString() : json::stringify(*m)) : "";
}
inline std::string type(const json::Value& v) { return text(v, "type"); }
inline const json::Value& runtime(const json::Value& message) { return *json::find(*json::find(message, "scene"), "runtime"); }

// A coordinator with its queue over the engines installed in `folder`; with
// `prepareSelections`, its queue prepares selections in idle time as the
// host's does (the other tests leave it out so no search runs between their
// requests).
class Host {
 public:
  explicit Host(DiscoveredEngines engines, bool prepareSelections = false)
      : coordinator_(CpuFeatures{false, false, false, 2}, std::move(engines), scenes_),
        queue_(output_, coordinator_.runFunction(),
               prepareSelections ? coordinator_.idleFunction() : JobQueue::IdleFunction{}) {}
  ~Host() {
    queue_.stop();
    output_.stop();
  }
  // Submits and waits for the request's final answer.
  void ask(const std::string& messageId, const SceneRequest& request) {
    queue_.submit(messageId, request);
    waitFor(request.requestId, [](const json::Value& m) { return type(m) == "scene.result" || type(m) == "error"; });
  }
  // Waits until a message for `requestId` satisfies `test`.
  void waitFor(const std::string& requestId, const std::function<bool(const json::Value&)>& test) {
    for (int i = 0; i < 60000; ++i) {
      const auto sofar = frames.of(requestId);
      if (std::any_of(sofar.begin(), sofar.end(), test)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no answer for " << requestId;
  }
  // Waits until no job runs or waits and idle work is done.
  void settle() {
    for (int i = 0; i < 120000 && !queue_.settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(queue_.settled());
  }
  JobQueue& queue() { return queue_; }
  SceneCoordinator& coordinator() { return coordinator_; }
  Frames frames;

 private:
  OutputChannel output_{frames};
  wire::SceneWriter scenes_{output_};
  SceneCoordinator coordinator_;
  JobQueue queue_;
};

// An observation of the position after `moves`, White the player, whose
// only engine work is the baseline unless `change` asks for more.
inline SceneRequest observed(const std::string& id, int revision, const std::vector<std::string>& moves,
                      const std::function<void(json::Value&)>& change = {}) {
  chess::Position p = chess::parseFen(chess::kStartFen);
  for (const std::string& uci : moves) p = chess::applyMove(p, *chess::parseUciMove(p, uci));
  std::vector<std::string> last;
  if (!moves.empty()) last = {moves.back().substr(0, 2), moves.back().substr(2, 2)};
  json::Value m = testing_support::observationMessage("m-" + id, id, revision, chess::toFen(p), last, std::nullopt);
  m = withMember(m, {"request", "observation", "fenCandidate"}, json::Value(chess::toFen(p)));
  m = withMember(m, {"request", "preferences", "showForcedTacticalLine"}, json::Value(true));
  m = withMember(m, {"request", "preferences", "validateTacticalRisksWithEngine"}, json::Value(false));
  m = withMember(m, {"request", "preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  m = withMember(m, {"request", "preferences", "engine", "depth"}, json::Value(10));
  m = withMember(m, {"request", "preferences", "engine", "hashMb"}, json::Value(16));
  m = withMember(m, {"request", "preferences", "engine", "threads"}, json::Value(1));
  if (change) change(m);
  return wire::parseSceneRequest("scene.compute", m);
}

inline void set(json::Value& m, std::vector<std::string> path, json::Value value) {
  path.insert(path.begin(), "request");
  m = withMember(m, path, std::move(value));
}

inline DiscoveredEngines withStockfish(HostFolder& folder) {
  DiscoveredEngines engines;
  engines.stockfish = {folder.stockfish()};
  return engines;
}

}  // namespace tarn::scene::scene_host
