// The cloud client: request checks, the process-wide answer cache and
// rate-limit breaker, and the one HTTPS request.
#include <algorithm>
#include <exception>

#include "chess/fen.h"
#include "engine/expiring_lru.h"
#include "json/value.h"
#include "lichess/cloud_eval.h"
#include "lichess/cloud_eval_internal.h"
#include "platform/https_client.h"
#include "platform/mutex.h"

namespace tarn::lichess {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;
using namespace std::chrono_literals;

constexpr std::string_view kUserAgent = "tarn/" TARN_VERSION;
constexpr std::uint32_t kSkipFromHalfmoveClock = 90;
constexpr std::size_t kCacheCapacity = 128;
// A cached answer is served until it turns this old.
constexpr auto kFoundLifetime = 24h;
constexpr auto kNoneStoredLifetime = 10min;
constexpr std::int64_t kMinimumBlockSeconds = 60;

constexpr std::string_view kFoundMessage = "Lichess cloud evaluation cache hit";
constexpr std::string_view kNoneStoredMessage = "No Lichess cloud evaluation is available for this position";
constexpr std::string_view kRateLimitedMessage = "Lichess Cloud Eval rate limit is active";
constexpr std::string_view kBreakerMessage = "Lichess Cloud Eval rate-limit breaker is active";
constexpr std::string_view kUnreachableMessage = "Lichess Cloud Eval transport breaker is active";
constexpr std::string_view kSearchmovesMessage = "Lichess Cloud Eval cannot satisfy a restricted searchmoves request";
constexpr std::string_view kFiftyMoveMessage = "Lichess Cloud Eval skipped near the fifty-move-rule boundary";
constexpr std::string_view kInvalidFenMessage = "Invalid Cloud Eval FEN";

// Answers by cache key; each entry lives for the lifetime of its kind.
using AnswerCache = ExpiringLru<std::string, CloudEvalResult>;

// How often a caller waiting for another's request looks at its own cancel check.
constexpr auto kWaitPoll = std::chrono::milliseconds(platform::HttpsClient::kCancelPollMs);

// Shared by every client of the process; `mutex` guards the rest. It is not
// held across a request: `inFlight` marks one, and `idle` tells the waiting
// callers when it ends.
struct SharedState {
  Mutex mutex;
  CondVar idle;
  AnswerCache cache TARN_GUARDED_BY(mutex){kCacheCapacity, kFoundLifetime};
  TimePoint blockedUntil TARN_GUARDED_BY(mutex){};             // rate-limit breaker
  TimePoint unreachableUntil TARN_GUARDED_BY(mutex){};         // transport breaker
  std::uint32_t transportFailures TARN_GUARDED_BY(mutex) = 0;  // in a row
  bool inFlight TARN_GUARDED_BY(mutex) = false;
};

SharedState& shared() {
  static SharedState state;
  return state;
}

CloudEvalResult resultOf(CloudEvalKind kind, std::uint32_t httpStatus, std::string message) {
  CloudEvalResult result;
  result.kind = kind;
  result.httpStatus = httpStatus;
  result.message = std::move(message);
  return result;
}

CloudEvalResult failure(std::string message) { return resultOf(CloudEvalKind::Failure, 0, std::move(message)); }

void checkSideToMove(std::string_view fen, chess::Color sideToMove) {
  const std::vector<std::string_view> fields = splitOnWhitespace(fen);
  const std::string_view side = fields.size() >= 2 ? fields[1] : std::string_view();
  if (side != "w" && side != "b") throw Error("Cloud Eval FEN has an invalid side-to-move field");
  if ((side == "w") != (sideToMove == chess::kWhite) || (side == "b") != (sideToMove == chess::kBlack)) {
    throw Error("Cloud Eval request side-to-move does not match its FEN");
  }
}

// "standard|<placement side castling en-passant>|<MultiPV>": the clocks do
// not change what the service stores.
std::string cacheKey(std::string_view fen, std::int32_t multiPv) {
  const std::vector<std::string_view> fields = splitOnWhitespace(fen);
  if (fields.size() != 6) throw Error("Cloud Eval FEN must have six fields");
  std::string key = "standard|";
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) key.push_back(' ');
    key.append(fields[i]);
  }
  key.push_back('|');
  key.append(std::to_string(multiPv));
  return key;
}

// The cache's time to live for `result`: the ExpiringLru serves an entry
// through its time to live, so one tick less than the lifetime.
AnswerCache::Duration timeToLive(const CloudEvalResult& result) {
  const AnswerCache::Duration lifetime = result.kind == CloudEvalKind::Found
                                             ? AnswerCache::Duration(kFoundLifetime)
                                             : AnswerCache::Duration(kNoneStoredLifetime);
  return lifetime - AnswerCache::Duration(1);
}

