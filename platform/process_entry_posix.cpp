#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/process_entry.h"

namespace tarn::platform {

void prepareStandardStreams() {
  // POSIX streams have no text mode. A reader that goes away must not end the
  // host with SIGPIPE: the failed write is seen by the output channel instead.
  ::signal(SIGPIPE, SIG_IGN);
}

std::string executablePath() {
  constexpr std::size_t kCapacity = 32768;
  std::vector<char> buffer(kCapacity);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A result that fills the whole buffer may have been cut short.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    throw std::runtime_error("Cannot resolve native host executable path");
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace tarn::platform
