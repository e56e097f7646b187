// What a session remembers of the scenes it published, kept beside its
// tracking record: the presentation tokens with the pre-move verdicts shown
// under each, and the grade of each side's last move. Tracking never reads
// it; a reset clears it and a change of the player's colour clears the
// verdicts. A request's scene build reads a copy, and what the scenes it
// publishes add is collected as PresentationChanges, stored with the rest of
// the request's changes by one commit (scene/tracking/tracker.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scene/tracking/verdict_memory.h"

namespace tarn::scene {

struct SessionPresentation {
  static constexpr std::size_t kRememberedTokens = 8;

  // The presentation tokens published for this session, newest last (at most 8).
  std::vector<std::string> presentationTokens;
  // The pre-move verdicts shown under each of those tokens, newest last.
  std::vector<ShownPreMoveVerdicts> shownPreMoveVerdicts;
  // The grades of the player's and the opponent's last moves.
  std::optional<VerdictSlot> ownVerdict;
  std::optional<VerdictSlot> opponentVerdict;

  // Remembers a published token with the pre-move verdicts shown under it,
  // keeping the 8 most recent tokens and the verdicts of those alone.
  void rememberToken(const std::string& token, std::optional<ShownPreMoveVerdicts> shown);
};

// One scene published under a presentation token, with the pre-move
// verdicts it showed.
struct PublishedToken {
  std::string token;
  std::optional<ShownPreMoveVerdicts> shown;
};

// Each side's graded last move, as the final scene's grading left them.
struct GradedLastMoves {
  std::optional<VerdictSlot> own;
  std::optional<VerdictSlot> opponent;
};

// What one request's scenes add to its session, as they were published.
struct PresentationChanges {
  // The tokens of the published scenes, in order: previews, then the final scene.
  std::vector<PublishedToken> published;
  // Set once the last moves were graded for the final scene.
  std::optional<GradedLastMoves> lastMoves;
  // The opening key of the position where the final scene suggested a
  // recovery. It is counted on the session's opening deviation, which the
  // tracker starts and ends, so a new deviation counts from zero.
  std::optional<std::string> recoverySuggestedAt;
};

}  // namespace tarn::scene
