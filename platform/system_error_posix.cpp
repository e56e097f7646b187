#include <cerrno>

#include "platform/system_error.h"

namespace tarn::platform {

std::string systemCallFailure(const char* call) {
  return std::string(call) + " failed (errno " + std::to_string(errno) + ")";
}

}  // namespace tarn::platform
