// Where a tracked position came from, reported as `metadataSource`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarn::scene {

enum class Provenance : std::uint8_t {
  kNativeLegalTracker,           // a found legal move from an exact position
  kNativeTrainingTracker,        // a found legal move from an inexact training position
  kObservedPiecesConservative,   // nothing established yet; a found move from an inexact position
  kNativeHistoryNavigation,      // a confirmed board found along the recorded line
  kNativeLegalResync,            // a confirmed board reached by a path of moves from an exact position
  kNativeTrainingResync,         // the same from an inexact position
  kPageFenVerified,              // a fresh exact position while the page sent a FEN
  kInitialPosition,              // a fresh exact position without one: the start position
  kLastMoveDomWitness,           // a fresh position whose side the last-move squares showed
  kTrainingPositionSideWitness,  // a fresh position whose side the training page named
  kSelectedPieceLegalHint,       // a fresh position whose side the page's move hints showed
  kSideToMoveUnverified,         // a fresh position whose side is a guess
  kSideWitnessConflict,          // two witnesses disagree on the side
};

inline constexpr std::array<std::string_view, 13> kProvenanceNames = {
    "native-legal-tracker",     "native-training-tracker",   "observed-pieces-conservative",
    "native-history-navigation", "native-legal-resync",      "native-training-resync",
    "page-fen-verified",        "initial-position",          "last-move-dom-witness",
    "training-position-side-witness", "selected-piece-legal-hint", "side-to-move-unverified",
    "side-witness-conflict",
};

// The wire name of `provenance` ("native-legal-tracker", ...).
constexpr std::string_view provenanceName(Provenance provenance) {
  return kProvenanceNames[static_cast<std::size_t>(provenance)];
}

}  // namespace tarn::scene
