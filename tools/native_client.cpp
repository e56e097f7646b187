#include "tools/native_client.h"

#include <chrono>
#include <cstdint>

#include "protocol/frames.h"

namespace tarn::tools {

NativeClient::NativeClient(const std::string& hostPath, const std::vector<std::string>& arguments,
                           bool keepStandardError)
    : process_(platform::ChildOptions{hostPath, arguments, "", keepStandardError}) {}

bool NativeClient::send(std::string_view payload) { return process_.writeAll(encodeFrame(payload)) == 0; }

bool NativeClient::sendRaw(std::string_view bytes) { return process_.writeAll(bytes) == 0; }

std::optional<std::string> NativeClient::takeFrame() {
  if (buffer_.size() < 4) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(buffer_[static_cast<std::size_t>(i)]);
  if (buffer_.size() - 4 < length) return std::nullopt;
  std::string payload = buffer_.substr(4, length);
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  return payload;
}

std::optional<std::string> NativeClient::receive(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (auto frame = takeFrame()) return frame;
    if (closed_) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    auto status = process_.read(buffer_, static_cast<int>(left.count()));
    if (status == platform::ChildProcess::ReadStatus::Closed) closed_ = true;
    if (status == platform::ChildProcess::ReadStatus::Timeout) return takeFrame();
  }
}

std::vector<std::string> NativeClient::receiveAll(int timeoutMs) {
  std::vector<std::string> frames;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    if (auto frame = receive(static_cast<int>(left.count()))) frames.push_back(std::move(*frame));
  }
  while (auto frame = takeFrame()) frames.push_back(std::move(*frame));
  return frames;
}

}  // namespace tarn::tools
