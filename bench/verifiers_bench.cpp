// verifiers_bench [tactics file]: runs the forced-mate and material verifiers,
// as they were (full-width searches) and as they are, over full-board
// tactics whose truth Stockfish confirmed (bench/data/tactics.txt, made by
// bench/find_tactics.py) and prints one row per case and verifier, then a
// summary: proved / refuted / unknown, nodes and time. For a material case it
// also asks Stockfish for its own line of the move (searchmoves, at the host's
// default depth) and shows what the host decides: proved by the verifier and
// backed by the engine's line (engineLineKeepsGain).
//   verifiers_bench [tactics file [engine depth]]
//   verifiers_bench "<FEN>" <uci> mate|gain <N>   one case, both verifiers
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engine_support.h"
#include "bench/legacy_verifiers.h"
#include "bench/raw_engine.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "engine/uci_text.h"
#include "grading/engine_line_gain.h"
#include "grading/verifiers.h"
#include "scene/request/request.h"
#include "tactics/replay_line.h"

namespace {

using namespace tarn;

struct Case {
  std::string name;
  std::string fen;
  std::string move;
  bool mate = false;
  std::int32_t value = 0;
  std::string expected;  // "proved" or "refuted"
};

struct Run {
  VerifierStatus status = VerifierStatus::kUnknown;
  std::int64_t nodes = 0;
  double ms = 0;
};

const char* statusWord(VerifierStatus s) {
  switch (s) {
    case VerifierStatus::kProven: return "proved";
    case VerifierStatus::kRefuted: return "refuted";
    default: return "unknown";
  }
}

template <typename F>
Run timed(F&& verify) {
  // The best of three runs: the machine is shared.
  Run best;
  best.ms = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto [status, nodes] = verify();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best.ms) best = Run{status, nodes, ms};
  }
  return best;
}

Run runCase(const Case& c, bool legacy) {
  const chess::Position position = chess::parseFen(c.fen);
  const chess::Move move = *chess::parseUciMove(position, c.move);
  const CancelToken cancel;
  return timed([&]() -> std::pair<VerifierStatus, std::int64_t> {
    if (c.mate) {
      const ForcedMateResult r = legacy ? legacy::verifyForcedMate(position, move, c.value, cancel)
                                        : verifyForcedMate(position, move, c.value, cancel);
      return {r.status, r.nodes};
    }
    const MaterialGainResult r = legacy ? legacy::verifyMaterialGain(position, move, c.value, kMaterialGainDepth, cancel)
                                        : verifyMaterialGain(position, move, c.value, kMaterialGainDepth, cancel);
    return {r.status, r.nodes};
  });
}

std::vector<Case> readCases(const std::string& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string f; std::getline(parts, f, '|');) fields.push_back(f);
    if (fields.size() != 5) continue;
    Case c{fields[0], fields[1], fields[2], false, 0, ""};
    c.mate = fields[3].rfind("mate", 0) == 0;
    c.value = std::stoi(fields[3].substr(5));
    c.expected = fields[4];
    cases.push_back(c);
  }
  return cases;
}

// The engine's own line for one move: Stockfish restricted to it, searched
// to the depth the host asks for by default.
class EngineLines {
 public:
  static constexpr int kThreads = 1;
  static constexpr int kHashMb = 64;

  explicit EngineLines(const std::string& path) : engine_(path) {
    engine_.write("uci\n");
    engine_.waitFor("uciok");
    engine_.write("setoption name Threads value " + std::to_string(kThreads) + "\nsetoption name Hash value " +
                  std::to_string(kHashMb) + "\nisready\n");
    engine_.waitFor("readyok");
  }
  ~EngineLines() { engine_.quit(); }

