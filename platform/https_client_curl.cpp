#include <curl/curl.h>
#include <strings.h>

#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/https_client.h"

namespace tarn::platform {
namespace {

[[noreturn]] void fail(const char* call, CURLcode code, const char* detail) {
  std::string text = (detail && *detail) ? detail : curl_easy_strerror(code);
  throw std::runtime_error(std::string(call) + " failed (curl error " + std::to_string(static_cast<int>(code)) + ": " +
                           text + ")");
}

void initialiseLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) fail("curl_global_init", code, nullptr);
  });
}

[[noreturn]] void failMulti(const char* call, CURLMcode code) {
  throw std::runtime_error(std::string(call) + " failed (curl multi error " + std::to_string(static_cast<int>(code)) +
                           ": " + curl_multi_strerror(code) + ")");
}

// What one transfer collects through the callbacks.
struct Transfer {
  std::uint64_t maxBodyBytes = 0;
  HttpsResponse response;
  std::uint32_t status = 0;  // of the last status line seen, 0 before one
  bool headersDone = false;   // of the final response
  std::uint64_t droppedBytes = 0;
  // Only a 200's body is wanted: any other final status ends the transfer
  // with what already arrived alongside its headers.
  bool enough() const { return headersDone && status != 200; }
};

// "HTTP/1.1 404 Not Found", "HTTP/2 200": the three digits after the first space.
std::uint32_t statusOf(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  std::uint32_t status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return status;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer.response.retryAfter.reset();  // a new response begins (after an interim one)
    transfer.status = statusOf(line);
    return bytes;
  }
  if (line.empty()) {
    const bool interim = transfer.status >= 100 && transfer.status < 200;
    if (!interim) transfer.headersDone = true;
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon == 11 && ::strncasecmp(line.data(), "retry-after", 11) == 0) {
    transfer.response.retryAfter = std::string(line.substr(colon + 1));
  }
  return bytes;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.status != 200) {
    // What came with the headers is dropped; the rest is never waited for.
    transfer.droppedBytes += bytes;
    return transfer.droppedBytes > transfer.maxBodyBytes ? 0 : bytes;
  }
  std::string& body = transfer.response.body;
  if (bytes > transfer.maxBodyBytes - body.size()) {
    transfer.response.bodyOverLimit = true;
    return 0;  // aborts the transfer before anything beyond the limit is kept
  }
  body.append(data, bytes);
  return bytes;
}

long asLong(std::uint64_t value) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
  return static_cast<long>(value > kMax ? kMax : value);
}

// Runs the easy handle's transfer on the multi handle, polling
// `cancel` between waits of at most kCancelPollMs, until it ends or
// `transfer` has enough (then CURLE_OK). Throws Canceled. An abandoned
// transfer's connection is closed, not reused.
CURLcode performOn(CURLM* multi, CURL* handle, const Transfer& transfer, const CancelToken& cancel) {
  CURLMcode added = curl_multi_add_handle(multi, handle);
  if (added != CURLM_OK) failMulti("curl_multi_add_handle", added);
  struct Attached {
    CURLM* multi;
    CURL* handle;
    ~Attached() { curl_multi_remove_handle(multi, handle); }
  } attached{multi, handle};
  for (;;) {
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi, &running);
    if (performed != CURLM_OK) failMulti("curl_multi_perform", performed);
    if (running == 0) break;
    if (transfer.enough()) return CURLE_OK;
    cancel.throwIfCancelled();
    const CURLMcode polled =
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(HttpsClient::kCancelPollMs), nullptr);
    if (polled != CURLM_OK) failMulti("curl_multi_poll", polled);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
  }
  return CURLE_FAILED_INIT;  // not reached: a finished transfer leaves its message
}

}  // namespace

// The multi handle keeps the connection cache between requests; the easy
// handle is added to it for the length of one request, so that the wait can
// be cut short between polls.
struct HttpsClient::Connection {
  CURLM* multi = nullptr;
  CURL* handle = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  ~Connection() {
    if (handle) curl_easy_cleanup(handle);
    if (multi) curl_multi_cleanup(multi);
  }
};

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {
  initialiseLibraryOnce();
  connection_ = std::make_unique<Connection>();
  connection_->multi = curl_multi_init();
  if (!connection_->multi) throw std::runtime_error("curl_multi_init failed");
  connection_->handle = curl_easy_init();
  if (!connection_->handle) throw std::runtime_error("curl_easy_init failed");
}

HttpsClient::~HttpsClient() = default;

HttpsResponse HttpsClient::get(std::string_view target, const CancelToken& cancel) {
  CURL* handle = connection_->handle;
  // The multi handle keeps the connection cache; the options are set again
  // for every request so that no state of the last one leaks.
  curl_easy_reset(handle);
  Transfer transfer;
  transfer.maxBodyBytes = options_.maxBodyBytes;
  const std::string url = options_.baseUrl + std::string(target);
  const std::string accept = "Accept: " + options_.accept;
  curl_slist* headers = curl_slist_append(nullptr, accept.c_str());
  if (!headers) throw std::runtime_error("curl_slist_append failed");
  struct HeaderList {
    curl_slist* list;
    ~HeaderList() { curl_slist_free_all(list); }
  } headerList{headers};

  auto set = [](CURLcode code) {
    if (code != CURLE_OK) fail("curl_easy_setopt", code, nullptr);
  };
  connection_->errorText[0] = '\0';
  set(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, connection_->errorText));
  set(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!options_.caFile.empty()) set(curl_easy_setopt(handle, CURLOPT_CAINFO, options_.caFile.c_str()));
  set(curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1"));
  set(curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.userAgent.c_str()));
  set(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers));
  // Resolving and connecting share their two limits; the whole request,
  // sending and receiving included, never outlasts the sum of all four.
  set(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                       asLong(options_.resolveTimeoutMs + options_.connectTimeoutMs)));
  set(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                       asLong(options_.resolveTimeoutMs + options_.connectTimeoutMs + options_.sendTimeoutMs +
                              options_.receiveTimeoutMs)));
  set(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader));
  set(curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody));
  set(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer));

  const CURLcode code = performOn(connection_->multi, handle, transfer, cancel);
  if (code == CURLE_WRITE_ERROR && (transfer.response.bodyOverLimit || transfer.enough())) {
    // Stopped on purpose: the status is known.
  } else if (code != CURLE_OK && transfer.status >= 200 && transfer.status != 200) {
    // The status line came but the rest did not: the status is what counts.
  } else if (code != CURLE_OK) {
    fail("curl_multi_perform", code, connection_->errorText);
  }
  transfer.response.status = transfer.status;
  if (transfer.response.status != 200) transfer.response.body.clear();
  return std::move(transfer.response);
}

}  // namespace tarn::platform
