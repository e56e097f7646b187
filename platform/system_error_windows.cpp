#include <windows.h>

#include "platform/system_error.h"

namespace tarn::platform {

std::string systemCallFailure(const char* call) { return systemCallFailure(call, static_cast<int>(::GetLastError())); }

std::string systemCallFailure(const char* call, int error) {
  return std::string(call) + " failed (Windows error " + std::to_string(static_cast<unsigned long>(error)) + ")";
}

}  // namespace tarn::platform
