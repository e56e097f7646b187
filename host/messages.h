// The messages the host answers itself: hello, status and scene.cancel.
#pragma once

#include <optional>
#include <string>

#include "engine/engine_catalog.h"
#include "protocol/envelope.h"

namespace tarn {

inline constexpr std::string_view kBuildMarker = "TARN_NATIVE_SCENE_V2_5_29_NX20";
inline constexpr std::string_view kHostVersion = "5.29.0";

struct HelloRequest {
  std::string clientVersion;
  std::int32_t protocolMin = 0;
  std::int32_t protocolMax = 0;
};

struct CancelRequest {
  std::string requestId;
  bool preserveObservation = false;
};

// Throws ProtocolError; "unsupported_protocol" when 2 is outside the range.
HelloRequest parseHello(const ProtocolEnvelope& envelope);
CancelRequest parseCancel(const ProtocolEnvelope& envelope);

// Stockfish (its first available build, or the placeholder), Lc0, Maia.
json::Array makeProviderEntries(const DiscoveredEngines& engines);
json::Value makeHelloOk(std::string_view messageId, const CpuFeatures& cpu, const DiscoveredEngines& engines);
json::Value makeStatusResult(std::string_view messageId, const CpuFeatures& cpu, const DiscoveredEngines& engines,
                             bool busy, const std::optional<std::string>& activeRequestId);

}  // namespace tarn
