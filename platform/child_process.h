// A child program with pipes on its standard input and output. Its standard
// error goes to the null device, it runs in its own process group, and it dies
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

  // Starts the program; throws std::runtime_error "<call> failed (errno N)".
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `data`; false when the child no longer reads its input.
  bool write(std::string_view data);
  // Closes the child's standard input (it sees end of file).
  void closeInput();
  // Appends what is available on the child's standard output, waiting at most
  // `timeoutMs` for the first byte. Closed: the child closed its output.
  ReadStatus read(std::string& out, int timeoutMs);
  // Waits up to `timeoutMs` for the child to end; its exit status, or
  // 128 + signal number when a signal ended it; nullopt while it still runs.
  std::optional<int> wait(int timeoutMs);
  // Kills the child's whole process group and reaps it.
  void kill();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::optional<int> status_;
};

}  // namespace tarn::platform
