// What differs between the engines, one row per EngineId: how they start,
// which settings they take, and how their analyses count as evidence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/engine_id.h"

namespace tarn {

// How the lines of an analysis grade moves.
enum class GradingScale : std::uint8_t {
  kCentipawns,     // by centipawn loss (Stockfish, the cloud's stored evaluations)
  kExpectedScore,  // by the drop in expected score from win/draw/loss; a line counts only with enough playouts (Lc0)
  kNone,           // not graded: the engine plays like a person (Maia)
};

struct EngineTraits {
  // Lc0 with any network: nodes count as playouts, the evidence floor counts
  // nodes, and two analyses agree only on the same network.
  bool neural;
  // How long the engine may take to answer "uci" and "isready" (a network
  // loads first).
  int uciOkTimeoutMs;
  int readyOkTimeoutMs;
  // Takes the request's Hash size, and refuses the search when it cannot.
  bool sendsHash;
  // Its win/draw/loss is calibrated as reported, with no settings asked.
  bool wdlCalibratedAsIs;
  // Asks for calibrated win/draw/loss and per-line node counters through
  // Lc0's settings.
  bool calibratesWdl;
  GradingScale grading;
};

inline constexpr std::array<EngineTraits, 3> kEngineTraits = {{
    // neural  uciok   readyok  Hash   as-is  calibrates  grading
    {false, 5000, 10000, true, true, false, GradingScale::kCentipawns},     // stockfish
    {true, 60000, 120000, false, false, true, GradingScale::kExpectedScore},  // lc0
    {true, 60000, 120000, false, false, false, GradingScale::kNone},         // maia
}};

// A provider that names none of the engines: long start-up waits, no
// settings beyond the common ones, not graded.
inline constexpr EngineTraits kUnknownEngineTraits = {false, 60000, 120000, false, false, false, GradingScale::kNone};

// The provider id of analyses answered from the cloud service, whose stored
// evaluations are Stockfish's.
inline constexpr std::string_view kCloudProviderId = "lichess-cloud";

constexpr const EngineTraits& engineTraits(EngineId id) { return kEngineTraits[static_cast<std::size_t>(id)]; }

// The traits behind a provider id (an EngineDescriptor's id): the engine it
// names, Stockfish's for the cloud, kUnknownEngineTraits otherwise.
constexpr const EngineTraits& providerTraits(std::string_view providerId) {
  if (providerId == kCloudProviderId) return engineTraits(EngineId::kStockfish);
  for (std::size_t i = 0; i < kEngineIdNames.size(); ++i) {
    if (kEngineIdNames[i] == providerId) return kEngineTraits[i];
  }
  return kUnknownEngineTraits;
}

}  // namespace tarn
