// The one way a failed system call is described.
#pragma once

#include <string>

namespace tarn::platform {

// "<call> failed (errno <number>)", with the current errno.
std::string systemCallFailure(const char* call);
// The same with an error number kept from an earlier failure.
std::string systemCallFailure(const char* call, int error);

}  // namespace tarn::platform
