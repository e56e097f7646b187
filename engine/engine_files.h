// The file names of engines and networks, per operating system, in one place.
#pragma once

#include <span>
#include <string_view>

namespace tarn::engine_files {

#if defined(_WIN32)
inline constexpr std::string_view kStockfishAvxVnni[] = {"stockfish18-windows-x86-64-avxvnni.exe",
                                                         "stockfish-windows-x86-64-avxvnni.exe"};
inline constexpr std::string_view kStockfishAvx2[] = {"stockfish18-windows-x86-64-avx2.exe",
                                                      "stockfish-windows-x86-64-avx2.exe"};
inline constexpr std::string_view kStockfishUniversal[] = {"stockfish18-windows-x86-64.exe",
                                                           "stockfish-windows-x86-64.exe", "stockfish.exe"};
inline constexpr std::string_view kLc0 = "lc0.exe";
#else
// Upstream's Linux build names.
inline constexpr std::string_view kStockfishAvxVnni[] = {"stockfish18-ubuntu-x86-64-avxvnni",
                                                         "stockfish-ubuntu-x86-64-avxvnni"};
inline constexpr std::string_view kStockfishAvx2[] = {"stockfish18-ubuntu-x86-64-avx2", "stockfish-ubuntu-x86-64-avx2"};
inline constexpr std::string_view kStockfishUniversal[] = {"stockfish18-ubuntu-x86-64", "stockfish-ubuntu-x86-64",
                                                           "stockfish"};
inline constexpr std::string_view kLc0 = "lc0";
#endif

// Build index 0, 1, 2 with its CPU flavour.
struct StockfishBuild {
  std::string_view flavor;
  std::span<const std::string_view> fileNames;
};
inline constexpr StockfishBuild kStockfishBuilds[] = {
    {"avxvnni", kStockfishAvxVnni},
    {"avx2", kStockfishAvx2},
    {"universal", kStockfishUniversal},
};

inline constexpr std::string_view kEnginesFolder = "engines";
inline constexpr std::string_view kLc0Network = "lc0-network.pb.gz";
inline constexpr std::string_view kLc0NetworkFallback = "network.pb.gz";
inline constexpr std::string_view kMaiaNetwork = "maia-network.pb.gz";

}  // namespace tarn::engine_files
