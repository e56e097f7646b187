#include <windows.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/child_process.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace tarn::platform {
namespace {

// How often waiting for output looks at the pipe and at the child.
constexpr DWORD kPollIntervalMs = 5;
constexpr DWORD kReadChunkBytes = 65536;
// Room in each pipe: an engine that prints fast is not held up by the host's
// polling, which reads up to this much at a time.
constexpr DWORD kPipeBytes = 65536;

[[noreturn]] void fail(const char* call) { throw std::runtime_error(systemCallFailure(call)); }

void closeIfOpen(void*& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// Every handle opened while starting a child; those not handed over to the
// ChildProcess are closed when starting ends, successfully or not.
struct StartHandles {
  void* childInput = nullptr;   // the child's standard input (read end)
  void* hostInput = nullptr;    // what the host writes to
  void* childOutput = nullptr;  // the child's standard output (write end)
  void* hostOutput = nullptr;   // what the host reads from
  void* childError = nullptr;
  void* job = nullptr;
  void* process = nullptr;
  void* thread = nullptr;
  std::vector<unsigned char> attributeStorage;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;

  ~StartHandles() {
    if (attributes) ::DeleteProcThreadAttributeList(attributes);
    for (void** h : {&childInput, &hostInput, &childOutput, &hostOutput, &childError, &thread, &process, &job}) {
      closeIfOpen(*h);
    }
  }
};

// One argument as the Microsoft C run-time splits the command line:
// quoted, with a backslash run doubled before a quote and at the end.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

void makeInheritablePipe(void*& readEnd, void*& writeEnd) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, kPipeBytes)) fail("CreatePipe");
}

void keepFromChild(void* handle) {
  if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) fail("SetHandleInformation");
}

void* inheritableStandardError(bool keep) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!keep) {
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) fail("Open NUL");
    return nul;
  }
  HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    fail("DuplicateHandle");
  }
  return copy;
}

void* killOnCloseJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) fail("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    fail("SetInformationJobObject");
  }
  return job;
}

// An attribute list naming exactly the handles the child inherits.
void inheritOnly(StartHandles& h, void** handles, std::size_t count) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  h.attributeStorage.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(h.attributeStorage.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) fail("InitializeProcThreadAttributeList");
  h.attributes = list;
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(void*),
                                   nullptr, nullptr)) {
    fail("UpdateProcThreadAttribute");
  }
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  const std::wstring executable = widen(options.executable);
  std::wstring commandLine;
  appendQuoted(commandLine, executable);
  for (const std::string& argument : options.arguments) {
    commandLine.push_back(L' ');
    appendQuoted(commandLine, widen(argument));
  }
  const std::wstring workingDirectory = widen(options.workingDirectory);

  StartHandles h;
  makeInheritablePipe(h.childInput, h.hostInput);
  keepFromChild(h.hostInput);
  makeInheritablePipe(h.hostOutput, h.childOutput);
  keepFromChild(h.hostOutput);
  h.childError = inheritableStandardError(options.keepStandardError);
  h.job = killOnCloseJob();
  void* inherited[] = {h.childInput, h.childOutput, h.childError};
  inheritOnly(h, inherited, 3);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = h.childInput;
  startup.StartupInfo.hStdOutput = h.childOutput;
  startup.StartupInfo.hStdError = h.childError;
  startup.lpAttributeList = h.attributes;
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so nothing it starts escapes the job.
  if (!::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup.StartupInfo, &info)) {
    fail("CreateProcessW");
  }
  h.process = info.hProcess;
  h.thread = info.hThread;
  if (!::AssignProcessToJobObject(h.job, h.process)) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(h.process, 1);
    ::SetLastError(error);
    fail("AssignProcessToJobObject");
  }
  if (::ResumeThread(h.thread) == static_cast<DWORD>(-1)) {
    const DWORD error = ::GetLastError();
    ::TerminateJobObject(h.job, 1);
    ::SetLastError(error);
    fail("ResumeThread");
  }
  pid_ = static_cast<int>(info.dwProcessId);
  std::swap(job_, h.job);
  std::swap(process_, h.process);
  std::swap(input_, h.hostInput);
  std::swap(output_, h.hostOutput);
}

ChildProcess::~ChildProcess() {
  kill();
  closeIfOpen(output_);
  closeIfOpen(input_);
  closeIfOpen(process_);
  closeIfOpen(job_);
}

int ChildProcess::writeAll(std::string_view data) {
  while (!data.empty()) {
    if (input_ == nullptr) return kClosedInputError;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(input_, data.data(), chunk, &written, nullptr)) return static_cast<int>(::GetLastError());
    if (written == 0) return ERROR_WRITE_FAULT;
    data.remove_prefix(written);
  }
  return 0;
}

void ChildProcess::closeInput() { closeIfOpen(input_); }

ChildProcess::ReadStatus ChildProcess::read(std::string& out, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  if (output_ == nullptr) return ReadStatus::Closed;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Takes what waits in the pipe: Data, Closed when the writing side is gone,
  // nullopt when the pipe is empty.
  auto takeWaiting = [&]() -> std::optional<ReadStatus> {
    DWORD waiting = 0;
    if (!::PeekNamedPipe(output_, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) {
        closeIfOpen(output_);
        return ReadStatus::Closed;
      }
      fail("PeekNamedPipe");
    }
    if (waiting == 0) return std::nullopt;
    char buffer[kReadChunkBytes];
    DWORD got = 0;
    if (!::ReadFile(output_, buffer, std::min<DWORD>(waiting, kReadChunkBytes), &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) {
        closeIfOpen(output_);
        return ReadStatus::Closed;
      }
      fail("ReadFile");
    }
    out.append(buffer, got);
    return ReadStatus::Data;
  };
  for (;;) {
    if (auto status = takeWaiting()) return *status;
    // Nothing to read: a child that has ended will write nothing more, even
    // while a process it started keeps the output open. What it wrote just
    // before ending is taken first.
    if (::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
      if (auto status = takeWaiting()) return *status;
      closeIfOpen(output_);
      return ReadStatus::Closed;
    }
    const auto now = Clock::now();
    if (now >= deadline) return ReadStatus::Timeout;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    ::Sleep(static_cast<DWORD>(std::clamp<long long>(left, 1, kPollIntervalMs)));
  }
}

std::optional<int> ChildProcess::wait(int timeoutMs) {
  if (status_) return status_;
  if (process_ == nullptr) return std::nullopt;
  if (::WaitForSingleObject(process_, static_cast<DWORD>(std::max(timeoutMs, 0))) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) fail("GetExitCodeProcess");
  status_ = static_cast<int>(code);
  return status_;
}

void ChildProcess::kill() {
  if (job_ == nullptr) return;
  // The job holds the child and everything it started, also after the child
  // itself has ended.
  ::TerminateJobObject(job_, 1);
  if (process_ != nullptr && ::WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 && !status_) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process_, &code)) status_ = static_cast<int>(code);
  }
}

}  // namespace tarn::platform
