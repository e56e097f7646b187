#include "host/host_mode.h"

#include "host/dispatcher.h"
#include "host/origin.h"
#include "lichess/cloud_eval.h"
#include "platform/paths.h"
#include "platform/process_entry.h"
#include "protocol/envelope.h"
#include "protocol/errors.h"
#include "protocol/frames.h"
#include "protocol/output_channel.h"
#include "scene/coordinator/coordinator.h"
#include "wire/scene_writer.h"

namespace tarn {
namespace {

int serve(std::FILE* in, OutputChannel& output, Dispatcher& dispatcher) {
  std::string messageId;
  try {
    for (;;) {
      messageId = "unknown";
      std::string payload = readFrame(in);
      if (dispatcher.handle(payload, messageId) == Dispatcher::Next::Shutdown) return kExitClean;
    }
  } catch (const EndOfInput&) {
    return kExitClean;
  } catch (const FrameError& e) {
    output.post(makeError("unknown", "invalid_frame", e.what(), false, ""));
    return kExitBadFrame;
  } catch (const std::exception&) {
    output.post(makeError(messageId, "native_host_error", "Native host failed unexpectedly", false, ""));
    return kExitInternalFailure;
  }
}

}  // namespace

int runHost(const std::vector<std::string>& args, std::FILE* in, std::FILE* out) {
  if (args.size() < 2) return kExitNoOrigin;
  const std::string executable = platform::executablePath();
  const std::string hostDirectory = parentDirectory(executable);
  const std::string callerOrigin = narrowCallerOrigin(args[1]);
  const std::string pinned = pinnedExtensionOrigin();
  if (!isPinnedExtensionOrigin(callerOrigin, pinned)) return kExitWrongOrigin;

  const CpuFeatures cpu = queryCpuFeatures();
  const DiscoveredEngines engines = discoverEngines(hostDirectory, cpu);

  StdioFrameSink sink(out);
  OutputChannel output(sink);
  int exitCode;
  {
    // The cloud client outlives the coordinator that asks it; neither sends
    // anything until a request allows the cloud.
    lichess::CloudEvalClient cloud;
    wire::SceneWriter scenes(output);
    scene::SceneCoordinator coordinator(cpu, engines, scenes);
    coordinator.setCloud(&cloud);
    scene::JobQueue jobs(output, coordinator.runFunction(), coordinator.idleFunction());
    Dispatcher dispatcher(output, jobs, cpu, engines);
    exitCode = serve(in, output, dispatcher);
    // Tear-down: the worker first (its last frames still go out), then the writer.
    jobs.stop();
  }
  output.stop();
  return exitCode;
}

}  // namespace tarn
