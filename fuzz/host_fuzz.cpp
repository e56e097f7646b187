// The whole host behind its input stream: the frame reader, the dispatcher,
// the job queue and the coordinator with the real scene run, wired as host
// mode wires them, except that the jobs run on this thread when the input
// says so. Each record is one schedule byte, then one native messaging frame
// (length and payload); after the frame is handled, the low two bits of the
// schedule byte say how many waiting jobs run (3: all of them). Every frame
// written must be a protocol message within the output limit.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/dispatcher.h"
#include "json/json.h"
#include "protocol/errors.h"
#include "protocol/frames.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/coordinator.h"
#include "scene/coordinator/job_queue.h"
#include "wire/scene_writer.h"

namespace {

using tarn::fuzz::check;
namespace json = tarn::json;

class CheckingSink : public tarn::FrameSink {
 public:
  bool write(std::string_view payload) override {
    check(!payload.empty() && payload.size() <= tarn::kMaxOutgoingFrameBytes, "an outgoing frame is within the limit");
    json::Value message;
    try {
      message = json::parse(payload, json::Limits{1 << 21, 1 << 21, 1 << 20, 1 << 20, 64});
    } catch (const json::Error&) {
      check(false, "an outgoing frame is JSON");
    }
    const json::Value* type = json::find(message, "type");
    const json::Value* messageId = json::find(message, "messageId");
    const json::Value* version = json::find(message, "version");
    check(type && type->isString() && messageId && messageId->isString() && version && version->isInteger() &&
              version->asInteger() == 2,
          "an outgoing message carries its type, messageId and version 2");
    return true;
  }
};

void runJobs(tarn::scene::JobQueue& jobs, unsigned schedule) {
  const unsigned count = schedule & 3u;
  for (unsigned i = 0; count == 3u || i < count; ++i) {
    if (!jobs.runNextJob()) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // a memory stream cannot be empty
  // No engine is installed: every engine-backed phase is refused the way a
  // host without engines refuses it.
  const tarn::CpuFeatures cpu;
  const tarn::DiscoveredEngines engines;
  CheckingSink sink;
  tarn::OutputChannel output(sink);
  {
    tarn::wire::SceneWriter scenes(output);
    tarn::scene::SceneCoordinator coordinator(cpu, engines, scenes);
    tarn::scene::JobQueue jobs(output, coordinator.runFunction(), tarn::scene::JobQueue::Worker::Caller);
    tarn::Dispatcher dispatcher(output, jobs, cpu, engines);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* in = ::fmemopen(bytes.data(), bytes.size(), "rb");
    check(in != nullptr, "the input opens as a stream");
    for (;;) {
      const int schedule = std::fgetc(in);
      if (schedule == EOF) break;
      std::string payload;
      try {
        payload = tarn::readFrame(in);
      } catch (const tarn::EndOfInput&) {
        break;
      } catch (const tarn::FrameError&) {
        break;
      }
      std::string messageId = "unknown";
      if (dispatcher.handle(payload, messageId) == tarn::Dispatcher::Next::Shutdown) break;
      runJobs(jobs, static_cast<unsigned>(schedule));
    }
    std::fclose(in);
    jobs.stop();
  }
  output.stop();
  return 0;
}
