#include <windows.h>

#include <stdexcept>
#include <vector>

#include "platform/file_system.h"
#include "platform/wide_text.h"

namespace tarn::platform {
namespace {

std::wstring widePath(const std::string& path) {
  try {
    return widen(path);
  } catch (const std::runtime_error&) {
    return std::wstring();
  }
}

// Drops the "\\?\" prefix that GetFinalPathNameByHandleW puts before every
// result ("\\?\UNC\server\share" becomes "\\server\share").
std::wstring withoutVerbatimPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

bool isRegularFile(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A junction or symbolic link is a reparse point: never followed here.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Windows has no execute permission bit: any regular file may be started.
bool isExecutableFile(const std::string& path) { return isRegularFile(path); }

std::string resolvedPath(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return std::string();
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::vector<wchar_t> full(needed);
  const DWORD fullLength = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (fullLength == 0 || fullLength >= needed) return std::string();

  // Opening without access rights is enough to ask for the final path; the
  // backup-semantics flag lets a folder be opened too.
  HANDLE file = ::CreateFileW(full.data(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::wstring finalPath;
  DWORD capacity = MAX_PATH;
  for (;;) {
    std::vector<wchar_t> buffer(capacity);
    const DWORD length = ::GetFinalPathNameByHandleW(file, buffer.data(), capacity, FILE_NAME_NORMALIZED);
    if (length == 0) break;
    if (length < capacity) {
      finalPath.assign(buffer.data(), length);
      break;
    }
    capacity = length + 1;
  }
  ::CloseHandle(file);
  if (finalPath.empty()) return std::string();
  try {
    return narrow(withoutVerbatimPrefix(std::move(finalPath)));
  } catch (const std::runtime_error&) {
    return std::string();
  }
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back(kPathSeparator);
  path.append(name);
  return path;
}

}  // namespace tarn::platform
