// Positions, requests and service answers shared by the cloud client tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis.h"

namespace tarn::lichess::fixtures {

inline constexpr std::string_view kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline constexpr std::string_view kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
inline constexpr std::string_view kCastling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
inline constexpr std::string_view kBlackCastling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";

inline AnalysisRequest request(std::string_view fen, std::int32_t multiPv = 1) {
  AnalysisRequest r;
  r.id = "req-1:baseline";
  r.fen = std::string(fen);
  r.sideToMove = fen.find(" b ") != std::string_view::npos ? chess::kBlack : chess::kWhite;
  r.engine = EngineId::kStockfish;
  r.depth = 20;
  r.multiPv = multiPv;
  r.purpose = "position";
  return r;
}

// A service answer: `pvs` is the JSON text of the lines array.
inline std::string answer(std::string_view fen, std::string_view pvs, long long depth = 40, long long knodes = 120000) {
  return R"({"fen":")" + std::string(fen) + R"(","knodes":)" + std::to_string(knodes) + R"(,"depth":)" +
         std::to_string(depth) + R"(,"pvs":)" + std::string(pvs) + "}";
}

inline const std::string kStartAnswer =
    answer(kStart, R"([{"moves":"e2e4 e7e5 g1f3","cp":18},{"moves":"d2d4 d7d5","cp":17}])");

// A 200 answer the client must refuse, with the text it refuses it with.
struct RefusedAnswer {
  std::string_view fen;
  std::string body;
  std::string message;
};

inline std::string pvsOfSix() {
  std::string pvs = "[";
  for (int i = 0; i < 6; ++i) pvs += std::string(i ? "," : "") + R"({"moves":"e2e4","cp":1})";
  return pvs + "]";
}

inline std::string moves(int count, std::string_view move) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(i ? " " : "") + std::string(move);
  return text;
}

