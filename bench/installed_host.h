// A tarn-host installed as a user has it: copied into a temporary folder with
// Debian's Stockfish in its engines/ folder, started with the extension's
// origin and greeted with hello. The folder goes with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine_support.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "tools/native_client.h"

namespace tarn::bench {

class InstalledHost {
 public:
  // `host` is the built tarn-host; `name` tells the temporary folder apart.
  InstalledHost(const std::string& host, const std::string& name, int timeoutMs) : timeoutMs_(timeoutMs) {
    folder_ = std::filesystem::temp_directory_path() / ("tarn-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "engines");
    std::filesystem::copy_file(host, folder_ / "tarn-host");
    std::filesystem::copy_file(stockfishPath(), folder_ / "engines" / "stockfish");
    client_.emplace((folder_ / "tarn-host").string(),
                    std::vector<std::string>{"chrome-extension://" TARN_EXTENSION_ID "/"});
    client_->send(R"({"version":2,"type":"hello","messageId":"h","clientVersion":"b","protocolMin":2,"protocolMax":2})");
    client_->receive(5000);
  }
  ~InstalledHost() {
    client_->closeInput();
    client_->exitCode(5000);
    client_.reset();
    std::filesystem::remove_all(folder_);
  }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;

  tools::NativeClient& client() { return *client_; }
  std::string stockfish() const { return (folder_ / "engines" / "stockfish").string(); }

  // Sends `frame` (when not empty) and reads replies until one of `type` or
  // an error comes; a null value when the host stays silent.
  json::Value until(const std::string& frame, const std::string& type) {
    if (!frame.empty()) client_->send(frame);
    for (;;) {
      auto reply = client_->receive(timeoutMs_);
      if (!reply) return json::Value();
      json::Value v = testing_support::parseJson(*reply);
      const std::string t = json::find(v, "type")->asString();
      if (t == type || t == "error") return v;
    }
  }

 private:
  int timeoutMs_;
  std::filesystem::path folder_;
  std::optional<tools::NativeClient> client_;
};

}  // namespace tarn::bench
