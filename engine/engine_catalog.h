// The engines installed beside the host: Stockfish builds chosen by processor
// features, Lc0 with a general network and Lc0 with a Maia network.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/engine_errors.h"
#include "engine/engine_files.h"
#include "engine/engine_id.h"

namespace tarn {

struct EngineDescriptor {
  std::string id;           // "stockfish", "lc0" or "maia"
  std::string displayName;  // "Stockfish 18", "Lc0" or "Maia 1900"
  // The build's CPU flavour, where lc0 was found ("bundled" / "adjacent"), or
  // for an unavailable provider its reason ("not-installed", "missing-network").
  std::string flavor;
  std::string path;  // the executable; empty for the Stockfish placeholder
  bool available = false;
  std::vector<std::string> arguments;

  friend bool operator==(const EngineDescriptor&, const EngineDescriptor&) = default;
};

// Everything discovery found, as the host keeps it.
struct DiscoveredEngines {
  std::vector<EngineDescriptor> stockfish;  // never empty
  EngineDescriptor lc0;
  EngineDescriptor maia;
};

// File names of Stockfish build 0, 1 or 2, in search order; empty otherwise.
std::vector<std::string_view> stockfishFileNames(int buildIndex);
// Every Stockfish executable the processor can run, best build first, or
// one unavailable placeholder.
std::vector<EngineDescriptor> discoverStockfish(const std::string& hostDirectory, const CpuFeatures& cpu);
// The lc0 executable path and its place, "bundled" or "adjacent".
std::pair<std::string, std::string> locateLc0(const std::string& hostDirectory);
EngineDescriptor discoverLc0(const std::string& hostDirectory);
EngineDescriptor discoverMaia(const std::string& hostDirectory);
DiscoveredEngines discoverEngines(const std::string& hostDirectory, const CpuFeatures& cpu);

// Runs `run(descriptor)` with the engine `id`: lc0 and maia when installed;
// Stockfish with each available build in turn while builds fail to start or
// exit. Throws EngineFailure when none can run.
template <typename Run>
auto selectEngine(EngineId id, const DiscoveredEngines& engines, Run&& run) {
  if (id == EngineId::kLc0) {
    if (!engines.lc0.available) {
      // The file name this system looks for ("lc0.exe" on Windows, "lc0" elsewhere).
      throw EngineFailure(
          EngineFailureKind::kLc0NotInstalled,
          "Lc0 is selected but " + std::string(engine_files::kLc0) + " and a compatible network are not installed",
          false);
    }
    return run(engines.lc0);
  }
  if (id == EngineId::kMaia) {
    if (!engines.maia.available) {
      throw EngineFailure(
          EngineFailureKind::kMaiaNotInstalled,
          "Maia is selected but " + std::string(engine_files::kLc0) + " and maia-network.pb.gz are not installed",
          false);
    }
    return run(engines.maia);
  }
  const EngineFailure* lastFailure = nullptr;
  EngineFailure remembered(EngineFailureKind::kStockfishNotInstalled, "", false);
  for (const EngineDescriptor& build : engines.stockfish) {
    if (!build.available) continue;
    try {
      return run(build);
    } catch (const EngineFailure& failure) {
      if (failure.kind() != EngineFailureKind::kStartFailed && failure.kind() != EngineFailureKind::kExited) throw;
      remembered = failure;
      lastFailure = &remembered;
    }
  }
  if (lastFailure) throw remembered;
  throw EngineFailure(EngineFailureKind::kStockfishNotInstalled, "No CPU-compatible Stockfish executable is installed",
                      false);
}

}  // namespace tarn
