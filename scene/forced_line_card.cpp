#include "scene/panel_cards.h"

namespace tarn::scene {

// The forced-line search has not produced lines for the panel yet.
std::optional<ComposedCard> forcedLineCard(const TrackedScene&, const SceneRequest&, const CardInputs&,
                                           std::string_view) {
  return std::nullopt;
}

}  // namespace tarn::scene
