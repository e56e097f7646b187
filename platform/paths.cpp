#include "platform/paths.h"

namespace tarn {
namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string parentDirectory(std::string_view path) {
  std::size_t last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return std::string();
  std::size_t end = last;
  while (end > 0 && isSeparator(path[end - 1])) --end;
  if (end == 0) return std::string(path.substr(0, 1));  // "/x" -> "/"
  if (end == 2 && path[1] == ':') return std::string(path.substr(0, 3));  // "C:\x" -> "C:\"
  return std::string(path.substr(0, end));
}

}  // namespace tarn
