// The file names of engines and networks in one place: one table with a
// column per operating system.
#pragma once

#include <span>
#include <string_view>

namespace tarn::engine_files {

// One engine file as upstream names its builds for each system.
struct PlatformFileName {
  std::string_view windows;
  std::string_view linux;

  constexpr std::string_view here() const {
#if defined(_WIN32)
    return windows;
#else
    return linux;
#endif
  }
};

// Build index 0, 1, 2 with its CPU flavour; the file names in search order.
struct StockfishFile {
  int build;
  std::string_view flavor;
  PlatformFileName name;
};
inline constexpr StockfishFile kStockfishFiles[] = {
    {0, "avxvnni", {"stockfish18-windows-x86-64-avxvnni.exe", "stockfish18-ubuntu-x86-64-avxvnni"}},
    {0, "avxvnni", {"stockfish-windows-x86-64-avxvnni.exe", "stockfish-ubuntu-x86-64-avxvnni"}},
    {1, "avx2", {"stockfish18-windows-x86-64-avx2.exe", "stockfish18-ubuntu-x86-64-avx2"}},
    {1, "avx2", {"stockfish-windows-x86-64-avx2.exe", "stockfish-ubuntu-x86-64-avx2"}},
    {2, "universal", {"stockfish18-windows-x86-64.exe", "stockfish18-ubuntu-x86-64"}},
    {2, "universal", {"stockfish-windows-x86-64.exe", "stockfish-ubuntu-x86-64"}},
    {2, "universal", {"stockfish.exe", "stockfish"}},
};
inline constexpr int kStockfishBuildCount = 3;

inline constexpr PlatformFileName kLc0File = {"lc0.exe", "lc0"};
inline constexpr std::string_view kLc0 = kLc0File.here();

inline constexpr std::string_view kEnginesFolder = "engines";
inline constexpr std::string_view kLc0Network = "lc0-network.pb.gz";
inline constexpr std::string_view kLc0NetworkFallback = "network.pb.gz";
inline constexpr std::string_view kMaiaNetwork = "maia-network.pb.gz";

}  // namespace tarn::engine_files
