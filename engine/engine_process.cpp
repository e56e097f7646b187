#include "engine/engine_process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>

#include "engine/engine_errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace tarn {
namespace {

bool isSafeArgument(const std::string& argument) {
  if (argument.empty()) return false;
  for (char c : argument) {
    if (c < 32 || c > 126 || c == '"') return false;
  }
  return true;
}

EngineFailure exited() { return EngineFailure(EngineFailureKind::kExited, "Native engine exited unexpectedly", true); }

}  // namespace

EngineProcess EngineProcess::start(const EngineDescriptor& descriptor) {
  const std::string resolved = platform::resolvedPath(descriptor.path);
  if (resolved.empty() || !platform::isRegularFile(resolved)) {
    throw EngineFailure(EngineFailureKind::kNotInstalled, "Selected native engine executable is unavailable", false);
  }
  for (const std::string& argument : descriptor.arguments) {
    if (!isSafeArgument(argument)) {
      throw EngineFailure(EngineFailureKind::kStartFailed, "Native engine configuration contains an invalid argument",
                          false);
    }
  }
  try {
    return EngineProcess(std::make_unique<platform::ChildProcess>(
        platform::ChildOptions{resolved, descriptor.arguments, parentDirectory(resolved), false}));
  } catch (const std::runtime_error& e) {
    throw EngineFailure(EngineFailureKind::kStartFailed, e.what(), true);
  }
}

EngineProcess& EngineProcess::operator=(EngineProcess&& other) noexcept {
  if (this != &other) {
    close();
    child_ = std::move(other.child_);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

EngineProcess::~EngineProcess() { close(); }

void EngineProcess::writeLine(std::string_view text) {
  if (text.empty() || text.size() > kMaxCommandBytes || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw EngineFailure(EngineFailureKind::kProtocolError, "Unsafe UCI command", false);
  }
  std::string line(text);
  line.push_back('\n');
  const int error = child_ ? child_->writeAll(line) : platform::ChildProcess::kClosedInputError;
  if (error != 0)
    throw EngineFailure(EngineFailureKind::kIoFailed,
                        platform::systemCallFailure(platform::ChildProcess::kWriteCall, error), true);
}

std::optional<std::string> EngineProcess::takeLine() {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> EngineProcess::readLine(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (auto line = takeLine()) return line;
    if (!child_) throw exited();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Waiting happens in poll itself; a zero timeout still takes what has arrived.
    const auto status = child_->read(pending_, static_cast<int>(std::max<long long>(left, 0)));
    if (status == platform::ChildProcess::ReadStatus::Closed) throw exited();
    const std::size_t lineEnd = pending_.find('\n');
    if ((lineEnd == std::string::npos ? pending_.size() : lineEnd) > kMaxPendingBytes) {
      throw EngineFailure(EngineFailureKind::kProtocolError, "Native engine emitted an oversized line", false);
    }
    if (status == platform::ChildProcess::ReadStatus::Timeout) return takeLine();
  }
}

void EngineProcess::close() noexcept {
  if (!child_) return;
  try {
    if (!child_->wait(0)) {
      if (child_->writeAll("quit\n") == 0) child_->wait(kQuitWaitMs);
    }
  } catch (...) {
  }
  child_.reset();  // kills whatever is left of the engine's process group
  pending_.clear();
}

int EngineProcess::pid() const { return child_ ? child_->pid() : 0; }

}  // namespace tarn
