#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/https_client.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace tarn::platform {
namespace {

constexpr DWORD kReadChunkBytes = 8192;
constexpr DWORD kLongestRetryAfterBytes = 1024;

[[noreturn]] void fail(const char* call) { throw std::runtime_error(systemCallFailure(call)); }

int asTimeout(std::uint64_t ms) {
  return static_cast<int>(std::min<std::uint64_t>(ms, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
}

struct Endpoint {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
};

// "https://host" or "https://host:port"; anything else is refused.
Endpoint endpointOf(const std::string& baseUrl) {
  constexpr std::string_view kScheme = "https://";
  if (baseUrl.rfind(kScheme, 0) != 0) throw std::runtime_error("HTTPS base URL must start with https://");
  std::string_view rest = std::string_view(baseUrl).substr(kScheme.size());
  if (rest.empty() || rest.find('/') != std::string_view::npos) {
    throw std::runtime_error("HTTPS base URL must name a host and nothing after it");
  }
  Endpoint endpoint;
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    const std::string_view digits = rest.substr(colon + 1);
    unsigned long port = 0;
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (port = std::stoul(std::string(digits))) == 0 || port > 65535) {
      throw std::runtime_error("HTTPS base URL has an invalid port");
    }
    endpoint.port = static_cast<INTERNET_PORT>(port);
    rest = rest.substr(0, colon);
  }
  endpoint.host = widen(rest);
  return endpoint;
}

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() { reset(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  void reset(HINTERNET handle = nullptr) {
    if (handle_) ::WinHttpCloseHandle(handle_);
    handle_ = handle;
  }
  HINTERNET get() const { return handle_; }
  HINTERNET release() {
    HINTERNET handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// A response header as UTF-8, or nothing when it is absent or longer than `limit` bytes.
std::optional<std::string> headerText(HINTERNET request, DWORD query, DWORD limit) {
  DWORD bytes = 0;
  ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > limit * sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  try {
    return narrow(value);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Watches one request from another thread: WinHTTP's own limits apply to
// each operation, so the whole request's deadline and the caller's cancel
// are kept here, by closing the request handle, which makes the blocked
// call return at once. The handle is closed exactly once, here or by finish.
class RequestWatch {
 public:
  enum class Ending { None, Deadline, Canceled };

  RequestWatch(HINTERNET request, std::chrono::milliseconds limit, const CancelToken& cancel)
      : request_(request), deadline_(std::chrono::steady_clock::now() + limit), cancel_(cancel) {
    watcher_ = std::thread([this] { watch(); });
  }
  ~RequestWatch() { finish(); }
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  // Stops watching and closes the handle unless the watcher already did;
  // returns why the watcher closed it.
  Ending finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (ending_ == Ending::None && request_) ::WinHttpCloseHandle(request_);
    request_ = nullptr;
    return ending_;
  }

  // A failed call's error, told by why the request ended: the deadline is a
  // timeout, a cancel is Canceled.
  [[noreturn]] void fail(const char* call) {
    const DWORD error = ::GetLastError();
    const Ending ending = finish();
    if (ending == Ending::Canceled) throw Canceled();
    if (ending == Ending::Deadline) {
      throw std::runtime_error(std::string(call) + " failed (Windows error " + std::to_string(ERROR_WINHTTP_TIMEOUT) +
                               ")");
    }
    throw std::runtime_error(systemCallFailure(call, static_cast<int>(error)));
  }

 private:
  void watch() {
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (done_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) {
          ending_ = Ending::Deadline;
          break;
        }
        if (cancel_.cancelled()) {
          ending_ = Ending::Canceled;
          break;
        }
        changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                    deadline_ - now, std::chrono::milliseconds(HttpsClient::kCancelPollMs)));
      }
    }
    // Outside the lock: closing may wait for the blocked call to give up.
    ::WinHttpCloseHandle(request_);
  }

  HINTERNET request_;
  const std::chrono::steady_clock::time_point deadline_;
  const CancelToken& cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  Ending ending_ = Ending::None;  // written by the watcher, read after it ended
  std::thread watcher_;
};

}  // namespace

