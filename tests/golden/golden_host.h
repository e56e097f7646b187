// The host's message loop as host mode wires it (dispatcher, job queue,
// coordinator, output channel; no cloud), driven one incoming message at a
// time: each message is handled, then the queue is waited on until it has
// nothing left and every frame posted so far has been written. Requests
// therefore never overlap, so what the host writes depends on the inputs
// only, not on how fast the worker runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/dispatcher.h"
#include "json/json.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/coordinator.h"
#include "scene/coordinator/job_queue.h"
#include "wire/scene_writer.h"

namespace tarn::golden {

// Every payload the writer thread writes, in order, except the barriers the
// driver posts to learn that the writer has caught up.
class RecordingSink : public FrameSink {
 public:
  static json::Value barrierMessage(int n) { return json::Value(json::Object{{"goldenBarrier", json::Value(n)}}); }
  static std::string barrier(int n) { return json::stringify(barrierMessage(n)); }

  bool write(std::string_view payload) override {
    std::lock_guard lock(mutex_);
    if (payload == barrier(barriersSeen_ + 1)) {
      ++barriersSeen_;
      changed_.notify_all();
    } else {
      written_.emplace_back(payload);
    }
    return true;
  }
  // Waits until barrier `n` has gone through the writer; false after a minute.
  bool waitForBarrier(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return barriersSeen_ >= n; });
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int barriersSeen_ = 0;
  std::vector<std::string> written_;
};

class GoldenHost {
 public:
  // The queue gets no idle work: the coordinator's preparation of selections
  // would run searches between messages, at times that depend on the clock.
  explicit GoldenHost(DiscoveredEngines engines)
      : engines_(std::move(engines)),
        coordinator_(cpu_, engines_, scenes_),
        queue_(output_, coordinator_.runFunction()),
        dispatcher_(output_, queue_, cpu_, engines_) {}
  ~GoldenHost() {
    queue_.stop();
    output_.stop();
  }
  GoldenHost(const GoldenHost&) = delete;
  GoldenHost& operator=(const GoldenHost&) = delete;

  // Handles one incoming payload and waits until everything it caused is
  // written. Returns false once the payload asked the host to shut down, or
  // when the host did not settle within a minute (`error` says which).
  bool send(std::string_view payload, std::string& error) {
    std::string messageId = "unknown";
    const Dispatcher::Next next = dispatcher_.handle(payload, messageId);
    bool settled = false;
    for (int i = 0; i < 60000 && !(settled = queue_.settled()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!settled) {
      error = "the job queue did not settle after message " + messageId;
      return false;
    }
    output_.post(RecordingSink::barrierMessage(++barriers_));
    if (!sink_.waitForBarrier(barriers_)) {
      error = "the output channel did not write the frames of message " + messageId;
      return false;
    }
    return next == Dispatcher::Next::Continue;
  }

  std::vector<std::string> written() { return sink_.written(); }

 private:
  // A fixed processor: capabilities and thread counts do not follow the machine.
  const CpuFeatures cpu_{false, false, false, 2};
  const DiscoveredEngines engines_;
  RecordingSink sink_;
  OutputChannel output_{sink_};
  wire::SceneWriter scenes_{output_};
  scene::SceneCoordinator coordinator_;
  scene::JobQueue queue_;
  Dispatcher dispatcher_;
  int barriers_ = 0;
};

}  // namespace tarn::golden
