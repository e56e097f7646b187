#include <cerrno>

#include "platform/system_error.h"

namespace tarn::platform {

std::string systemCallFailure(const char* call) { return systemCallFailure(call, errno); }

std::string systemCallFailure(const char* call, int error) {
  return std::string(call) + " failed (errno " + std::to_string(error) + ")";
}

}  // namespace tarn::platform
