// Routes each incoming frame by its message type and answers what the host
// answers itself.
#pragma once

#include <string>
#include <string_view>

#include "host/output_channel.h"

namespace tarn {

class Dispatcher {
 public:
  enum class Next { Continue, Shutdown };

  explicit Dispatcher(OutputChannel& output) : output_(output) {}

  // Handles one payload. Refusals are answered with an `error` message here;
  // anything else thrown ends host mode. `messageId` is set to the envelope's
  // as soon as it is known, for the caller's last-resort error reply.
  Next handle(std::string_view payload, std::string& messageId);

 private:
  Next route(std::string_view payload, std::string& messageId);

  OutputChannel& output_;
  bool handshakeDone_ = false;
};

}  // namespace tarn
