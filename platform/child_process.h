// A child program with pipes on its standard input and output. Its standard
// error goes to the null device, it runs in its own process group (on
// Windows: a job object that kills its processes when closed), and it dies
// with the host: when this object is destroyed or the host process ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::platform {

struct ChildOptions {
  std::string executable;             // absolute path, run as is (no search)
  std::vector<std::string> arguments;  // without the program name
  std::string workingDirectory;        // empty: the host's own
  bool keepStandardError = false;      // tools only: pass the host's standard error through
};

class ChildProcess {
 public:
  enum class ReadStatus { Data, Timeout, Closed };

  // The system call named in a writeAll failure, and the error number of a
  // write after closeInput.
#if defined(_WIN32)
  static constexpr const char* kWriteCall = "WriteFile";
  static constexpr int kClosedInputError = 6;  // ERROR_INVALID_HANDLE
#else
  static constexpr const char* kWriteCall = "write";
  static constexpr int kClosedInputError = 9;  // EBADF
#endif

  // Starts the program; throws std::runtime_error "<call> failed (errno N)"
  // ("<call> failed (Windows error N)" on Windows).
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `data`: 0, or the error number of the write that failed
  // (EPIPE, or Windows error 232 or 109, once the child no longer reads its
  // input; EBADF, or Windows error 6, after closeInput).
  int writeAll(std::string_view data);
  // Closes the child's standard input (it sees end of file).
  void closeInput();
  // Appends what is available on the child's standard output, waiting at most
  // `timeoutMs` for the first byte. Closed: the child closed its output, or
  // it has ended and all it wrote has been taken (a process it started may
  // still hold the output open: the child's end is watched as well).
  ReadStatus read(std::string& out, int timeoutMs);
  // Waits up to `timeoutMs` for the child to end; its exit status, or
  // 128 + signal number when a signal ended it (on Windows: the exit code);
  // nullopt while it still runs.
  std::optional<int> wait(int timeoutMs);
  // Kills the child's whole process group, also after the child itself has
  // ended, and reaps the child.
  void kill();
  int pid() const { return pid_; }

 private:
#if defined(_WIN32)
  void* job_ = nullptr;  // handles
  void* process_ = nullptr;
  void* input_ = nullptr;
  void* output_ = nullptr;
  int pid_ = -1;
  std::optional<int> status_;
#else
  // The exit status once the child has ended, without reaping it: an
  // unreaped child keeps its process group id from being reused.
  std::optional<int> peekExit();

  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int exitWatch_ = -1;  // a process descriptor that polls readable once the child ends; -1 where unsupported
  std::optional<int> status_;
  bool reaped_ = false;
#endif
};

}  // namespace tarn::platform
