#include "engine/uci_text.h"

#include <charconv>

namespace tarn {
namespace {

std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
    std::size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <typename Int>
std::optional<Int> number(std::string_view text) {
  Int value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool isUciMoveText(std::string_view t) {
  if (t.size() != 4 && t.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (!file(t[0]) || !rank(t[1]) || !file(t[2]) || !rank(t[3])) return false;
  return t.size() == 4 || t[4] == 'b' || t[4] == 'n' || t[4] == 'q' || t[4] == 'r';
}

std::optional<EngineOption> parseOptionLine(std::string_view line) {
  if (line.size() > 4096) return std::nullopt;
  const auto t = tokens(line);
  if (t.size() < 5 || t[0] != "option" || t[1] != "name") return std::nullopt;
  std::size_t i = 2;
  std::string name;
  while (i < t.size() && t[i] != "type") {
    if (!name.empty()) name.push_back(' ');
    name.append(t[i]);
    ++i;
  }
  if (name.empty() || name.size() > 128 || !isPrintableAscii(name) || i + 1 >= t.size()) return std::nullopt;
  EngineOption option{name, lowerAscii(t[i + 1]), std::nullopt, std::nullopt, {}};
  if (option.type != "button" && option.type != "check" && option.type != "combo" && option.type != "spin" &&
      option.type != "string") {
    return std::nullopt;
  }
  for (i += 2; i < t.size(); ++i) {
    if ((t[i] == "min" || t[i] == "max") && i + 1 < t.size()) {
      auto value = number<std::int64_t>(t[i + 1]);
      if (!value) return std::nullopt;
      (t[i] == "min" ? option.min : option.max) = value;
      ++i;
    } else if (t[i] == "var" && i + 1 < t.size()) {
      if (t[i + 1].size() > 128) return std::nullopt;
      option.vars.emplace_back(t[i + 1]);
      ++i;
    }
  }
  if (option.min && option.max && *option.min > *option.max) return std::nullopt;
  return option;
}

std::optional<AnalysisLine> parseInfoLine(std::string_view line) {
  const auto t = tokens(line);
  if (t.empty() || t[0] != "info") return std::nullopt;
  AnalysisLine result;
  bool scored = false;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const std::string_view key = t[i];
    const bool hasValue = i + 1 < t.size();
    if (key == "string") break;  // free text to the end of the line
    if (key == "pv") {
      for (++i; i < t.size(); ++i) {
        if (isUciMoveText(t[i]) && result.pv.size() < 64) result.pv.emplace_back(t[i]);
      }
      break;
    }
    if (!hasValue) break;
    if (key == "depth") {
      auto v = number<std::int32_t>(t[++i]);
      if (!v || *v > 128) return std::nullopt;
      result.depth = *v;
    } else if (key == "seldepth") {
      auto v = number<std::int32_t>(t[++i]);
      if (v && *v <= 256) result.seldepth = *v;
    } else if (key == "multipv") {
      auto v = number<std::int32_t>(t[++i]);
      if (!v || *v < 1 || *v > 32) return std::nullopt;
      result.multipv = *v;
    } else if (key == "nodes" || key == "nps" || key == "time") {
      auto v = number<std::int64_t>(t[++i]);
      if (!v) return std::nullopt;
      if (key == "nps") {
        result.nps = *v;
      } else if (key == "nodes") {
        result.nodes = *v < 0 ? 0 : *v;
      } else {
        result.timeMs = *v < 0 ? 0 : *v;
      }
    } else if (key == "hashfull") {
      auto v = number<std::int32_t>(t[++i]);
      if (v && *v >= 0 && *v <= 1000) result.hashfull = *v;
    } else if (key == "score") {
      const std::optional<ScoreKind> kind = i + 2 < t.size() ? parseScoreKind(t[i + 1]) : std::nullopt;
      if (!kind) return std::nullopt;
      auto v = number<std::int32_t>(t[i + 2]);
      if (!v) return std::nullopt;
      result.score = Score{*kind, *v, ScoreBound::kExact};
      i += 2;
      if (i + 1 < t.size() && (t[i + 1] == "lowerbound" || t[i + 1] == "upperbound")) {
        result.score.bound = t[i + 1] == "lowerbound" ? ScoreBound::kLower : ScoreBound::kUpper;
        ++i;
      }
      scored = true;
    } else if (key == "wdl") {
      if (i + 3 >= t.size()) return std::nullopt;
      auto w = number<std::uint32_t>(t[i + 1]), d = number<std::uint32_t>(t[i + 2]), l = number<std::uint32_t>(t[i + 3]);
      i += 3;
      if (w && d && l && *w <= 1000 && *d <= 1000 && *l <= 1000 && *w + *d + *l == 1000) result.wdl = Wdl{*w, *d, *l};
    }
    // Other keys (tbhits, currmove, ...) and their values are passed over.
  }
  if (!scored || result.pv.empty()) return std::nullopt;
  return result;
}

std::optional<BestMove> parseBestmoveLine(std::string_view line) {
  const auto t = tokens(line);
  if (t.size() < 2 || t[0] != "bestmove") return std::nullopt;
  BestMove best;
  auto usable = [](std::string_view m) { return m != "(none)" && m != "0000" && isUciMoveText(m); };
  if (usable(t[1])) best.move = std::string(t[1]);
  if (t.size() == 4 && t[2] == "ponder" && usable(t[3])) best.ponder = std::string(t[3]);
  return best;
}

std::optional<std::string> buildPositionCommand(std::string_view fen, std::string_view historyRootFen,
                                                const std::vector<std::string>& historyMoves) {
  constexpr std::size_t kMaxCommand = 65536;
  auto safeFen = [](std::string_view f) { return !f.empty() && f.size() <= 256 && isPrintableAscii(f); };
  if (historyMoves.empty()) {
    if (!safeFen(fen)) return std::nullopt;
    return "position fen " + std::string(fen);
  }
  if (!safeFen(historyRootFen)) return std::nullopt;
  std::string command = "position fen " + std::string(historyRootFen) + " moves";
  for (const std::string& move : historyMoves) {
    if (!isUciMoveText(move)) return std::nullopt;
    command += ' ' + move;
    if (command.size() > kMaxCommand) return std::nullopt;
  }
  return command;
}

std::string buildGoCommand(std::uint32_t depth, std::uint32_t moveTimeMs, std::int32_t nodeLimit,
                           const std::vector<std::string>& searchmoves) {
  std::string command;
  if (nodeLimit >= 1) {
    command = "go nodes " + std::to_string(nodeLimit);
  } else {
    command = "go depth " + std::to_string(depth);
    if (moveTimeMs >= 1) command += " movetime " + std::to_string(moveTimeMs);
  }
  if (!searchmoves.empty()) {
    command += " searchmoves";
    for (const std::string& m : searchmoves) command += ' ' + m;
  }
  return command;
}

}  // namespace tarn