// The session and the connection stay open between requests; a failed open
// leaves both closed so that the next request tries again.
struct HttpsClient::Connection {
  Endpoint endpoint;
  InternetHandle session;
  InternetHandle connection;
};

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {
  connection_ = std::make_unique<Connection>();
  connection_->endpoint = endpointOf(options_.baseUrl);
}

HttpsClient::~HttpsClient() = default;

HttpsResponse HttpsClient::get(std::string_view target, const CancelToken& cancel) {
  Connection& c = *connection_;
  if (!c.session || !c.connection) {
    c.connection.reset();
    c.session.reset();
    const std::wstring agent = widen(options_.userAgent);
    InternetHandle session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
    // Systems before Windows 8.1 do not know the automatic proxy type.
    if (!session && ::GetLastError() == ERROR_INVALID_PARAMETER) {
      session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) fail("WinHttpOpen");
    if (!::WinHttpSetTimeouts(session.get(), asTimeout(options_.resolveTimeoutMs), asTimeout(options_.connectTimeoutMs),
                              asTimeout(options_.sendTimeoutMs), asTimeout(options_.receiveTimeoutMs))) {
      fail("WinHttpSetTimeouts");
    }
    InternetHandle connection(::WinHttpConnect(session.get(), c.endpoint.host.c_str(), c.endpoint.port, 0));
    if (!connection) fail("WinHttpConnect");
    c.session.reset(session.release());
    c.connection.reset(connection.release());
  }

  if (std::any_of(target.begin(), target.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 128; })) {
    throw std::runtime_error("HTTPS request target is not ASCII");
  }
  const std::wstring wideTarget(target.begin(), target.end());
  const std::wstring accept = widen(options_.accept);
  LPCWSTR acceptTypes[] = {accept.c_str(), nullptr};
  HINTERNET opened = ::WinHttpOpenRequest(c.connection.get(), L"GET", wideTarget.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          acceptTypes, WINHTTP_FLAG_SECURE);
  if (!opened) fail("WinHttpOpenRequest");
  const std::uint64_t limitMs =
      options_.resolveTimeoutMs + options_.connectTimeoutMs + options_.sendTimeoutMs + options_.receiveTimeoutMs;
  RequestWatch watch(opened, std::chrono::milliseconds(limitMs), cancel);
  HINTERNET request = opened;
  // A redirect is an answer like any other status, as with libcurl.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS;
  if (!::WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled)) {
    watch.fail("WinHttpSetOption(redirects)");
  }
  if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    watch.fail("WinHttpSendRequest");
  }
  if (!::WinHttpReceiveResponse(request, nullptr)) watch.fail("WinHttpReceiveResponse");

  HttpsResponse response;
  DWORD status = 0;
  DWORD statusBytes = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusBytes, WINHTTP_NO_HEADER_INDEX)) {
    watch.fail("WinHttpQueryHeaders(status)");
  }
  response.status = status;
  response.retryAfter = headerText(request, WINHTTP_QUERY_RETRY_AFTER, kLongestRetryAfterBytes);
  if (status != 200) return response;  // the body of any other answer is not wanted

  for (;;) {
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request, &available)) watch.fail("WinHttpQueryDataAvailable");
    if (available == 0) break;
    if (available > options_.maxBodyBytes - response.body.size()) {
      response.bodyOverLimit = true;
      break;
    }
    const std::size_t start = response.body.size();
    response.body.resize(start + std::min(available, kReadChunkBytes));
    DWORD got = 0;
    if (!::WinHttpReadData(request, response.body.data() + start, std::min(available, kReadChunkBytes), &got)) {
      watch.fail("WinHttpReadData");
    }
    response.body.resize(start + got);
    if (got == 0) break;
  }
  return response;
}

}  // namespace tarn::platform
