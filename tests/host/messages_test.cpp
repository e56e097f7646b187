#include <gtest/gtest.h>

#include "host/messages.h"
#include "json/json.h"
#include "protocol/errors.h"

namespace tarn {
namespace {

ProtocolEnvelope envelope(const std::string& text) { return parseEnvelope(text); }

std::string helloRefusal(const std::string& members) {
  try {
    parseHello(envelope(R"({"version":2,"type":"hello","messageId":"h")" + members + "}"));
  } catch (const ProtocolError& e) {
    return e.code() + ": " + e.what();
  }
  return "";
}

TEST(Hello, VersionRangeMustIncludeTwo) {
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":"1","protocolMin":1,"protocolMax":255)"), "");
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":"1","protocolMin":2,"protocolMax":2)"), "");
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":"1","protocolMin":1,"protocolMax":1)"),
            "unsupported_protocol: No compatible protocol version");
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":"1","protocolMin":3,"protocolMax":2)"),
            "unsupported_protocol: No compatible protocol version");
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":"1","protocolMin":0,"protocolMax":2)"),
            "invalid_request: Integer field is out of range: protocolMin");
  EXPECT_EQ(helloRefusal(R"(,"protocolMin":1,"protocolMax":2)"), "invalid_request: Missing field: clientVersion");
  EXPECT_EQ(helloRefusal(R"(,"clientVersion":")" + std::string(65, 'v') + R"(","protocolMin":1,"protocolMax":2)"),
            "invalid_request: Invalid string length for field: clientVersion");
}

TEST(Cancel, RequiresAnIdentifierAndABoolean) {
  auto refusal = [](const std::string& members) {
    try {
      parseCancel(envelope(R"({"version":2,"type":"scene.cancel","messageId":"c")" + members + "}"));
    } catch (const ProtocolError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal(R"(,"requestId":"r1","preserveObservation":false)"), "");
  EXPECT_EQ(refusal(R"(,"requestId":"r 1","preserveObservation":false)"), "Invalid requestId");
  EXPECT_EQ(refusal(R"(,"requestId":"r1")"), "Missing field: preserveObservation");
  EXPECT_EQ(refusal(R"(,"requestId":"r1","preserveObservation":0)"), "preserveObservation must be a boolean");
  EXPECT_EQ(refusal(R"(,"preserveObservation":true)"), "Missing field: requestId");
}

DiscoveredEngines nothingInstalled() {
  return {{{"stockfish", "Stockfish 18", "not-installed", "", false, {}}},
          {"lc0", "Lc0", "missing-network", "/h/engines/lc0", false, {}},
          {"maia", "Maia 1900", "bundled", "/h/engines/lc0", false, {}}};
}

TEST(HelloOk, ReportsCapabilitiesAndClampsThreads) {
  CpuFeatures cpu{true, true, false, 64};
  EXPECT_EQ(json::stringify(makeHelloOk("h1", cpu, nothingInstalled())),
            R"({"capabilities":{"buildMarker":"TARN_NATIVE_SCENE_V2_5_29_NX20","cpuArchitecture":"x86-64-avx2",)"
            R"("engines":[{"available":false,"displayName":"Stockfish 18","flavor":null,"id":"stockfish",)"
            R"("unavailableReason":"No CPU-compatible Stockfish 18 executable is installed"},)"
            R"({"available":false,"displayName":"Lc0","flavor":null,"id":"lc0",)"
            R"("unavailableReason":"Lc0 executable or Lc0 network is not installed"},)"
            R"({"available":false,"displayName":"Maia 1900","flavor":null,"id":"maia",)"
            R"("unavailableReason":"Lc0 executable or maia-network.pb.gz is not installed"}],)"
            R"("hostVersion":"5.29.0","maximumHashMb":4096,"maximumThreads":32,"protocolVersion":2,)"
            R"("rendererOnlyClient":true,"sceneCompute":true},"messageId":"h1","type":"hello.ok","version":2})");
}

TEST(StatusResult, ReportsTheQueueAndTheFirstAvailableBuild) {
  DiscoveredEngines engines = nothingInstalled();
  engines.stockfish = {{"stockfish", "Stockfish 18", "avx2", "/h/a", false, {}},
                       {"stockfish", "Stockfish 18", "universal", "/h/engines/stockfish", true, {}}};
  json::Value status = makeStatusResult("s1", CpuFeatures{false, false, false, 64}, engines, true, "r9");
  const json::Value& body = *json::find(status, "status");
  EXPECT_EQ(json::find(body, "activeRequestId")->asString(), "r9");
  EXPECT_EQ(json::find(body, "hardwareConcurrency")->asInteger(), 64);
  EXPECT_EQ(json::stringify(json::find(body, "providers")->asArray()[0]),
            R"({"available":true,"displayName":"Stockfish 18","flavor":"universal","id":"stockfish","unavailableReason":null})");
  EXPECT_TRUE(json::find(*json::find(makeStatusResult("s2", CpuFeatures{}, engines, false, std::nullopt), "status"),
                         "activeRequestId")
                  ->isNull());
}

}  // namespace
}  // namespace tarn
