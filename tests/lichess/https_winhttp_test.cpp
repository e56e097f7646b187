// The WinHTTP side of the HTTPS client: what it refuses before any network
// traffic, and how a failed call is named.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <regex>
#include <stdexcept>

#include "platform/https_client.h"

namespace tarn {
namespace {

platform::HttpsOptions options(const std::string& baseUrl) {
  platform::HttpsOptions o;
  o.baseUrl = baseUrl;
  o.userAgent = "RavelinNativeHost/5.29.0";
  o.accept = "application/json";
  o.resolveTimeoutMs = 150;
  o.connectTimeoutMs = 350;
  o.sendTimeoutMs = 350;
  o.receiveTimeoutMs = 650;
  o.maxBodyBytes = 65536;
  return o;
}

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(WinHttpClient, RefusesBaseUrlsItCannotConnectTo) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://lichess.org", "HTTPS base URL must start with https://"},
      {"https://", "HTTPS base URL must name a host and nothing after it"},
      {"https://lichess.org/api", "HTTPS base URL must name a host and nothing after it"},
      {"https://lichess.org:0", "HTTPS base URL has an invalid port"},
      {"https://lichess.org:65536", "HTTPS base URL has an invalid port"},
      {"https://lichess.org:44x", "HTTPS base URL has an invalid port"},
      {"https://lichess.org:", "HTTPS base URL has an invalid port"},
  };
  for (const auto& [url, text] : cases) {
    EXPECT_EQ(failure([&] { platform::HttpsClient client(options(url)); }), text) << url;
  }
  EXPECT_EQ(failure([&] { platform::HttpsClient client(options("https://127.0.0.1:8443")); }), "");
}

TEST(WinHttpClient, AFailedRequestNamesItsCallAndWindowsError) {
  platform::HttpsClient client(options("https://tarn-test.invalid"));
  EXPECT_EQ(failure([&] { client.get("/api/cloud-eval?fen=caf\xC3\xA9"); }), "HTTPS request target is not ASCII");
  // A name that never resolves: ERROR_WINHTTP_NAME_NOT_RESOLVED, or
  // ERROR_WINHTTP_CANNOT_CONNECT / ERROR_WINHTTP_TIMEOUT where resolving is done elsewhere.
  const std::string text = failure([&] { client.get("/api/cloud-eval?fen=x&multiPv=1&variant=standard"); });
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(WinHttp[A-Za-z]+ failed \(Windows error 120(07|29|02)\))"))) << text;
  EXPECT_EQ(failure([&] { client.get("/again"); }).substr(0, 7), "WinHttp") << "the next request tries again";
}

// A port on 127.0.0.1 that takes connections (into its backlog) and never
// says a word: the TLS handshake waits on it.
class SilentListener {
 public:
  SilentListener() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    ::closesocket(socket_);
    ::WSACleanup();
  }
  int port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// Closing the request handle from the watcher ends a blocked call: a cancel
// is answered at once.
TEST(WinHttpClient, ACancelEndsABlockedRequestAtOnce) {
  SilentListener silent;
  platform::HttpsOptions o = options("https://127.0.0.1:" + std::to_string(silent.port()));
  o.receiveTimeoutMs = 60000;  // only the cancel can end the wait early
  o.sendTimeoutMs = 60000;
  platform::HttpsClient client(o);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  bool canceled = false;
  try {
    client.get("/api/cloud-eval?fen=x", [&] { return cancel.load(); });
  } catch (const platform::HttpsCanceled&) {
    canceled = true;
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
  canceller.join();
  EXPECT_TRUE(canceled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "well before the 60 s limit";
}

}  // namespace
}  // namespace tarn
