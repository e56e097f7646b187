#include <windows.h>

#include <climits>
#include <stdexcept>

#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace tarn::platform {
namespace {

int checkedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error("text too long to convert");
  return static_cast<int>(size);
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = checkedLength(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (units <= 0) throw std::runtime_error(systemCallFailure("MultiByteToWideChar"));
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), units) != units) {
    throw std::runtime_error(systemCallFailure("MultiByteToWideChar"));
  }
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int length = checkedLength(utf16.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) throw std::runtime_error(systemCallFailure("WideCharToMultiByte"));
  std::string text(static_cast<std::size_t>(bytes), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, text.data(), bytes, nullptr,
                            nullptr) != bytes) {
    throw std::runtime_error(systemCallFailure("WideCharToMultiByte"));
  }
  return text;
}

std::vector<std::string> utf8Arguments(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    try {
      arguments.push_back(narrow(argv[i]));
    } catch (const std::runtime_error&) {
      arguments.emplace_back();
    }
  }
  return arguments;
}

}  // namespace tarn::platform