inline std::vector<RefusedAnswer> refusedAnswers() {
  const std::string start = std::string(kStart);
  return {
      {kStart, "[]", "Cloud Eval response root is not an object"},
      {kStart, R"({"depth":1,"knodes":1,"pvs":[]})", "Cloud Eval JSON is missing 'fen'"},
      {kStart, R"({"fen":5,"depth":1,"knodes":1,"pvs":[]})", "Cloud Eval 'fen' is not a string"},
      {kStart, answer("", R"([{"moves":"e2e4","cp":1}])"), "Cloud Eval returned an invalid FEN"},
      {kStart, answer(" \\t", R"([{"moves":"e2e4","cp":1}])"), "Cloud Eval returned an invalid FEN"},
      {kStart, answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", R"([{"moves":"e2e4","cp":1}])"),
       "Cloud Eval response FEN has an unsupported field count"},
      {kStart, answer(start + " extra", R"([{"moves":"e2e4","cp":1}])"),
       "Cloud Eval response FEN has an unsupported field count"},
      {kStart, answer(kAfterE4, R"([{"moves":"e2e4","cp":1}])"), "Cloud Eval response FEN does not match the request"},
      {kStart, answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq -", R"([{"moves":"e2e4","cp":1}])"),
       "Cloud Eval response FEN does not match the request"},
      {kStart, answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", R"([{"moves":"e2e4","cp":1}])"),
       "Cloud Eval response FEN does not match the request"},
      {kStart, answer("8/8/8/8/8/8/8/8", R"([{"moves":"e2e4","cp":1}])"),
       "Cloud Eval response FEN does not match the request"},
      {kStart, R"({"fen":")" + start + R"(","knodes":1,"pvs":[]})", "Cloud Eval JSON is missing 'depth'"},
      {kStart, R"({"fen":")" + start + R"(","depth":"40","knodes":1,"pvs":[]})",
       "Cloud Eval 'depth' is not an integer"},
      {kStart, R"({"fen":")" + start + R"(","depth":40.0,"knodes":1,"pvs":[]})",
       "Cloud Eval 'depth' is not an integer"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1}])", -1), "Cloud Eval 'depth' is outside range"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1}])", 2147483648LL), "Cloud Eval 'depth' is outside range"},
      {kStart, R"({"fen":")" + start + R"(","depth":1,"pvs":[]})", "Cloud Eval JSON is missing 'knodes'"},
      {kStart, R"({"fen":")" + start + R"(","depth":1,"knodes":1.5,"pvs":[]})",
       "Cloud Eval 'knodes' is not an integer"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1}])", 1, -1), "Cloud Eval 'knodes' is outside range"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1}])", 1, 9223372036854776LL),
       "Cloud Eval 'knodes' is outside range"},
      {kStart, R"({"fen":")" + start + R"(","depth":1,"knodes":1})", "Cloud Eval JSON is missing 'pvs'"},
      {kStart, answer(kStart, "{}"), "Cloud Eval 'pvs' must contain between 1 and 5 entries"},
      {kStart, answer(kStart, "[]"), "Cloud Eval 'pvs' must contain between 1 and 5 entries"},
      {kStart, answer(kStart, pvsOfSix()), "Cloud Eval 'pvs' must contain between 1 and 5 entries"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1},"e2e4"])"), "Cloud Eval PV is not an object"},
      {kStart, answer(kStart, R"([{"cp":1}])"), "Cloud Eval JSON is missing 'moves'"},
      {kStart, answer(kStart, R"([{"moves":["e2e4"],"cp":1}])"), "Cloud Eval PV 'moves' is not a string"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1,"mate":2}])"),
       "Cloud Eval PV must contain exactly one of 'cp' or 'mate'"},
      {kStart, answer(kStart, R"([{"moves":"e2e4"}])"), "Cloud Eval PV must contain exactly one of 'cp' or 'mate'"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":"35"}])"), "Cloud Eval PV score is not an integer"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":3.5}])"), "Cloud Eval PV score is not an integer"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","mate":null}])"), "Cloud Eval PV score is not an integer"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","mate":0}])"), "Cloud Eval PV mate distance cannot be zero"},
      {kAfterE4, answer(kAfterE4, R"([{"moves":"e7e5","cp":-9223372036854775808}])"),
       "Cloud Eval score cannot be negated safely"},
      {kAfterE4, answer(kAfterE4, R"([{"moves":"e7e5","cp":-2147483648}])"),
       "Cloud Eval score is outside AnalysisOutput range"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":2147483648}])"),
       "Cloud Eval score is outside AnalysisOutput range"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","mate":-9223372036854775808}])"),
       "Cloud Eval score is outside AnalysisOutput range"},
      {kStart, answer(kStart, R"([{"moves":"","cp":1}])"), "Cloud Eval PV moves string is empty or oversized"},
      {kStart, answer(kStart, R"([{"moves":" \t ","cp":1}])"), "Cloud Eval PV has an unsupported move count"},
      {kStart, answer(kStart, R"([{"moves":")" + moves(257, "a1a1") + R"(","cp":1}])"),
       "Cloud Eval PV has an unsupported move count"},
      {kStart, answer(kStart, R"([{"moves":"e2e4 e7e5 e1e3","cp":1}])"),
       "Cloud Eval PV 1 contains an illegal move at ply 3"},
      {kStart, answer(kStart, R"([{"moves":"e2e4","cp":1},{"moves":"e7e5","cp":1}])"),
       "Cloud Eval PV 2 contains an illegal move at ply 1"},
      {kStart, answer(kStart, R"([{"moves":"e2e4 E7E5","cp":1}])"),
       "Cloud Eval PV 1 contains an illegal move at ply 2"},
      {kStart, answer(kStart, R"([{"moves":"e2e4 e7e5 e1h1","cp":1}])"),
       "Cloud Eval PV 1 contains an illegal move at ply 3"},
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1",
       answer("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1", R"([{"moves":"e1h1","cp":1}])"),
       "Cloud Eval PV 1 contains an illegal move at ply 1"},
  };
}

}  // namespace tarn::lichess::fixtures
