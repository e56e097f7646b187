// Test support: a scripted HTTPS server on 127.0.0.1 (cloud_server.py) with a
// certificate made for this run, standing in for the cloud evaluation service.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "platform/child_process.h"

namespace tarn::testing_support {

// One scripted answer of the server.
struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<int> bodyBytes;   // a body of this many "x" instead of `body`
  std::optional<int> stallAfter;  // bytes sent before the body stalls
  double stallSeconds = 0;
  double delaySeconds = 0;  // wait before answering at all
  std::optional<double> dripSeconds;  // the body one byte at a time, this long apart

  json::Value toJson() const {
    json::Object reply{{"status", status}, {"body", body}, {"delay", delaySeconds}};
    json::Object headerObject;
    for (const auto& [name, value] : headers) headerObject.set(name, value);
    reply.set("headers", std::move(headerObject));
    if (bodyBytes) reply.set("bodyBytes", *bodyBytes);
    if (dripSeconds) reply.set("dripSeconds", *dripSeconds);
    if (stallAfter) {
      reply.set("stallAfter", *stallAfter);
      reply.set("stallSeconds", stallSeconds);
    }
    return reply;
  }
};

// What the server saw of one request.
struct SeenRequest {
  std::string path;
  std::string userAgent;
  std::string accept;
  std::int64_t connection = 0;
};

class CloudServer {
 public:
  CloudServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-cloud-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    platform::ChildOptions options;
    options.executable = TARN_PYTHON_PATH;
    options.arguments = {TARN_CLOUD_SERVER_SCRIPT, TARN_OPENSSL_PATH, folder_.string()};
    server_.emplace(options);
    const std::string ready = readLine(std::chrono::seconds(30));
    if (!ready.starts_with("ready ")) throw std::runtime_error("cloud test server did not start: " + ready);
    port_ = std::stoi(ready.substr(6));
  }
  ~CloudServer() {
    server_->closeInput();
    if (!server_->wait(2000)) server_->kill();
    server_.reset();
    std::filesystem::remove_all(folder_);
  }
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return (folder_ / "cert.pem").string(); }
  // Another self-signed certificate for 127.0.0.1, which the server does not use.
  std::string unrelatedCaFile() const { return (folder_ / "other.pem").string(); }
  int port() const { return port_; }

  // Answers for the next requests, in order.
  void queue(const std::vector<Reply>& replies) {
    json::Array list;
    for (const Reply& reply : replies) list.push_back(reply.toJson());
    command(json::Object{{"queue", std::move(list)}});
  }
  // The answer once the queue is empty (at first 503).
  void byDefault(const Reply& reply) { command(json::Object{{"default", reply.toJson()}}); }

  std::vector<SeenRequest> requests() { return report().first; }
  std::int64_t connections() { return json::asInteger(*json::find(report().second, "connections")); }
  std::int64_t maxInFlight() { return json::asInteger(*json::find(report().second, "maxInFlight")); }

 private:
  std::pair<std::vector<SeenRequest>, json::Value> report() {
    json::Value value = command(json::Object{{"report", true}});
    std::vector<SeenRequest> seen;
    for (const json::Value& r : json::asArray(*json::find(value, "requests"))) {
      seen.push_back({json::asString(*json::find(r, "path")), json::asString(*json::find(r, "userAgent")),
                      json::asString(*json::find(r, "accept")), json::asInteger(*json::find(r, "connection"))});
    }
    return {std::move(seen), std::move(value)};
  }

  json::Value command(const json::Value& message) {
    if (server_->writeAll(json::stringify(message) + "\n") != 0) throw std::runtime_error("cloud test server is gone");
    const std::string line = readLine(std::chrono::seconds(10));
    if (line == "ok") return json::Value();
    return json::parse(line, json::Limits{1 << 24, 1 << 20, 1 << 16, 64, 16});
  }

  std::string readLine(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("cloud test server is silent");
      if (server_->read(pending_, 100) == platform::ChildProcess::ReadStatus::Closed) {
        throw std::runtime_error("cloud test server ended");
      }
    }
  }

  std::filesystem::path folder_;
  std::optional<platform::ChildProcess> server_;
  std::string pending_;
  int port_ = 0;
};

}  // namespace tarn::testing_support
