// The host's exception classes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarn {

// Standard input ended cleanly before a new frame began.
class EndOfInput : public std::runtime_error {
 public:
  EndOfInput() : std::runtime_error("native messaging input closed") {}
};

// A malformed frame on input or an unwritable frame on output; ends host mode.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure that reaches the browser as an `error` message: its code, its
// English message (what()) and whether trying again may help.
class AnsweredError : public std::runtime_error {
 public:
  AnsweredError(std::string code, const std::string& message, bool retryable)
      : std::runtime_error(message), code_(std::move(code)), retryable_(retryable) {}
  const std::string& code() const { return code_; }
  bool retryable() const { return retryable_; }

 private:
  std::string code_;
  bool retryable_;
};

// A refusal of a message or request; never ends host mode.
class ProtocolError : public AnsweredError {
 public:
  using AnsweredError::AnsweredError;
};

// The code and message of a run that was cancelled.
inline constexpr std::string_view kCancelledCode = "CANCELLED";
inline constexpr std::string_view kCancelledMessage = "Native analysis was canceled";

}  // namespace tarn
