// HTTPS GET requests to one service, over a connection kept between calls.
// Certificates and host names are always verified.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cancel_token.h"

namespace tarn::platform {

struct HttpsOptions {
  std::string baseUrl;  // "https://host" or "https://host:port", no path
  std::string caFile;   // PEM file of trusted certificates; empty: the system's (Windows: always the system's)
  std::string userAgent;
  std::string accept;  // the Accept header sent with every request
  // Time limits in milliseconds. Name resolution and connecting (TLS included)
  // share the first two; the whole request, a slowly arriving body included,
  // never takes longer than all four.
  std::uint64_t resolveTimeoutMs = 0;
  std::uint64_t connectTimeoutMs = 0;
  std::uint64_t sendTimeoutMs = 0;
  std::uint64_t receiveTimeoutMs = 0;
  std::uint64_t maxBodyBytes = 0;  // a larger 200 body aborts the transfer
};

struct HttpsResponse {
  std::uint32_t status = 0;
  // Kept for status 200 only. For any other status the transfer stops once
  // the status and headers are in, and no byte of its body is waited for.
  std::string body;
  // The 200 body would have exceeded maxBodyBytes: reading stopped there and
  // `body` holds no more than the limit.
  bool bodyOverLimit = false;
  std::optional<std::string> retryAfter;  // the Retry-After header's raw value
};

class HttpsClient {
 public:
  // Prepares the connection state; nothing is sent yet. Throws
  // std::runtime_error "<call> failed (...)".
  explicit HttpsClient(HttpsOptions options);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // One GET of `target` (path and query) on the base URL; reuses the open
  // connection when the service kept it. Redirects are never followed.
  // Throws std::runtime_error "<call> failed (...)" when no response arrived
  // within the limits, and Canceled within a few milliseconds of `cancel`
  // turning cancelled (polled at least every kCancelPollMs).
  HttpsResponse get(std::string_view target, const CancelToken& cancel = {});

  static constexpr std::uint64_t kCancelPollMs = 10;

 private:
  struct Connection;
  HttpsOptions options_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tarn::platform
