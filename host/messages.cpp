#include "host/messages.h"

#include <algorithm>

#include "protocol/errors.h"
#include "protocol/fields.h"

namespace tarn {
namespace {

json::Value providerEntry(const EngineDescriptor& d) {
  json::Object entry;
  entry.set("available", json::Value(d.available));
  entry.set("displayName", json::Value(d.displayName));
  entry.set("flavor", d.available ? json::Value(d.flavor) : json::Value());
  entry.set("id", json::Value(d.id));
  json::Value reason;
  if (!d.available) {
    reason = d.id == "lc0"    ? json::Value("Lc0 executable or Lc0 network is not installed")
             : d.id == "maia" ? json::Value("Lc0 executable or maia-network.pb.gz is not installed")
                              : json::Value("No CPU-compatible Stockfish 18 executable is installed");
  }
  entry.set("unavailableReason", std::move(reason));
  return json::Value(std::move(entry));
}

}  // namespace

HelloRequest parseHello(const ProtocolEnvelope& envelope) {
  HelloRequest hello;
  hello.clientVersion = requireString(envelope.body, "clientVersion", 64);
  hello.protocolMin = requireInteger(envelope.body, "protocolMin", 1, 255);
  hello.protocolMax = requireInteger(envelope.body, "protocolMax", 1, 255);
  if (hello.protocolMin > hello.protocolMax || hello.protocolMin > kProtocolVersion ||
      hello.protocolMax < kProtocolVersion) {
    throw ProtocolError("unsupported_protocol", "No compatible protocol version", false);
  }
  return hello;
}

CancelRequest parseCancel(const ProtocolEnvelope& envelope) {
  CancelRequest cancel;
  cancel.requestId = requireString(envelope.body, "requestId", 128);
  if (!isValidIdentifier(cancel.requestId)) refuseRequest("Invalid requestId");
  const json::Value& preserve = requireMember(envelope.body, "preserveObservation");
  if (!preserve.isBool()) refuseRequest("preserveObservation must be a boolean");
  cancel.preserveObservation = preserve.asBool();
  return cancel;
}

json::Array makeProviderEntries(const DiscoveredEngines& engines) {
  auto firstAvailable = std::find_if(engines.stockfish.begin(), engines.stockfish.end(),
                                     [](const EngineDescriptor& d) { return d.available; });
  const EngineDescriptor stockfish = firstAvailable != engines.stockfish.end()
                                         ? *firstAvailable
                                         : EngineDescriptor{"stockfish", "Stockfish 18", "", "", false, {}};
  return {providerEntry(stockfish), providerEntry(engines.lc0), providerEntry(engines.maia)};
}

json::Value makeHelloOk(std::string_view messageId, const CpuFeatures& cpu, const DiscoveredEngines& engines) {
  json::Object capabilities;
  capabilities.set("buildMarker", json::Value(kBuildMarker));
  capabilities.set("cpuArchitecture", json::Value(cpuArchitectureLabel(cpu)));
  capabilities.set("engines", json::Value(makeProviderEntries(engines)));
  capabilities.set("hostVersion", json::Value(kHostVersion));
  capabilities.set("maximumHashMb", json::Value(4096));
  capabilities.set("maximumThreads", json::Value(static_cast<std::int64_t>(std::clamp<std::uint32_t>(cpu.logicalProcessors, 1, 32))));
  capabilities.set("protocolVersion", json::Value(kProtocolVersion));
  capabilities.set("rendererOnlyClient", json::Value(true));
  capabilities.set("sceneCompute", json::Value(true));
  json::Object message = makeEnvelope("hello.ok", messageId);
  message.set("capabilities", json::Value(std::move(capabilities)));
  return json::Value(std::move(message));
}

json::Value makeStatusResult(std::string_view messageId, const CpuFeatures& cpu, const DiscoveredEngines& engines,
                             bool busy, const std::optional<std::string>& activeRequestId) {
  json::Object status;
  status.set("activeRequestId", activeRequestId ? json::Value(*activeRequestId) : json::Value());
  status.set("busy", json::Value(busy));
  status.set("hardwareConcurrency", json::Value(static_cast<std::int64_t>(cpu.logicalProcessors)));
  status.set("providers", json::Value(makeProviderEntries(engines)));
  json::Object message = makeEnvelope("status.result", messageId);
  message.set("status", json::Value(std::move(status)));
  return json::Value(std::move(message));
}

}  // namespace tarn
