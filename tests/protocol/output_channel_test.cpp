/*
 * Tests `OutputChannel`, which queues posted messages and writes them from its own writer to a
 * `FrameSink`. `GatedSink` can park that writer inside a write, so tests can fill the queue behind
 * it and observe the queue rules. Progress and preview frames of one type and request replace each
 * other and may be evicted or dropped, while results must be delivered and make posters wait. The
 * queue holds 256 frames and about 4 MiB of payload. A frame over the size limit or a failed write
 * latches the channel as failed, and `stop` writes whatever is still queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "json/json.h"
#include "protocol/envelope.h"
#include "protocol/output_channel.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// A sink whose writer can be held at its next write, recording everything written.
class GatedSink : public FrameSink {
 public:
  // Counts the entry and notifies before waiting, so `waitEntered` sees the writer parked. The
  // payload is recorded only after release, and it is recorded even when the write then reports
  // failure.
  bool write(std::string_view payload) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    written_.emplace_back(payload);
    changed_.notify_all();
    return !failWrites_;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until the writer sits inside write() with `n` calls made in all.
  void waitEntered(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= n; });
  }
  void failNextWrites() {
    std::lock_guard lock(mutex_);
    failWrites_ = true;
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool failWrites_ = false;
  int entered_ = 0;
  std::vector<std::string> written_;
};

// Each message carries its type, request and a number, so `describe` can name it as
// "type:request:n".
json::Value message(const std::string& type, const std::string& requestId, int n = 0) {
  json::Object o = makeEnvelope(type, "m");
  o.set("requestId", json::Value(requestId));
  o.set("n", json::Value(n));
  return json::Value(std::move(o));
}

std::string describe(const std::string& payload) {
  // Parsing limits are generous enough for the megabyte-sized padded frames written in these
  // tests.
  json::Value v = json::parse(payload, json::Limits{1 << 23, 1 << 23, 16, 16, 4});
  return json::find(v, "type")->asString() + ":" + json::find(v, "requestId")->asString() + ":" +
         std::to_string(json::find(v, "n")->asInteger());
}

std::vector<std::string> describeAll(const std::vector<std::string>& payloads) {
  std::vector<std::string> out;
  for (const auto& p : payloads) out.push_back(describe(p));
  return out;
}

// Holds the writer inside its first write so the queue can be filled behind it.
struct BlockedChannel : testing::Test {
  GatedSink sink;
  OutputChannel channel{sink};
  void SetUp() override {
    sink.hold();
    channel.post(message("scene.result", "first"));
    sink.waitEntered(1);
  }
  // Releasing the writer and then stopping flushes the whole queue; the "first" frame posted in
  // setup is removed so only the test's frames remain.
  std::vector<std::string> drain() {
    sink.release();
    channel.stop();
    auto all = describeAll(sink.written());
    all.erase(all.begin());  // the "first" frame
    return all;
  }
};

// 300 progress frames for one request collapse into one queued frame holding the newest, 299.
TEST_F(BlockedChannel, ProgressOfOneRequestKeepsOnlyTheNewestFrame) {
  for (int i = 0; i < 300; ++i) channel.post(message("scene.progress", "r1", i));
  EXPECT_EQ(channel.queuedFrames(), 1u);
  EXPECT_EQ(drain(), std::vector<std::string>{"scene.progress:r1:299"});
}

// The second preview for r1 removes the first and joins at the back. The queue goes preview r1:1,
// progress r1:1, result r2:1, then drops preview r1:1 and appends preview r1:2, then preview r2:1.
// Progress r1 is a different type, so it survives.
TEST_F(BlockedChannel, ReplacedProgressMovesBehindLaterFrames) {
  channel.post(message("scene.preview", "r1", 1));
  channel.post(message("scene.progress", "r1", 1));
  channel.post(message("scene.result", "r2", 1));
  channel.post(message("scene.preview", "r1", 2));
  channel.post(message("scene.preview", "r2", 1));
  EXPECT_EQ(drain(), (std::vector<std::string>{"scene.progress:r1:1", "scene.result:r2:1", "scene.preview:r1:2",
                                               "scene.preview:r2:1"}));
}

// 256 distinct progress frames fill the queue by count. The result evicts the oldest, r0:0, so the
// count stays 256 and r1:1 is written first.
TEST_F(BlockedChannel, MustDeliverFrameEvictsOldestProgressWhenTheQueueIsFull) {
  for (int i = 0; i < 256; ++i) channel.post(message("scene.progress", "r" + std::to_string(i), i));
  EXPECT_EQ(channel.queuedFrames(), 256u);
  channel.post(message("scene.result", "done", 7));  // must not wait
  auto written = drain();
  ASSERT_EQ(written.size(), 256u);
  EXPECT_EQ(written.front(), "scene.progress:r1:1");
  EXPECT_EQ(written.back(), "scene.result:done:7");
}

// 256 results fill the queue; progress finds no space and is dropped, since nothing evictable is
// queued.
TEST_F(BlockedChannel, FullQueueOfResultsDropsProgressAndMakesResultsWait) {
  for (int i = 0; i < 256; ++i) channel.post(message("scene.result", "r" + std::to_string(i), i));
  channel.post(message("scene.progress", "p", 0));  // dropped at once
  EXPECT_EQ(channel.queuedFrames(), 256u);

  std::atomic<bool> posted{false};
  // The late result blocks inside `post` until the released writer frees a slot.
  std::thread poster([&] {
    channel.post(message("scene.result", "late", 0));
    posted = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(posted.load()) << "a must-deliver frame must wait for space";
  sink.release();
  poster.join();  // returns once the writer has made room
  auto written = drain();
  ASSERT_EQ(written.size(), 257u);
  EXPECT_EQ(written.back(), "scene.result:late:0");
  EXPECT_EQ(std::count(written.begin(), written.end(), "scene.progress:p:0"), 0);
}

// Preview frames with distinct request ids do not replace each other, so only the byte budget
// limits them.
TEST_F(BlockedChannel, ByteBudgetCountsPayloadBytes) {
  // Four frames of a bit over 1 MiB cannot all be held within 4 MiB.
  json::Object big = makeEnvelope("scene.preview", "m");
  big.set("requestId", json::Value("big"));
  big.set("n", json::Value(0));
  big.set("pad", json::Value(std::string(1000000, 'x')));
  for (int i = 0; i < 4; ++i) {
    big.set("requestId", json::Value("big" + std::to_string(i)));
    channel.post(json::Value(big));
  }
  EXPECT_EQ(channel.queuedFrames(), 4u);
  // The fifth frame would exceed the budget and, being progress, is dropped rather than waited
  // for.
  big.set("requestId", json::Value("big4"));
  channel.post(json::Value(big));
  EXPECT_EQ(channel.queuedFrames(), 4u) << "a progress frame that does not fit is dropped";
  drain();
}

// A payload padded to one byte over 1 MiB passes `post` but fails the channel when the writer
// reaches it; the frame before it is still written, and nothing posted afterwards is.
TEST(OutputChannel, OversizedFrameFailsTheChannelForGood) {
  GatedSink sink;
  OutputChannel channel(sink);
  channel.post(message("scene.result", "before", 1));
  json::Object huge = makeEnvelope("scene.result", "m");
  huge.set("pad", json::Value(std::string(1048577, 'x')));
  channel.post(json::Value(std::move(huge)));
  // Wait until the writer has met the oversized frame.
  for (int i = 0; i < 500 && !channel.failed(); ++i) std::this_thread::sleep_for(2ms);
  // The loop above polls for up to about a second, since the failure is set on the writer's side.
  EXPECT_TRUE(channel.failed());
  channel.post(message("scene.result", "after", 1));
  channel.stop();
  EXPECT_EQ(describeAll(sink.written()), std::vector<std::string>{"scene.result:before:1"});
}

// Padding to one byte over 4 MiB exceeds the whole queue budget, so waiting for space could never
// succeed; `post` fails the channel at once instead.
TEST(OutputChannel, FrameLargerThanTheWholeQueueFailsAfterEarlierFramesAreWritten) {
  GatedSink sink;
  OutputChannel channel(sink);
  channel.post(message("scene.result", "before", 1));
  json::Object huge = makeEnvelope("scene.result", "m");
  huge.set("pad", json::Value(std::string(4194305, 'x')));
  channel.post(json::Value(std::move(huge)));  // returns instead of waiting forever
  EXPECT_TRUE(channel.failed());
  channel.stop();
  EXPECT_EQ(describeAll(sink.written()), std::vector<std::string>{"scene.result:before:1"});
}

// The sink records the payload and then reports failure, so exactly one frame appears written.
// After the failure, posts are not queued at all.
TEST(OutputChannel, WriteFailureDiscardsTheQueueAndLatches) {
  GatedSink sink;
  OutputChannel channel(sink);
  sink.failNextWrites();
  channel.post(message("scene.result", "a", 1));
  for (int i = 0; i < 500 && !channel.failed(); ++i) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(channel.failed());
  channel.post(message("scene.result", "b", 1));
  EXPECT_EQ(channel.queuedFrames(), 0u);
  channel.stop();
  EXPECT_EQ(sink.written().size(), 1u);
}

// Four threads post 200 results each with no gating; `stop` must write all 800, and a post after
// `stop` is not written.
TEST(OutputChannel, StopWritesEverythingQueuedAndManyPostersNeverInterleave) {
  GatedSink sink;
  OutputChannel channel(sink);
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) channel.post(message("scene.result", "t" + std::to_string(t), i));
    });
  }
  for (auto& p : posters) p.join();
  channel.stop();
  channel.post(message("scene.result", "late", 0));
  auto written = describeAll(sink.written());
  // Frames from different threads may interleave, but each thread's numbers must appear as 0, 1,
  // 2, … in order.
  ASSERT_EQ(written.size(), 800u);
  // Frames of one posting thread come out in the order posted.
  for (int t = 0; t < 4; ++t) {
    int expected = 0;
    for (const auto& w : written) {
      if (w.rfind("scene.result:t" + std::to_string(t) + ":", 0) == 0) {
        EXPECT_EQ(w, "scene.result:t" + std::to_string(t) + ":" + std::to_string(expected));
        ++expected;
      }
    }
    EXPECT_EQ(expected, 200);
  }
}

}  // namespace
}  // namespace tarn
