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

// What one transfer collects through the callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::uint64_t maxBodyBytes = 0;
  HttpsResponse response;
  std::uint64_t droppedBytes = 0;
  bool stoppedDroppedBody = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer.response.retryAfter.reset();  // a new response begins (after an interim one)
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
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    transfer.droppedBytes += bytes;
    if (transfer.droppedBytes > transfer.maxBodyBytes) {
      transfer.stoppedDroppedBody = true;
      return 0;  // aborts the transfer
    }
    return bytes;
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

}  // namespace

struct HttpsClient::Connection {
  CURL* handle = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  ~Connection() {
    if (handle) curl_easy_cleanup(handle);
  }
};

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {
  initialiseLibraryOnce();
  connection_ = std::make_unique<Connection>();
  connection_->handle = curl_easy_init();
  if (!connection_->handle) throw std::runtime_error("curl_easy_init failed");
}

HttpsClient::~HttpsClient() = default;

HttpsResponse HttpsClient::get(std::string_view target) {
  CURL* handle = connection_->handle;
  // The handle keeps its connection cache across resets; the options are
  // set again for every request so that no state of the last one leaks.
  curl_easy_reset(handle);
  Transfer transfer;
  transfer.handle = handle;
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

  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_WRITE_ERROR && (transfer.response.bodyOverLimit || transfer.stoppedDroppedBody)) {
    // Stopped on purpose: the status is known.
  } else if (code != CURLE_OK) {
    fail("curl_easy_perform", code, connection_->errorText);
  }
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 0) status = 0;
  transfer.response.status = static_cast<std::uint32_t>(status);
  if (transfer.response.status != 200) transfer.response.body.clear();
  return std::move(transfer.response);
}

}  // namespace tarn::platform
