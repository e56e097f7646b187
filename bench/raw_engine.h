// An engine driven straight through its pipes, without our UCI layer: what the
// benchmarks compare our layer against.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/child_process.h"

namespace tarn::bench {

class RawEngine {
 public:
  explicit RawEngine(const std::string& path) : engine_(platform::ChildOptions{path, {}, "", false}) {}

  void write(const std::string& text) { engine_.writeAll(text); }

  // Reads lines until one starts with `prefix`; throws when the engine ends.
  void waitFor(const std::string& prefix) {
    while (readLine(prefix).rfind(prefix, 0) != 0) {
    }
  }

  // The next line the engine writes; throws when the engine ends before it
  // (`awaited` names what was expected, for the message).
  std::string readLine(const std::string& awaited = "a line") {
    for (;;) {
      const std::size_t at = buffer_.find('\n');
      if (at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return line;
      }
      if (engine_.read(buffer_, 1000) == platform::ChildProcess::ReadStatus::Closed) {
        throw std::runtime_error("the engine ended before \"" + awaited + "\"");
      }
    }
  }

  // Asks the engine to quit and waits up to two seconds for it.
  void quit() {
    engine_.writeAll("quit\n");
    engine_.wait(2000);
  }

 private:
  platform::ChildProcess engine_;
  std::string buffer_;
};

}  // namespace tarn::bench
