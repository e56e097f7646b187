// A Lichess Cloud Eval answer against the request it answers. The first line
// is the asked FEN, the rest the 200 body. The parser refuses with its own,
// the JSON or the chess error; an answer it takes has 1 to 5 lines of legal
// moves from the asked position, the best move first.
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/moves.h"
#include "fuzz/fuzz_check.h"
#include "json/value.h"
#include "lichess/cloud_eval.h"

using tarn::fuzz::check;
namespace chess = tarn::chess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(text.find('\n'), text.size());
  const std::string_view fen = text.substr(0, lineEnd);
  const std::string_view body = text.substr(std::min(lineEnd + 1, text.size()));

  tarn::lichess::parseRetryAfter(fen);
  tarn::lichess::percentEncode(body);
  tarn::AnalysisRequest request;
  request.id = "fuzz:baseline";
  request.fen = std::string(fen);
  request.sideToMove = fen.find(" b ") != std::string_view::npos ? chess::kBlack : chess::kWhite;
  request.engine = tarn::EngineId::kStockfish;
  request.depth = 20;
  request.multiPv = 5;
  request.purpose = "position";
  try {
    tarn::lichess::cloudEvalUrl(fen, request.multiPv);
  } catch (const tarn::lichess::Error&) {
  }
  try {
    const tarn::lichess::CloudEvaluation evaluation =
        tarn::lichess::parseCloudEvalResponse(body, request, tarn::lichess::CloudEvalClient::kMaxBodyBytes);
    const tarn::AnalysisOutput& output = evaluation.output;
    check(!output.lines.empty() && output.lines.size() <= 5, "an answer has 1 to 5 lines");
    check(!output.lines.front().pv.empty() && output.bestMove == output.lines.front().pv.front(),
          "the best move opens the first line");
    const chess::Position asked = chess::parseFen(fen);
    for (const tarn::AnalysisLine& line : output.lines) {
      check(line.score.isExact(), "a cloud score is exact");
      chess::Position position = asked;
      for (const std::string& move : line.pv) {
        const auto legal = chess::parseUciMove(position, move);
        check(legal.has_value(), "every move of a line is legal where it is played");
        position = chess::applyMove(position, *legal);
      }
    }
  } catch (const tarn::lichess::Error&) {
  } catch (const tarn::json::Error&) {
  } catch (const chess::Error&) {
  }
  return 0;
}
