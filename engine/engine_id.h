// The three engine providers a request may name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarn {

enum class EngineId : std::uint8_t { kStockfish, kLc0, kMaia };

inline constexpr std::array<std::string_view, 3> kEngineIdNames = {"stockfish", "lc0", "maia"};

// The wire name of `id` ("stockfish", "lc0", "maia").
constexpr std::string_view engineIdName(EngineId id) { return kEngineIdNames[static_cast<std::size_t>(id)]; }

}  // namespace tarn
