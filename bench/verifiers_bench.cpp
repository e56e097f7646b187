// verifiers_bench [tactics file]: runs the forced-mate and material verifiers,
// as they were (full-width searches) and as they are, over full-board
// tactics whose truth Stockfish confirmed (bench/data/tactics.txt, made by
// bench/find_tactics.py) and prints one row per case and verifier, then a
// summary: proved / refuted / unknown, nodes and time.
//   verifiers_bench "<FEN>" <uci> mate|gain <N>   one case, both verifiers
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/legacy_verifiers.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "grading/verifiers.h"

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
  const GradingCancelCheck cancel = [] { return false; };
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
    const MaterialGainResult r = verifyMaterialGain(position, *chess::parseUciMove(position, argv[2]), std::atoi(argv[4]),
                                                    kMaterialGainDepth, [] { return false; });
    std::printf("%s gain %d nodes %lld line", statusWord(r.status), r.gain, static_cast<long long>(r.nodes));
    for (std::size_t i = 0; i < r.lineLength; ++i) std::printf(" %s", chess::moveToUci(r.line[i]).c_str());
    std::printf("\n");
  }
  if (argc == 5) {
    cases.push_back(Case{"case", argv[1], argv[2], std::string(argv[3]) == "mate", std::atoi(argv[4]), "?"});
  } else {
    cases = readCases(argc == 2 ? argv[1] : TARN_BENCH_DATA_DIR "/tactics.txt");
  }
  if (cases.empty()) {
    std::fprintf(stderr, "usage: verifiers_bench [tactics file] | \"<FEN>\" <uci> mate|gain <N>\n");
    return 64;
  }
  std::printf("%-28s %-6s %-8s %-8s | %-8s %7s %8s | %-8s %7s %8s\n", "case", "claim", "", "expected", "before",
              "nodes", "ms", "after", "nodes", "ms");
  // [mate?][true?][before/after]
  Tally tallies[2][2][2];
  for (const Case& c : cases) {
    const Run before = runCase(c, true);
    const Run after = runCase(c, false);
    const std::string claim = (c.mate ? "#" : "+") + std::to_string(c.value);
    std::printf("%-28s %-6s %-8s %-8s | %-8s %7lld %8.2f | %-8s %7lld %8.2f\n", c.name.c_str(), claim.c_str(),
                c.mate ? "mate" : "material", c.expected.c_str(), statusWord(before.status),
                static_cast<long long>(before.nodes), before.ms, statusWord(after.status),
                static_cast<long long>(after.nodes), after.ms);
    const bool truth = c.expected != "refuted";
    tallies[c.mate][truth][0].add(before);
    tallies[c.mate][truth][1].add(after);
  }
  std::printf("\n%-9s %-6s %-7s | %-24s %-18s | %-24s %-18s\n", "verifier", "cases", "truth",
              "before proved/ref/unk", "worst nodes, ms", "after proved/ref/unk", "worst nodes, ms");
  for (int mate = 1; mate >= 0; --mate) {
    for (int truth = 1; truth >= 0; --truth) {
      const Tally& b = tallies[mate][truth][0];
      const Tally& a = tallies[mate][truth][1];
      const int n = b.proved + b.refuted + b.unknown;
      if (n == 0) continue;
      std::printf("%-9s %-6d %-7s | %4d / %4d / %4d         %7lld %8.2f | %4d / %4d / %4d         %7lld %8.2f\n",
                  mate ? "mate" : "material", n, truth ? "true" : "false", b.proved, b.refuted, b.unknown,
                  static_cast<long long>(b.worstNodes), b.worstMs, a.proved, a.refuted, a.unknown,
                  static_cast<long long>(a.worstNodes), a.worstMs);
    }
  }
  return 0;
}