// `now` + `seconds`, held at the clock's last point rather than overflowing.
TimePoint laterBy(TimePoint now, std::int64_t seconds) {
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::max() - now).count();
  if (seconds >= room) return TimePoint::max();
  return now + std::chrono::seconds(seconds);
}

// Whole seconds until `until`, rounded up, at least 1.
std::int64_t secondsUntil(TimePoint until, TimePoint now) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
  const std::int64_t seconds = left / 1'000'000'000 + (left % 1'000'000'000 != 0 ? 1 : 0);
  return std::max<std::int64_t>(seconds, 1);
}

// The transport breaker's window after `failures` transport failures in a row.
std::chrono::seconds unreachableWindow(std::uint32_t failures) {
  auto window = CloudEvalClient::kFirstUnreachableWindow;
  for (std::uint32_t n = 1; n < failures && window < CloudEvalClient::kLongestUnreachableWindow; ++n) window *= 2;
  return std::min(window, CloudEvalClient::kLongestUnreachableWindow);
}

// A refusal of either breaker, or nullopt while neither holds.
std::optional<CloudEvalResult> breakerRefusal(const SharedState& state, TimePoint now) TARN_REQUIRES(state.mutex) {
  if (now < state.blockedUntil) {
    CloudEvalResult blocked = resultOf(CloudEvalKind::RateLimited, 429, std::string(kBreakerMessage));
    blocked.retryAfterSeconds = secondsUntil(state.blockedUntil, now);
    return blocked;
  }
  if (now < state.unreachableUntil) {
    CloudEvalResult blocked = resultOf(CloudEvalKind::RateLimited, 0, std::string(kUnreachableMessage));
    blocked.retryAfterSeconds = secondsUntil(state.unreachableUntil, now);
    return blocked;
  }
  return std::nullopt;
}

// A request that got no answer at all, not even an HTTP status.
class TransportFailure : public Error {
 public:
  using Error::Error;
};

// A transport failure answered at `now`: the transport breaker opens for a
// window that grows with each failure in a row.
void noteTransportFailure(SharedState& state, TimePoint now) TARN_REQUIRES(state.mutex) {
  state.transportFailures += 1;
  state.unreachableUntil = std::max(state.unreachableUntil, now + unreachableWindow(state.transportFailures));
}

// The service's answer (`status`, `body`, Retry-After), received at
// `answered`, as the result for `request`: the transport breaker closes, a
// 429 opens the rate-limit breaker, and a found or "none stored" answer is
// cached under `key`.
CloudEvalResult takeInAnswer(SharedState& state, std::uint32_t status, const std::string& body,
                             std::optional<std::int64_t> retryAfterSeconds, std::string key,
                             const AnalysisRequest& request, TimePoint answered) TARN_REQUIRES(state.mutex) {
  state.transportFailures = 0;
  state.unreachableUntil = TimePoint{};
  CloudEvalResult result;
  switch (status) {
    case 200:
      try {
        CloudEvaluation evaluation = parseCloudEvalResponse(body, request, CloudEvalClient::kMaxBodyBytes);
        result = resultOf(CloudEvalKind::Found, 200, std::string(kFoundMessage));
        result.output = std::move(evaluation.output);
        result.provider = std::move(evaluation.provider);
      } catch (const json::Error& error) {
        return resultOf(CloudEvalKind::Failure, 200, std::string("Invalid Cloud Eval JSON: ") + error.what());
      } catch (const chess::Error& error) {
        return resultOf(CloudEvalKind::Failure, 200, std::string("Invalid Cloud Eval chess data: ") + error.what());
      } catch (const Error& error) {
        return resultOf(CloudEvalKind::Failure, 200, error.what());
      }
      break;
    case 404:
      result = resultOf(CloudEvalKind::NoneStored, 404, std::string(kNoneStoredMessage));
      break;
    case 429: {
      const std::int64_t seconds = std::max(retryAfterSeconds.value_or(0), kMinimumBlockSeconds);
      state.blockedUntil = std::max(state.blockedUntil, laterBy(answered, seconds));
      result = resultOf(CloudEvalKind::RateLimited, 429, std::string(kRateLimitedMessage));
      result.retryAfterSeconds = seconds;
      return result;
    }
    default:
      return resultOf(CloudEvalKind::NotAnswered, status, "Lichess Cloud Eval returned HTTP " + std::to_string(status));
  }
  state.cache.store(std::move(key), result, answered, timeToLive(result));
  return result;
}

// This caller's request is over: the next waiter may send its own.
void endFlight(SharedState& state) TARN_REQUIRES(state.mutex) {
  state.inFlight = false;
  state.idle.notifyAll();
}

}  // namespace

struct CloudEvalClient::HttpAnswer {
  std::uint32_t status = 0;
  std::string body;
  std::optional<std::int64_t> retryAfterSeconds;
};

CloudEvalClient::CloudEvalClient() : CloudEvalClient(std::string(kCloudEvalBaseUrl), std::string()) {}

