// The WinHTTP side of the HTTPS client: what it refuses before any network
// traffic, and how a failed call is named.
#include <gtest/gtest.h>

#include <functional>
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

}  // namespace
}  // namespace tarn
