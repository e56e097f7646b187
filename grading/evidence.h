// How far a pre-move hint's verdict can be trusted: the first test of the
// restricted search that fails names what is withheld, otherwise the kind
// of acceptance.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chess/position.h"
#include "grading/analysis_checks.h"

namespace tarn {

enum class GradeEvidence {
  kWithheldRuleState,
  kUnavailableRestrictedSearch,
  kWithheldProvenance,
  kWithheldSearchQuality,
  kWithheldObjectiveContradiction,
  kWithheldRepetitionHistory,
  kWithheldInconclusive,
  kAcceptedTrainingFastEstimate,
  kAcceptedFastEstimate,
  kAcceptedTrainingApproximation,
  kAccepted,
};

// "withheld-rule-state", ..., "accepted".
std::string_view gradeEvidenceName(GradeEvidence evidence);

struct EvidenceInput {
  // The tracked position and how far its rules and history are known.
  chess::Position position;
  bool exact = false;
  bool trainingPosition = false;
  bool repetitionHistoryExact = false;
  // The unrestricted search and the one restricted to the hinted moves.
  std::optional<GradedAnalysis> baseline;
  std::optional<GradedAnalysis> restricted;
  // The coordinator found the restricted search to be the current hint's.
  bool restrictedBelongsToHint = false;
  // The hint's line, and whether the coordinator found it inconclusive.
  std::span<const std::string> hintVariation;
  bool hintInconclusive = false;
};

GradeEvidence gradeEvidence(const EvidenceInput& input);

// The separate tests, in the order gradeEvidence applies them.
bool restrictedProvenanceHolds(const GradedAnalysis& baseline, const GradedAnalysis& restricted);
bool restrictedSearchQualityHolds(const GradedAnalysis& baseline, const GradedAnalysis& restricted);
bool restrictedSearchContradicts(const AnalysisOutput& restricted);

}  // namespace tarn
