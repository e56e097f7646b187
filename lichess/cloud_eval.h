// Stored evaluations from the Lichess Cloud Eval service: what one question
// to the service can return, and the interface the scene coordinator asks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/analysis.h"
#include "engine/engine_catalog.h"

namespace tarn::lichess {

// A cloud request or answer that cannot be used; carries only a message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What became of one cloud evaluation; the values are fixed.
enum class CloudEvalKind : std::int32_t {
  Found = 0,        // an evaluation was found (from the service or the cache)
  NoneStored = 1,   // the service has no evaluation of the position
  RateLimited = 2,  // the service or our breaker refuses requests for a while
  NotAnswered = 3,  // skipped, or an unexpected HTTP status
  Failure = 4,      // invalid request, transport failure or invalid answer
};

struct CloudEvalResult {
  CloudEvalKind kind = CloudEvalKind::Failure;
  std::uint32_t httpStatus = 0;  // 0 when no request was made; 429 for a breaker refusal
  std::optional<AnalysisOutput> output;       // Found only
  std::optional<EngineDescriptor> provider;   // Found only: "lichess-cloud"
  std::optional<std::int64_t> retryAfterSeconds;  // RateLimited only
  std::string message;
};

// Answers an analysis request from stored evaluations. Never throws: every
// outcome, failures included, is a result. Callable from any thread.
class CloudEvaluator {
 public:
  virtual ~CloudEvaluator() = default;
  virtual CloudEvalResult evaluate(const AnalysisRequest& request) = 0;
};

}  // namespace tarn::lichess
