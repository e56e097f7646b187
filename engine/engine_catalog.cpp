#include "engine/engine_catalog.h"

#include "engine/engine_files.h"
#include "platform/paths.h"
#include "platform/file_system.h"

namespace tarn {
namespace {

EngineDescriptor stockfishPlaceholder() {
  return EngineDescriptor{"stockfish", "Stockfish 18", "not-installed", "", false, {}};
}

// Lc0 with one of `networks` (the first that exists) beside the executable.
EngineDescriptor discoverNeural(const std::string& hostDirectory, std::string id, std::string displayName,
                                std::initializer_list<std::string_view> networks) {
  auto [executable, place] = locateLc0(hostDirectory);
  const std::string folder = parentDirectory(executable);
  std::string_view network = *networks.begin();
  for (std::string_view candidate : networks) {
    if (platform::isRegularFile(platform::joinPath(folder, candidate))) {
      network = candidate;
      break;
    }
  }
  const bool haveExecutable = platform::isExecutableFile(executable);
  const bool haveNetwork = platform::isRegularFile(platform::joinPath(folder, network));
  EngineDescriptor descriptor{std::move(id), std::move(displayName), place, executable,
                              haveExecutable && haveNetwork, {}};
  if (descriptor.available) {
    descriptor.arguments = {"--show-hidden", "--weights=" + std::string(network)};
  } else if (haveExecutable) {
    descriptor.flavor = "missing-network";
  }
  return descriptor;
}

}  // namespace

std::vector<std::string_view> stockfishFileNames(int buildIndex) {
  std::vector<std::string_view> names;
  for (const auto& file : engine_files::kStockfishFiles) {
    if (file.build == buildIndex) names.push_back(file.name.here());
  }
  return names;
}

namespace {
std::string_view stockfishFlavor(int buildIndex) {
  for (const auto& file : engine_files::kStockfishFiles) {
    if (file.build == buildIndex) return file.flavor;
  }
  return "unknown";
}
}  // namespace

std::vector<EngineDescriptor> discoverStockfish(const std::string& hostDirectory, const CpuFeatures& cpu) {
  std::vector<int> builds;
  if (cpu.avx && cpu.avx2 && cpu.avxVnni) builds.push_back(0);
  if (cpu.avx && cpu.avx2) builds.push_back(1);
  builds.push_back(2);
  const std::string enginesFolder = platform::joinPath(hostDirectory, engine_files::kEnginesFolder);
  std::vector<EngineDescriptor> found;
  for (int build : builds) {
    for (std::string_view name : stockfishFileNames(build)) {
      for (const std::string& folder : {enginesFolder, hostDirectory}) {
        std::string candidate = platform::joinPath(folder, name);
        if (platform::isExecutableFile(candidate)) {
          found.push_back({"stockfish", "Stockfish 18", std::string(stockfishFlavor(build)),
                           std::move(candidate), true, {}});
        }
      }
    }
  }
  if (found.empty()) found.push_back(stockfishPlaceholder());
  return found;
}

std::pair<std::string, std::string> locateLc0(const std::string& hostDirectory) {
  std::string bundled =
      platform::joinPath(platform::joinPath(hostDirectory, engine_files::kEnginesFolder), engine_files::kLc0);
  if (!platform::isExecutableFile(bundled)) {
    std::string adjacent = platform::joinPath(hostDirectory, engine_files::kLc0);
    if (platform::isExecutableFile(adjacent)) return {adjacent, "adjacent"};
  }
  return {bundled, "bundled"};
}

EngineDescriptor discoverLc0(const std::string& hostDirectory) {
  return discoverNeural(hostDirectory, "lc0", "Lc0", {engine_files::kLc0Network, engine_files::kLc0NetworkFallback});
}

EngineDescriptor discoverMaia(const std::string& hostDirectory) {
  return discoverNeural(hostDirectory, "maia", "Maia 1900", {engine_files::kMaiaNetwork});
}

DiscoveredEngines discoverEngines(const std::string& hostDirectory, const CpuFeatures& cpu) {
  return {discoverStockfish(hostDirectory, cpu), discoverLc0(hostDirectory), discoverMaia(hostDirectory)};
}

}  // namespace tarn
