// Process-level services the host needs from the operating system.
#pragma once

#include <string>

namespace tarn::platform {

// Prepares standard input and output for raw frames: binary mode (nothing to
// do on POSIX) and a write to a closed pipe reported as an error instead of
// killing the process.
void prepareStandardStreams();

// Full path of the running executable. Throws std::runtime_error
// "Cannot resolve native host executable path" when the system cannot tell.
std::string executablePath();

}  // namespace tarn::platform
