// File-system probes for engine discovery.
#pragma once

#include <string>
#include <string_view>

namespace tarn::platform {

// The path separator of this system.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// True only for a regular file itself: a directory, a symbolic link (even to
// a regular file), a junction or a missing path is not one.
bool isRegularFile(const std::string& path);
// A regular file itself (as above) that this process may execute.
bool isExecutableFile(const std::string& path);
// The absolute, canonical form of `path` (links resolved); empty when it
// cannot be resolved.
std::string resolvedPath(const std::string& path);
// `directory` + separator + `name`.
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace tarn::platform
