#include "wire/engine_failure_codes.h"

#include <gtest/gtest.h>

#include <string_view>

#include "protocol/output_channel.h"
#include "scene/request/request.h"
#include "wire/scene_writer.h"

namespace tarn::wire {
namespace {

// The codes the browser has always been answered with, one per kind.
struct CodeCase {
  EngineFailureKind kind;
  std::string_view code;
};
constexpr CodeCase kCases[] = {
    {EngineFailureKind::kNotInstalled, "engine_not_installed"},
    {EngineFailureKind::kStockfishNotInstalled, "stockfish_not_installed"},
    {EngineFailureKind::kLc0NotInstalled, "lc0_not_installed"},
    {EngineFailureKind::kMaiaNotInstalled, "maia_not_installed"},
    {EngineFailureKind::kStartFailed, "engine_start_failed"},
    {EngineFailureKind::kExited, "engine_exited"},
    {EngineFailureKind::kIoFailed, "engine_io_failed"},
    {EngineFailureKind::kTimeout, "engine_timeout"},
    {EngineFailureKind::kIncompatible, "engine_incompatible"},
    {EngineFailureKind::kProtocolError, "engine_protocol_error"},
    {EngineFailureKind::kBelowEvidenceFloor, "move_grade_search_quality"},
    {EngineFailureKind::kSelfTestFailed, "engine_self_test_failed"},
};

TEST(EngineFailureCodes, EachKindKeepsItsBrowserCode) {
  for (const CodeCase& c : kCases) EXPECT_EQ(errorCode(c.kind), c.code) << static_cast<int>(c.kind);
}

class LastFrame : public FrameSink {
 public:
  bool write(std::string_view payload) override {
    last = std::string(payload);
    return true;
  }
  std::string last;
};

TEST(EngineFailureCodes, TheWriterAnswersAFailureWithItsCodeMessageAndRetryFlag) {
  LastFrame sink;
  {
    OutputChannel output(sink);
    SceneWriter writer(output);
    scene::SceneRequest request;
    request.requestId = "r1";
    writer.postEngineFailure("m1", request,
                             EngineFailure(EngineFailureKind::kTimeout, "Native engine analysis timed out", true));
    output.stop();
  }
  EXPECT_EQ(sink.last, R"({"code":"engine_timeout","message":"Native engine analysis timed out","messageId":"m1",)"
                       R"("requestId":"r1","retryable":true,"type":"error","version":2})");
}

}  // namespace
}  // namespace tarn::wire
