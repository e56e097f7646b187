// Path helpers for the host directory.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// `path` without its last component. Both "\\" and "/" separate; the run of
// separators before the last component goes with it; a root ("/", "C:\\") is
// kept. A path without a separator has no parent: the result is empty.
std::string parentDirectory(std::string_view path);

}  // namespace tarn
