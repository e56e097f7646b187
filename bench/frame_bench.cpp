// Frame round trips through a running tarn-host: one small frame out, its
// reply back, over the host's standard streams.
#include <benchmark/benchmark.h>

#include "tools/native_client.h"

namespace {

void BM_FrameRoundTrip(benchmark::State& state) {
  tarn::tools::NativeClient client(TARN_HOST_PATH, {"chrome-extension://" TARN_EXTENSION_ID "/"});
  const std::string hello =
      R"({"version":2,"type":"hello","messageId":"bench-1","clientVersion":"bench","protocolMin":1,"protocolMax":2})";
  for (auto _ : state) {
    client.send(hello);
    auto reply = client.receive(5000);
    if (!reply) {
      state.SkipWithError("no reply from the host");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  client.closeInput();
  client.exitCode(5000);
}

BENCHMARK(BM_FrameRoundTrip)->UseRealTime();

}  // namespace
