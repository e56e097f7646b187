#include <string>
#include <vector>

#include "host/entry.h"

#if defined(_WIN32)
#include "platform/wide_text.h"

// The browser passes the caller's origin as UTF-16; everything inside is UTF-8.
int wmain(int argc, wchar_t** argv) { return tarn::runProcess(tarn::platform::utf8Arguments(argc, argv)); }
#else
int main(int argc, char** argv) {
  return tarn::runProcess(std::vector<std::string>(argv, argv + argc));
}
#endif
