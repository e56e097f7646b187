// Stored evaluations from the Lichess Cloud Eval service: what one question
// to the service can return, and the interface the scene coordinator asks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/analysis.h"
#include "engine/engine_catalog.h"
#include "platform/cancel_token.h"

namespace tarn::platform {
class HttpsClient;
}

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
  NotAnswered = 3,  // skipped, cancelled, or an unexpected HTTP status
  Failure = 4,      // invalid request, transport failure or invalid answer
};

struct CloudEvalResult {
  CloudEvalKind kind = CloudEvalKind::Failure;
  std::uint32_t httpStatus = 0;                   // 0 when no request was made; 429 for a breaker refusal
  std::optional<AnalysisOutput> output;           // Found only
  std::optional<EngineDescriptor> provider;       // Found only: "lichess-cloud"
  std::optional<std::int64_t> retryAfterSeconds;  // RateLimited only (either breaker)
  std::string message;
};

// Answers an analysis request from stored evaluations. Never throws: every
// outcome, failures included, is a result. Callable from any thread. Once
// `cancel` turns cancelled the evaluation ends within a few
// milliseconds, as NotAnswered with kCanceledMessage.
class CloudEvaluator {
 public:
  virtual ~CloudEvaluator() = default;
  virtual CloudEvalResult evaluate(const AnalysisRequest& request, const CancelToken& cancel) = 0;
  CloudEvalResult evaluate(const AnalysisRequest& request) { return evaluate(request, {}); }
};

inline constexpr std::string_view kCanceledMessage = "Lichess Cloud Eval request was canceled";

// The service asked in production.
inline constexpr std::string_view kCloudEvalBaseUrl = "https://lichess.org";

// A parsed and validated answer of the service.
struct CloudEvaluation {
  AnalysisOutput output;
  EngineDescriptor provider;
};

// The provider record of every found evaluation.
EngineDescriptor cloudEvalProvider();

// The request target (path and query) for `fen` with `multiPv` lines.
// Throws Error for a MultiPV outside 1..5 or a FEN that does not parse.
std::string cloudEvalUrl(std::string_view fen, std::int32_t multiPv);

// Keeps A-Z, a-z, 0-9 and "-._~"; every other byte becomes "%XX".
std::string percentEncode(std::string_view text);

// Seconds from a Retry-After value: decimal digits only, spaces and tabs
// around them ignored; nullopt for anything else, an overflow included.
std::optional<std::int64_t> parseRetryAfter(std::string_view value);

// Validates a 200 body against `request` and converts it; scores come out
// from the side to move. Throws Error, json::Error or chess::Error.
CloudEvaluation parseCloudEvalResponse(std::string_view body, const AnalysisRequest& request,
                                       std::uint64_t maxBodyBytes);

// The client of the Lichess Cloud Eval service. Answers are kept in a cache
// shared by every client of the process. Two breakers hold back the requests
// of every client for a while: a rate-limit answer, and transport failures
// in a row (no answer at all), whose window grows with each one, so that a
// dead service costs one timeout per window rather than one per position.
// At most one request of the process is in flight; a caller that finds one
// waits for it (cancellably) and then looks at the cache and the breakers
// again before sending its own.
class CloudEvalClient final : public CloudEvaluator {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The production service.
  CloudEvalClient();
  // Another service at `baseUrl` ("https://host:port"), trusting the
  // certificates in `caFile` (empty: the system's), on the given clock.
  CloudEvalClient(std::string baseUrl, std::string caFile, Clock clock = {});
  ~CloudEvalClient() override;
  CloudEvalClient(const CloudEvalClient&) = delete;
  CloudEvalClient& operator=(const CloudEvalClient&) = delete;

  using CloudEvaluator::evaluate;
  CloudEvalResult evaluate(const AnalysisRequest& request, const CancelToken& cancel) override;

  // Time limits in milliseconds: a request never takes longer than their
  // sum, and an unreachable service fails within the first two.
  static constexpr std::uint64_t kResolveTimeoutMs = 150;
  static constexpr std::uint64_t kConnectTimeoutMs = 350;
  static constexpr std::uint64_t kSendTimeoutMs = 350;
  static constexpr std::uint64_t kReceiveTimeoutMs = 650;
  // The largest answer read; a longer one is abandoned while it arrives.
  static constexpr std::uint64_t kMaxBodyBytes = 65536;
  // The transport breaker's window after the first failure in a row; it
  // doubles with each further one, up to the longest.
  static constexpr std::chrono::seconds kFirstUnreachableWindow{5};
  static constexpr std::chrono::seconds kLongestUnreachableWindow{120};

 private:
  struct HttpAnswer;
  HttpAnswer httpGet(const std::string& target, const CancelToken& cancel);

  std::string baseUrl_;
  std::string caFile_;
  Clock clock_;
  std::unique_ptr<platform::HttpsClient> transport_;  // opened on first use
};

// Forgets every cached answer and lifts both breakers; for tests.
void resetCloudEvalState();

}  // namespace tarn::lichess
