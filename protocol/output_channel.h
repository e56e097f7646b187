// The single path by which messages reach standard output: a bounded queue
// drained by one writer thread. Progress frames of one request replace each
// other and give way to frames that must be delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "json/value.h"

namespace tarn {

// Where the writer thread puts whole frames.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Writes header and payload and flushes; false when the stream is in error.
  virtual bool write(std::string_view payload) = 0;
};

// Frames on a C stream (standard output in host mode).
class StdioFrameSink : public FrameSink {
 public:
  explicit StdioFrameSink(std::FILE* out) : out_(out) {}
  bool write(std::string_view payload) override;

 private:
  std::FILE* out_;
};

class OutputChannel {
 public:
  static constexpr std::size_t kMaxQueuedFrames = 256;
  static constexpr std::uint64_t kMaxQueuedBytes = 4194304;

  // Starts the writer thread; throws std::system_error when it cannot.
  explicit OutputChannel(FrameSink& sink);
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Serialises `message` (an object) and queues it; from any thread. Progress
  // frames never wait and may be dropped; other frames may wait for space.
  // Frames posted after stop or after a write failure are dropped.
  void post(const json::Value& message);

  // Writes everything still queued, then ends the writer thread. Idempotent.
  void stop();

  // True once a write has failed; nothing more is written after that.
  bool failed() const;
  // Frames waiting for the writer.
  std::size_t queuedFrames() const;

 private:
  struct OutboundFrame {
    std::string payload;
    std::string type;
    std::string requestId;
    bool coalescable;
  };

  void run();
  bool fits(std::size_t size) const;
  bool removeOldestCoalescable(const std::string* type, const std::string* requestId);
  void failLocked();

  FrameSink& sink_;
  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable spaceAvailable_;
  std::deque<OutboundFrame> queue_;
  std::uint64_t pendingBytes_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread writer_;
};

}  // namespace tarn
