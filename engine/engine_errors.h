// Failures of engine work, shared by discovery, the engine process and the
// analysis runs. A stop on request is no failure: it surfaces as Canceled
// (platform/cancel_token.h).
#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// What went wrong with an engine. The wire edge names each kind for the
// browser (wire/engine_failure_codes.h).
enum class EngineFailureKind {
  kNotInstalled,           // the selected executable is missing
  kStockfishNotInstalled,  // no Stockfish build runs on this processor
  kLc0NotInstalled,
  kMaiaNotInstalled,
  kStartFailed,
  kExited,
  kIoFailed,
  kTimeout,
  kIncompatible,        // an option the search needs is not offered
  kProtocolError,       // unsafe input for the engine, or output that breaks UCI
  kBelowEvidenceFloor,  // a grading search came back too shallow to grade with
  kSelfTestFailed,
};

// An engine could not do what was asked: its kind, an English message
// (what()) and whether trying again may help.
class EngineFailure : public std::runtime_error {
 public:
  EngineFailure(EngineFailureKind kind, const std::string& message, bool retryable)
      : std::runtime_error(message), kind_(kind), retryable_(retryable) {}
  EngineFailureKind kind() const { return kind_; }
  bool retryable() const { return retryable_; }

 private:
  EngineFailureKind kind_;
  bool retryable_;
};

}  // namespace tarn