  // The last exact first line of the search; nullopt when there was none.
  std::optional<AnalysisLine> lineFor(const std::string& fen, const std::string& move, int depth, double& ms) {
    engine_.write("ucinewgame\nisready\n");
    engine_.waitFor("readyok");
    const auto start = std::chrono::steady_clock::now();
    engine_.write("position fen " + fen + "\n" + buildGoCommand(static_cast<std::uint32_t>(depth), 0, 0, {move}) +
                  "\n");
    std::optional<AnalysisLine> last;
    for (;;) {
      const std::string text = engine_.readLine("bestmove");
      if (text.rfind("bestmove", 0) == 0) break;
      std::optional<AnalysisLine> line = parseInfoLine(text);
      if (line && line->multipv == 1 && line->score.isExact()) last = std::move(line);
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return last;
  }

 private:
  bench::RawEngine engine_;
};

struct EngineVerdict {
  std::optional<AnalysisLine> line;
  std::int32_t endGain = 0;
  bool keepsGain = false;
  double ms = 0;
};

EngineVerdict askEngine(EngineLines& engine, const Case& c, int depth) {
  EngineVerdict v;
  v.line = engine.lineFor(c.fen, c.move, depth, v.ms);
  if (!v.line) return v;
  const chess::Position position = chess::parseFen(c.fen);
  const std::vector<ReplayedPly> plies = replayLine(position, v.line->pv, position.sideToMove);
  v.endGain = plies.empty() ? 0 : plies.back().materialGain;
  v.keepsGain = engineLineKeepsGain(position, *v.line, c.value);
  return v;
}

std::string scoreText(const AnalysisLine& line) {
  return (line.score.isMate() ? "#" : "") + std::to_string(line.score.value);
}

struct Tally {
  int proved = 0, refuted = 0, unknown = 0;
  double worstMs = 0;
  std::int64_t worstNodes = 0;
  void add(const Run& r) {
    (r.status == VerifierStatus::kProven ? proved : r.status == VerifierStatus::kRefuted ? refuted : unknown)++;
    worstMs = std::max(worstMs, r.ms);
    worstNodes = std::max(worstNodes, r.nodes);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases;
  if (argc == 5 && std::string(argv[3]) == "gain") {
    // One material case: its line too.
    const chess::Position position = chess::parseFen(argv[1]);
    const MaterialGainResult r = verifyMaterialGain(position, *chess::parseUciMove(position, argv[2]),
                                                    std::atoi(argv[4]), kMaterialGainDepth, CancelToken());
    std::printf("%s gain %d nodes %lld line", statusWord(r.status), r.gain, static_cast<long long>(r.nodes));
    for (std::size_t i = 0; i < r.lineLength; ++i) std::printf(" %s", chess::moveToUci(r.line[i]).c_str());
    std::printf("\n");
  }
  if (argc == 5) {
    cases.push_back(Case{"case", argv[1], argv[2], std::string(argv[3]) == "mate", std::atoi(argv[4]), "?"});
  } else {
    cases = readCases(argc == 2 || argc == 3 ? argv[1] : TARN_BENCH_DATA_DIR "/tactics.txt");
  }
  if (cases.empty()) {
    std::fprintf(stderr, "usage: verifiers_bench [tactics file [engine depth]] | \"<FEN>\" <uci> mate|gain <N>\n");
    return 64;
  }
  const std::string stockfish = bench::stockfishPath();
  // The depth of the host's analyses when the browser leaves it as it is.
  const int engineDepth = argc == 3 ? std::atoi(argv[2]) : scene::SceneEnginePreferences{}.depth;
  std::optional<EngineLines> engine;
  if (!stockfish.empty()) engine.emplace(stockfish);
  std::printf("material cases also ask %s for its line of the move: go depth %d searchmoves <move>\n\n",
              stockfish.empty() ? "(no Stockfish found, so nobody)" : stockfish.c_str(), engineDepth);
  std::printf("%-26s %-6s %-8s %-8s | %-8s %7s %8s | %-8s %7s %8s | %6s %5s %7s %-8s\n", "case", "claim", "",
              "expected", "before", "nodes", "ms", "after", "nodes", "ms", "engine", "gain", "ms", "host");
  // [mate?][true?][before/after/with the engine's line]
  Tally tallies[2][2][3];
  std::vector<std::string> engineLines;
  double engineWorstMs = 0;
  for (const Case& c : cases) {
    const Run before = runCase(c, true);
    const Run after = runCase(c, false);
    const std::string claim = (c.mate ? "#" : "+") + std::to_string(c.value);
    std::printf("%-26s %-6s %-8s %-8s | %-8s %7lld %8.2f | %-8s %7lld %8.2f |", c.name.c_str(), claim.c_str(),
                c.mate ? "mate" : "material", c.expected.c_str(), statusWord(before.status),
                static_cast<long long>(before.nodes), before.ms, statusWord(after.status),
                static_cast<long long>(after.nodes), after.ms);
    const bool truth = c.expected != "refuted";
    tallies[c.mate][truth][0].add(before);
    tallies[c.mate][truth][1].add(after);
    if (c.mate || !engine) {
      std::printf("\n");
      continue;
    }
    // The host shows a proved material line only when the engine's own line
    // keeps the gain; a line it does not keep is no forced line at all.
    const EngineVerdict v = askEngine(*engine, c, engineDepth);
    engineWorstMs = std::max(engineWorstMs, v.ms);
    Run host = after;
    if (!v.keepsGain) host.status = VerifierStatus::kRefuted;
    tallies[c.mate][truth][2].add(host);
    std::printf(" %6s %5d %7.0f %-8s\n", v.line ? scoreText(*v.line).c_str() : "-", v.endGain, v.ms,
                statusWord(host.status));
    std::string pv;
    if (v.line) {
      for (const std::string& m : v.line->pv) pv += " " + m;
    }
    engineLines.push_back(c.name + ": " + (v.line ? scoreText(*v.line) : "no line") + pv);
  }
  std::printf("\nhost = the verifier (after) proved and the engine's line keeps the gain (engineLineKeepsGain);\n"
              "a line the engine does not keep counts as refuted, as the host shows no forced line for it.\n");
  std::printf("\n%-9s %-6s %-7s | %-24s %-18s | %-24s %-18s | %-24s %-18s\n", "verifier", "cases", "truth",
              "before proved/ref/unk", "worst nodes, ms", "after proved/ref/unk", "worst nodes, ms",
              "with engine proved/ref/unk", "worst nodes, ms");
  for (int mate = 1; mate >= 0; --mate) {
    for (int truth = 1; truth >= 0; --truth) {
      const Tally& b = tallies[mate][truth][0];
      const Tally& a = tallies[mate][truth][1];
      const Tally& h = tallies[mate][truth][2];
      const int n = b.proved + b.refuted + b.unknown;
      if (n == 0) continue;
      std::printf("%-9s %-6d %-7s | %4d / %4d / %4d         %7lld %8.2f | %4d / %4d / %4d         %7lld %8.2f |",
                  mate ? "mate" : "material", n, truth ? "true" : "false", b.proved, b.refuted, b.unknown,
                  static_cast<long long>(b.worstNodes), b.worstMs, a.proved, a.refuted, a.unknown,
                  static_cast<long long>(a.worstNodes), a.worstMs);
      if (h.proved + h.refuted + h.unknown == 0) {
        std::printf(" -\n");
      } else {
        std::printf(" %4d / %4d / %4d         %7lld %8.2f\n", h.proved, h.refuted, h.unknown,
                    static_cast<long long>(h.worstNodes), h.worstMs);
      }
    }
  }
  if (!engineLines.empty()) {
    std::printf("\nthe engine's own searches took %.0f ms at most\n", engineWorstMs);
    std::printf("\nthe engine's lines (score for the mover, principal variation):\n");
    for (const std::string& line : engineLines) std::printf("  %s\n", line.c_str());
  }
  return 0;
}
