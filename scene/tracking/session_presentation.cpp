#include "scene/tracking/session_presentation.h"

#include <algorithm>
#include <utility>

namespace tarn::scene {

void SessionPresentation::rememberToken(const std::string& token, std::optional<ShownPreMoveVerdicts> shown) {
  presentationTokens.push_back(token);
  if (presentationTokens.size() > kRememberedTokens) presentationTokens.erase(presentationTokens.begin());
  std::erase_if(shownPreMoveVerdicts, [&](const ShownPreMoveVerdicts& v) {
    return v.token == token ||
           std::find(presentationTokens.begin(), presentationTokens.end(), v.token) == presentationTokens.end();
  });
  if (shown) {
    shown->token = token;
    shownPreMoveVerdicts.push_back(std::move(*shown));
  }
}

}  // namespace tarn::scene
