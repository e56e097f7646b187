#include "protocol/output_channel.h"

#include <algorithm>

#include "json/write.h"
#include "platform/standard_streams.h"
#include "protocol/errors.h"
#include "protocol/frames.h"

namespace tarn {
namespace {

bool isCoalescableType(std::string_view type) {
  return type == "analysis.progress" || type == "scene.progress" || type == "scene.preview";
}

std::string stringMember(const json::Value& message, std::string_view key) {
  const json::Value* member = json::find(message, key);
  return member != nullptr && member->isString() ? member->asString() : std::string();
}

}  // namespace

bool StdioFrameSink::write(std::string_view payload) {
  return platform::writeStream(out_, encodeFrame(payload));
}

OutputChannel::OutputChannel(FrameSink& sink) : sink_(sink) { writer_ = std::thread([this] { run(); }); }

OutputChannel::~OutputChannel() { stop(); }

bool OutputChannel::fits(std::size_t size) const {
  return queue_.size() < kMaxQueuedFrames && size <= kMaxQueuedBytes - std::min(pendingBytes_, kMaxQueuedBytes);
}

bool OutputChannel::removeOldestCoalescable(const std::string* type, const std::string* requestId) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const OutboundFrame& f) {
    return f.coalescable && (type == nullptr || (f.type == *type && f.requestId == *requestId));
  });
  if (it == queue_.end()) return false;
  pendingBytes_ -= it->payload.size();
  queue_.erase(it);
  return true;
}

void OutputChannel::failLocked() {
  failed_ = true;
  queue_.clear();
  pendingBytes_ = 0;
  spaceAvailable_.notify_all();
}

void OutputChannel::post(const json::Value& message) {
  OutboundFrame frame{json::stringify(message), stringMember(message, "type"), stringMember(message, "requestId"),
                      false};
  frame.coalescable = isCoalescableType(frame.type);
  const std::size_t size = frame.payload.size();

  std::unique_lock lock(mutex_);
  if (stopping_ || failed_) return;
  if (frame.coalescable) {
    removeOldestCoalescable(&frame.type, &frame.requestId);
    if (!fits(size)) return;  // progress never waits
  } else {
    while (!fits(size)) {
      if (removeOldestCoalescable(nullptr, nullptr)) continue;
      if (size > kMaxQueuedBytes) {
        // It can never fit, and the writer would refuse it anyway: let
        // everything before it go out, then fail as the writer would.
        spaceAvailable_.wait(lock, [&] { return queue_.empty() || stopping_ || failed_; });
        if (!stopping_ && !failed_) failLocked();
        return;
      }
      spaceAvailable_.wait(lock);
      if (stopping_ || failed_) return;
    }
  }
  pendingBytes_ += size;
  queue_.push_back(std::move(frame));
  workAvailable_.notify_one();
}

void OutputChannel::run() {
  for (;;) {
    OutboundFrame frame;
    {
      std::unique_lock lock(mutex_);
      workAvailable_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      frame = std::move(queue_.front());
      queue_.pop_front();
      pendingBytes_ -= frame.payload.size();
      spaceAvailable_.notify_all();
    }
    try {
      if (frame.payload.empty()) throw FrameError("refusing to write an empty native frame");
      if (frame.payload.size() > kMaxOutgoingFrameBytes) {
        throw FrameError("outgoing native messaging frame exceeds the byte limit");
      }
      if (!sink_.write(frame.payload)) throw FrameError("failed to write native messaging frame");
    } catch (const std::exception&) {
      std::lock_guard lock(mutex_);
      failLocked();
      return;
    }
  }
}

void OutputChannel::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  spaceAvailable_.notify_all();
  if (writer_.joinable()) writer_.join();
}

bool OutputChannel::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

std::size_t OutputChannel::queuedFrames() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace tarn
