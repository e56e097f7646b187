// The request path: scene.compute validation, and admissions and status round
// trips through a running tarn-host.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "json/json.h"
#include "protocol/envelope.h"
#include "wire/scene_request.h"
#include "tools/native_client.h"

namespace {

std::string sceneMessage() {
  std::ifstream in(std::string(TARN_BENCH_DATA_DIR) + "/scene_compute.json", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// 32 pieces, 64 hints, every preference: the largest ordinary request.
void BM_ParseSceneRequest(benchmark::State& state) {
  const tarn::ProtocolEnvelope envelope = tarn::parseEnvelope(sceneMessage());
  for (auto _ : state) benchmark::DoNotOptimize(tarn::wire::parseSceneRequest(envelope.type, envelope.body));
}

void BM_EnvelopeAndSceneRequest(benchmark::State& state) {
  const std::string text = sceneMessage();
  for (auto _ : state) {
    tarn::ProtocolEnvelope envelope = tarn::parseEnvelope(text);
    benchmark::DoNotOptimize(tarn::wire::parseSceneRequest(envelope.type, envelope.body));
  }
}

std::unique_ptr<tarn::tools::NativeClient> connect() {
  auto client = std::make_unique<tarn::tools::NativeClient>(
      TARN_HOST_PATH, std::vector<std::string>{"chrome-extension://" TARN_EXTENSION_ID "/"});
  client->send(R"({"version":2,"type":"hello","messageId":"b","clientVersion":"bench","protocolMin":2,"protocolMax":2})");
  client->receive(5000);
  return client;
}

void BM_StatusRoundTrip(benchmark::State& state) {
  auto client = connect();
  for (auto _ : state) {
    client->send(R"({"version":2,"type":"status","messageId":"s"})");
    if (!client->receive(5000)) state.SkipWithError("no reply");
  }
  state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  client->closeInput();
  client->exitCode(5000);
}

// Batches of 100 requests of distinct sessions, each admitted and answered.
void BM_SceneComputeAdmissions(benchmark::State& state) {
  auto client = connect();
  tarn::json::Value message = tarn::json::parse(sceneMessage(), tarn::kProtocolJsonLimits);
  tarn::json::Object& request = message.asObject().find("request")->asObject();
  std::int64_t n = 0;
  constexpr int kBatch = 100;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i, ++n) {
      request.set("requestId", tarn::json::Value("r" + std::to_string(n)));
      request.set("sessionId", tarn::json::Value("s" + std::to_string(n)));
      client->send(tarn::json::stringify(message));
    }
    for (int i = 0; i < kBatch; ++i) {
      if (!client->receive(5000)) state.SkipWithError("no reply");
    }
  }
  state.counters["admissions/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  client->closeInput();
  client->exitCode(5000);
}

BENCHMARK(BM_ParseSceneRequest);
BENCHMARK(BM_EnvelopeAndSceneRequest);
BENCHMARK(BM_StatusRoundTrip)->UseRealTime();
BENCHMARK(BM_SceneComputeAdmissions)->UseRealTime();

}  // namespace
