// tarn-cloud [--base-url URL --ca-file FILE] "<FEN>" [multiPv]: asks the cloud
// evaluation service once and prints what came back. The exit status is the
// result kind: 0 found, 1 none stored, 2 rate limited, 3 not answered,
// 4 failure (transport failures included); 64 for a usage error.
#include <cstdio>
#include <string>
#include <string_view>

#include "lichess/cloud_eval.h"

namespace {

constexpr const char* kKindNames[] = {"found", "none-stored", "rate-limited", "not-answered", "failure"};

int usage() {
  std::fprintf(stderr, "usage: tarn-cloud [--base-url URL --ca-file FILE] \"<FEN>\" [multiPv 1..5]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarn;
  std::string baseUrl(lichess::kCloudEvalBaseUrl), caFile;
  int i = 1;
  for (; i + 1 < argc && std::string_view(argv[i]).starts_with("--"); i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--base-url") {
      baseUrl = argv[i + 1];
    } else if (flag == "--ca-file") {
      caFile = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (argc - i < 1 || argc - i > 2) return usage();
  AnalysisRequest request;
  request.id = "tarn-cloud";
  request.fen = argv[i];
  request.sideToMove = request.fen.find(" b ") != std::string::npos ? chess::kBlack : chess::kWhite;
  request.engine = EngineId::kStockfish;
  request.purpose = "position";
  if (argc - i == 2) {
    const std::string count = argv[i + 1];
    if (count.size() != 1 || count[0] < '1' || count[0] > '5') return usage();
    request.multiPv = count[0] - '0';
  }

  lichess::CloudEvalClient client(baseUrl, caFile);
  const lichess::CloudEvalResult result = client.evaluate(request);
  const auto kind = static_cast<int>(result.kind);
  std::printf("kind %d (%s), HTTP %u\n%s\n", kind, kKindNames[kind], result.httpStatus, result.message.c_str());
  if (result.retryAfterSeconds) std::printf("retry after %lld s\n", static_cast<long long>(*result.retryAfterSeconds));
  if (result.output) {
    std::printf("%s, depth %d, %lld nodes\n", result.output->engineName.c_str(), result.output->depth,
                static_cast<long long>(result.output->nodes));
    for (const AnalysisLine& line : result.output->lines) {
      std::printf("%d: %s %d", line.multipv, std::string(scoreKindName(line.score.kind)).c_str(), line.score.value);
      for (const std::string& move : line.pv) std::printf(" %s", move.c_str());
      std::printf("\n");
    }
  }
  return kind;
}
