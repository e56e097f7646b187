// Helpers shared by the cloud client's own files.
#pragma once

#include <string_view>
#include <vector>

#include "engine/analysis.h"

namespace tarn::lichess {

// The words of `text` between runs of ASCII whitespace.
std::vector<std::string_view> splitOnWhitespace(std::string_view text);

// Copies what was asked into `output`, so that its readers see the request
// it answers.
void echoRequest(AnalysisOutput& output, const AnalysisRequest& request);

}  // namespace tarn::lichess
