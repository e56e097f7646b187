// The caller-origin check: only the pinned extension may start the host.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// "chrome-extension://" + the extension id compiled in + "/". Throws
// std::runtime_error "Release native host has no pinned extension ID" when the
// built id does not make a well-formed origin.
std::string pinnedExtensionOrigin();

// True only for the pinned origin itself, and only when it has the shape of
// an extension origin: 52 bytes, 32 id letters from "a" to "p".
bool isPinnedExtensionOrigin(std::string_view candidate, std::string_view pinned);

// The first argument as the host sees it: any non-ASCII byte makes it empty.
std::string narrowCallerOrigin(std::string_view argument);

}  // namespace tarn