CloudEvalClient::CloudEvalClient(std::string baseUrl, std::string caFile, Clock clock)
    : baseUrl_(std::move(baseUrl)), caFile_(std::move(caFile)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

CloudEvalClient::~CloudEvalClient() = default;

CloudEvalClient::HttpAnswer CloudEvalClient::httpGet(const std::string& target, const CancelToken& cancel) {
  platform::HttpsResponse response;
  try {
    if (!transport_) {
      platform::HttpsOptions options;
      options.baseUrl = baseUrl_;
      options.caFile = caFile_;
      options.userAgent = std::string(kUserAgent);
      options.accept = "application/json";
      options.resolveTimeoutMs = kResolveTimeoutMs;
      options.connectTimeoutMs = kConnectTimeoutMs;
      options.sendTimeoutMs = kSendTimeoutMs;
      options.receiveTimeoutMs = kReceiveTimeoutMs;
      options.maxBodyBytes = kMaxBodyBytes;
      transport_ = std::make_unique<platform::HttpsClient>(std::move(options));
    }
    if (std::any_of(target.begin(), target.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; })) {
      throw Error("Cloud Eval request target is not ASCII");
    }
    response = transport_->get(target, cancel);
  } catch (const Error&) {
    throw;
  } catch (const Canceled&) {
    throw;
  } catch (const std::exception& transportFailure) {
    throw TransportFailure(transportFailure.what());
  }
  if (response.bodyOverLimit) throw Error("Cloud Eval response exceeded its body limit");
  HttpAnswer answer;
  answer.status = response.status;
  answer.body = std::move(response.body);
  if (answer.status == 429 && response.retryAfter) answer.retryAfterSeconds = parseRetryAfter(*response.retryAfter);
  return answer;
}

CloudEvalResult CloudEvalClient::evaluate(const AnalysisRequest& request, const CancelToken& cancel) {
  try {
    if (!request.searchmoves.empty()) return resultOf(CloudEvalKind::NotAnswered, 0, std::string(kSearchmovesMessage));
    chess::Position position;
    try {
      position = chess::parseFen(request.fen);
    } catch (const chess::Error&) {
      return failure(std::string(kInvalidFenMessage));
    }
    if (position.halfmoveClock >= kSkipFromHalfmoveClock) {
      return resultOf(CloudEvalKind::NotAnswered, 0, std::string(kFiftyMoveMessage));
    }
    const std::string target = cloudEvalUrl(request.fen, request.multiPv);
    checkSideToMove(request.fen, request.sideToMove);
    std::string key = cacheKey(request.fen, request.multiPv);

    SharedState& state = shared();
    MutexLock lock(state.mutex);
    // Another caller's request may answer this one or open a breaker, so
    // the cache and the breakers are looked at again after each wait.
    for (;;) {
      const TimePoint now = clock_();
      if (const AnswerCache::Entry* entry = state.cache.find(key, now)) {
        CloudEvalResult hit = entry->value;
        if (hit.output) echoRequest(*hit.output, request);
        return hit;
      }
      if (std::optional<CloudEvalResult> refusal = breakerRefusal(state, now)) return std::move(*refusal);
      if (cancel.cancelled()) return resultOf(CloudEvalKind::NotAnswered, 0, std::string(kCanceledMessage));
      if (!state.inFlight) break;
      state.idle.waitFor(state.mutex, kWaitPoll);
    }

    // This caller's request is the one in flight until its answer has been
    // taken in, so that a waiter finds the cache entry or breaker it leaves.
    state.inFlight = true;
    lock.unlock();
    HttpAnswer answer;
    bool canceledInFlight = false;
    std::optional<std::string> transportFailure;
    std::exception_ptr failed;
    try {
      answer = httpGet(target, cancel);
    } catch (const Canceled&) {
      canceledInFlight = true;
    } catch (const TransportFailure& error) {
      transportFailure = error.what();
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    CloudEvalResult result;
    try {
      if (failed) std::rethrow_exception(failed);
      if (canceledInFlight) {
        result = resultOf(CloudEvalKind::NotAnswered, 0, std::string(kCanceledMessage));
      } else if (transportFailure) {
        noteTransportFailure(state, clock_());
        result = failure(*transportFailure);
      } else {
        result = takeInAnswer(state, answer.status, answer.body, answer.retryAfterSeconds, std::move(key), request,
                              clock_());
      }
    } catch (...) {
      endFlight(state);
      throw;
    }
    endFlight(state);
    return result;
  } catch (const std::exception& error) {
    return failure(error.what());
  } catch (...) {
    return failure("Lichess Cloud Eval failed unexpectedly");
  }
}

void resetCloudEvalState() {
  SharedState& state = shared();
  MutexLock lock(state.mutex);
  state.cache.clear();
  state.blockedUntil = TimePoint{};
  state.unreachableUntil = TimePoint{};
  state.transportFailures = 0;
}

}  // namespace tarn::lichess
