// The forced-line card: the principal line of the player to move that mates
// or wins material, classed by what the verifiers proved about it.
#pragma once

#include <optional>
#include <string_view>

#include "scene/cards/panel_cards.h"

namespace tarn::scene {

// The forced-line card of the player to move (kForcedTactic when the
// verifiers proved the line, else kPrincipalTactic) with its "forced-line"
// arrows, or none without a replayable forced line in the analysis. Its
// place in the card order is after the threat card.
std::optional<ComposedCard> forcedLineCard(const TrackedScene& scene, const SceneRequest& request,
                                           const CardInputs& inputs, std::string_view locale);

}  // namespace tarn::scene
