#include "host/origin.h"

#include <stdexcept>

#ifndef TARN_EXTENSION_ID
#error "TARN_EXTENSION_ID must be defined by the build"
#endif

namespace tarn {

namespace {
constexpr std::string_view kExtensionScheme = "chrome-extension://";
constexpr std::size_t kOriginBytes = 52;
}  // namespace

std::string pinnedExtensionOrigin() {
  std::string origin = std::string(kExtensionScheme) + TARN_EXTENSION_ID + "/";
  if (!isPinnedExtensionOrigin(origin, origin)) {
    throw std::runtime_error("Release native host has no pinned extension ID");
  }
  return origin;
}

bool isPinnedExtensionOrigin(std::string_view candidate, std::string_view pinned) {
  if (candidate != pinned || candidate.size() != kOriginBytes) return false;
  if (candidate.substr(0, kExtensionScheme.size()) != kExtensionScheme || candidate.back() != '/') return false;
  for (std::size_t i = kExtensionScheme.size(); i < kOriginBytes - 1; ++i) {
    if (candidate[i] < 'a' || candidate[i] > 'p') return false;
  }
  return true;
}

std::string narrowCallerOrigin(std::string_view argument) {
  for (char c : argument) {
    if (static_cast<unsigned char>(c) > 127) return std::string();
  }
  return std::string(argument);
}

}  // namespace tarn
