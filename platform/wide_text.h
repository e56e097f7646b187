// UTF-8 <-> UTF-16 for the Windows side: the system's wide calls take and
// give UTF-16, everything above this layer is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn::platform {

// Strict conversions: throw std::runtime_error "<call> failed (Windows error N)"
// when the text is not valid in its encoding (an unpaired surrogate, a
// malformed UTF-8 sequence).
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The command line of wmain as UTF-8 strings, program name first. An argument
// that is not valid UTF-16 becomes the empty string, so it matches nothing.
std::vector<std::string> utf8Arguments(int argc, const wchar_t* const* argv);

}  // namespace tarn::platform
