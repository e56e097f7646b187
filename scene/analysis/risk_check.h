// The engine's word on the static tactical risks of a scene: a risk to a
// piece the side to move could take at once is shown only when a line of the
// validation search proves it, and unconfirmed while that search is pending.
#pragma once

#include <cstddef>
#include <vector>

#include "chess/position.h"
#include "scene/analysis/analysis_state.h"
#include "scene/model/scene_plan.h"
#include "tactics/risk_confirmation.h"
#include "tactics/risks.h"

namespace tarn::scene {

// Whether a risk to the piece on `square` is shown only once the engine
// confirms it: risk validation applies (`plan.riskValidation`) and the piece
// belongs to the side not to move.
bool needsConfirmation(const ScenePlan& plan, const chess::Position& position, chess::Square square);

// The confirmation context over a validation search of `position`: its first
// three lines in MultiPV order are the reference lines and its first line
// gives the best score. Not ready without lines.
RiskConfirmationContext validationContext(const chess::Position& position, const AnalysisOutput& validation);

// Reads the validation search (none: no search was made, so nothing can be
// confirmed) for every risk that needs confirmation. The result is settled.
RiskCheck checkRisks(const ScenePlan& plan, const chess::Position& position, const std::vector<TacticalRisk>& risks,
                     const AnalysisOutput* validation);

// The risks a scene shows, in their order, and how many the engine
// confirmed or still has to check.
struct RiskTally {
  std::vector<TacticalRisk> shown;
  std::size_t confirmed = 0;
  std::size_t pending = 0;
};

RiskTally tallyRisks(const ScenePlan& plan, const chess::Position& position, const std::vector<TacticalRisk>& risks,
                     const RiskCheck& check);

}  // namespace tarn::scene
