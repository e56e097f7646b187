// One running engine executable under supervision: pipes on its standard
// streams, its standard error discarded, its own folder as working
// directory, and no way to outlive the host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_catalog.h"
#include "platform/child_process.h"

namespace tarn {

class EngineProcess {
 public:
  static constexpr std::size_t kMaxPendingBytes = 1048576;
  static constexpr std::size_t kMaxCommandBytes = 65536;
  static constexpr int kQuitWaitMs = 500;

  // Starts the descriptor's executable; throws EngineFailure
  // ("engine_not_installed", "engine_start_failed").
  static EngineProcess start(const EngineDescriptor& descriptor);

  EngineProcess(EngineProcess&&) noexcept = default;
  EngineProcess& operator=(EngineProcess&&) noexcept;
  ~EngineProcess();

  // Writes `text` and a line feed. Throws "engine_protocol_error" for an
  // unsafe command, "engine_io_failed" ("write failed (errno N)") when the
  // write fails.
  void writeLine(std::string_view text);
  // The next complete line without its line end, or nullopt once `timeoutMs`
  // has passed. Throws "engine_exited" when the engine has gone,
  // "engine_protocol_error" for an oversized line.
  std::optional<std::string> readLine(int timeoutMs);
  // Asks the engine to quit, kills it if it does not within 500 ms. Never throws.
  void close() noexcept;
  // The child's process id; 0 once closed.
  int pid() const;

 private:
  explicit EngineProcess(std::unique_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}
  std::optional<std::string> takeLine();

  std::unique_ptr<platform::ChildProcess> child_;
  std::string pending_;
};

}  // namespace tarn
