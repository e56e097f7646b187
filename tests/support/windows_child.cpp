// A small Windows program that the child-process tests start in place of an
// engine: the first argument picks what it does, so each output is exact.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/wide_text.h"

namespace {

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string currentDirectory() {
  wchar_t buffer[32768];
  const DWORD n = ::GetCurrentDirectoryW(32768, buffer);
  return tarn::platform::narrow(std::wstring_view(buffer, n));
}

// Starts this program again with `mode`, inheriting this one's standard
// output; returns its process id.
DWORD startCopy(const wchar_t* mode) {
  wchar_t self[32768];
  ::GetModuleFileNameW(nullptr, self, 32768);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return 0;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return info.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  const std::vector<std::string> args = tarn::platform::utf8Arguments(argc, argv);
  const std::string mode = args.size() > 1 ? args[1] : "";
  if (mode == "show") {
    // Its folder, its arguments one per line, what its standard error is, then echoes its input.
    say(currentDirectory() + "\n");
    for (std::size_t i = 2; i < args.size(); ++i) say("[" + args[i] + "]\n");
    const DWORD errorType = ::GetFileType(::GetStdHandle(STD_ERROR_HANDLE));
    say(errorType == FILE_TYPE_CHAR ? "stderr device\n" : "stderr other\n");
    say("end\n");
    for (std::string line; std::getline(std::cin, line);) say("got " + line + "\n");
    return 0;
  }
  if (mode == "lines") {
    say("one\r\ntwo\nthr");
    ::Sleep(100);
    say("ee\n");
    ::Sleep(5000);
    return 0;
  }
  if (mode == "partial") {
    say("no line end");
    return 0;
  }
  if (mode == "flood") {
    say(std::string(1100000, 'x'));
    ::Sleep(5000);
    return 0;
  }
  if (mode == "grandchild") {
    // Leaves a process behind that holds the output open, then ends.
    say(std::to_string(startCopy(L"sleep")) + "\n");
    say("last\n");
    return 0;
  }
  if (mode == "sleep" || mode == "deaf") {
    ::Sleep(60000);
    return 0;
  }
  if (mode == "exit") return 0;
  if (mode == "echo-bytes") {
    // Copies its input to its output byte for byte.
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) std::fwrite(buffer, 1, n, stdout);
    std::fflush(stdout);
    return 0;
  }
  return 2;
}
