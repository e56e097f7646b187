// A native messaging peer for tests, benchmarks and tools: starts a host
// process, sends it frames and reads its framed replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace tarn::tools {

class NativeClient {
 public:
  NativeClient(const std::string& hostPath, const std::vector<std::string>& arguments, bool keepStandardError = false);

  // Sends one payload as a frame; false when the host no longer reads.
  bool send(std::string_view payload);
  // Sends raw bytes, for malformed frames.
  bool sendRaw(std::string_view bytes);
  // The next reply payload, waiting up to `timeoutMs`; nullopt on timeout or
  // when the host closed its output (see closed()).
  std::optional<std::string> receive(int timeoutMs);
  // Every reply until the host closes its output or `timeoutMs` passes.
  std::vector<std::string> receiveAll(int timeoutMs);
  // True once the host closed its output.
  bool closed() const { return closed_; }
  // Ends the host's input (the browser closing the port).
  void closeInput() { process_.closeInput(); }
  // The host's exit status, waiting up to `timeoutMs`.
  std::optional<int> exitCode(int timeoutMs) { return process_.wait(timeoutMs); }
  int pid() const { return process_.pid(); }
  // Bytes received that do not form a whole frame yet.
  const std::string& pendingBytes() const { return buffer_; }

 private:
  std::optional<std::string> takeFrame();

  platform::ChildProcess process_;
  std::string buffer_;
  bool closed_ = false;
};

}  // namespace tarn::tools
