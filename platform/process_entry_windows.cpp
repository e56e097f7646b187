#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/process_entry.h"
#include "platform/wide_text.h"

namespace tarn::platform {

void prepareStandardStreams() {
  // Frames are raw bytes: without binary mode the C run-time would turn
  // "\n" into "\r\n" on output and stop reading input at a 0x1A byte.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::string executablePath() {
  constexpr DWORD kCapacity = 32768;
  std::vector<wchar_t> buffer(kCapacity);
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), kCapacity);
  // A result that fills the whole buffer has been cut short.
  if (length == 0 || length >= kCapacity) throw std::runtime_error("Cannot resolve native host executable path");
  try {
    return narrow(std::wstring_view(buffer.data(), length));
  } catch (const std::runtime_error&) {
    throw std::runtime_error("Cannot resolve native host executable path");
  }
}

}  // namespace tarn::platform
