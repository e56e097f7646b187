// How the host's move verdicts compare with a published reference. Seeded
// amateur-like games (Stockfish picking among its own lines) are played
// through a running host ply by ply with blunder detection and opponent-move
// evaluation on; each played move is also classified independently from a
// deeper Stockfish evaluation with the winning-chances formula
// wc(cp) = 2 / (1 + e^(-0.00368208 cp)) - 1 from the mover's view (a mate is
// ±1): a drop of at least 0.1 is an inaccuracy, 0.2 a mistake, 0.3 a blunder.
// Prints the confusion matrix of the host's "move-verdict" badges against
// that reference and the worst disagreements.
//
//   verdict_quality [--host PATH] [--games N] [--seed S] [--depth D]
//                   [--reference-depth R] [--plies P] [--full]
//
// Stockfish's own Skill Level draws its weak moves from a clock-seeded
// generator, so the games use the same idea with a seeded one: a weighted
// pick among the MultiPV lines of a shallow search, now and then a random
// legal move.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/engine_support.h"
#include "bench/raw_engine.h"
#include "bench/installed_host.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "tools/native_client.h"

namespace {

using namespace tarn;

constexpr int kTimeoutMs = 600000;
constexpr double kWinningChancesSlope = 0.00368208;

struct Options {
  std::string host = TARN_HOST_PATH;
  int games = 2;
  unsigned seed = 1;
  int depth = 14;           // the host's search depth
  int referenceDepth = 18;  // the reference evaluation's depth
  int minPlies = 40;
  int maxPlies = 50;
};

// One UCI engine over its pipes.
class Uci {
 public:
  explicit Uci(const std::string& path) : engine_(path) {
    send("uci");
    engine_.waitFor("uciok");
    send("setoption name Threads value 1\nsetoption name Hash value 32");
    ready();
  }
  ~Uci() { engine_.quit(); }

  void send(const std::string& text) { engine_.write(text + "\n"); }
  void ready() {
    send("isready");
    engine_.waitFor("readyok");
  }
  void newGame() {
    send("ucinewgame");
    ready();
  }

  struct Line {
    std::string move;
    bool mate = false;
    int score = 0;  // centipawns, or the mate distance in moves
  };
  // The lines of the last iteration reaching `depth`, by MultiPV number.
  std::vector<Line> search(const std::string& fen, int depth, int multiPv) {
    send("setoption name MultiPV value " + std::to_string(multiPv));
    send("position fen " + fen + "\ngo depth " + std::to_string(depth));
    std::map<int, Line> lines;
    for (;;) {
      const std::string line = engine_.readLine("bestmove");
      if (line.rfind("bestmove", 0) == 0) break;
      if (line.rfind("info", 0) != 0 || line.find(" pv ") == std::string::npos) continue;
      if (line.find("lowerbound") != std::string::npos || line.find("upperbound") != std::string::npos) continue;
      const std::vector<std::string> words = split(line);
      Line parsed;
      int number = 1;
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "multipv") number = std::stoi(words[i + 1]);
        if (words[i] == "score") {
          parsed.mate = words[i + 1] == "mate";
          parsed.score = std::stoi(words[i + 2]);
        }
        if (words[i] == "pv") {
          parsed.move = words[i + 1];
          break;
        }
      }
      lines[number] = parsed;
    }
    std::vector<Line> ordered;
    for (auto& [n, l] : lines) ordered.push_back(l);
    return ordered;
  }

 private:
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find(' ', at);
      if (end != at) words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return words;
  }
  bench::RawEngine engine_;
};

// The mover-view winning chances -1..1 of a position, `sideToMoveScore` being
// the engine's line for the side to move.
double winningChances(const Uci::Line& line) {
  if (line.mate) return line.score > 0 ? 1.0 : -1.0;
  return 2.0 / (1.0 + std::exp(-kWinningChancesSlope * line.score)) - 1.0;
}

// The chances of the side to move in `position`, exact when the game is over.
double chancesOf(Uci& engine, const chess::Position& position, int depth) {
  if (chess::isCheckmate(position)) return -1.0;
  if (chess::legalMoves(position).empty()) return 0.0;
  const std::vector<Uci::Line> lines = engine.search(chess::toFen(position), depth, 1);
  return lines.empty() ? 0.0 : winningChances(lines.front());
}

// The seeded amateur: mostly one of the engine's best few lines, weighted by
// score; sometimes any legal move.
std::string pickMove(Uci& engine, const chess::Position& position, std::mt19937& random) {
  const chess::MoveList legal = chess::legalMoves(position);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (unit(random) < 0.06) return chess::moveToUci(legal[random() % legal.size()]);
  const std::vector<Uci::Line> lines = engine.search(chess::toFen(position), 6, std::min<int>(4, legal.size()));
  std::vector<double> weights;
  for (const Uci::Line& line : lines) {
    const double cp = line.mate ? (line.score > 0 ? 3000 : -3000) : line.score;
    weights.push_back(std::exp(cp / 90.0));
  }
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  return lines.empty() ? chess::moveToUci(legal[0]) : lines[pick(random)].move;
}

std::string sceneRequest(const std::string& session, int revision, const std::string& fen,
                         const std::vector<std::string>& lastMove, int depth) {
  using testing_support::withMember;
  const std::string id = session + "-" + std::to_string(revision);
  json::Value m = testing_support::observationMessage("m-" + id, id, revision, fen, lastMove, std::nullopt);
  m = withMember(m, {"request", "sessionId"}, json::Value(session));
  m = withMember(m, {"request", "observation", "fenCandidate"}, json::Value(fen));
  m = withMember(m, {"request", "preferences", "showBlunderDetection"}, json::Value(true));
  m = withMember(m, {"request", "preferences", "showOpponentMoveEvaluation"}, json::Value(true));
  for (const char* off : {"showPreMoveBlunderHints", "validateTacticalRisksWithEngine", "showForcedTacticalLine"}) {
    m = withMember(m, {"request", "preferences", off}, json::Value(false));
  }
  m = withMember(m, {"request", "preferences", "openingDeviationSuggestionLimit"}, json::Value(0));
  for (auto [key, value] : {std::pair{"depth", depth}, {"multiPv", 1}, {"hashMb", 32}, {"threads", 1}}) {
    m = withMember(m, {"request", "preferences", "engine", key}, json::Value(value));
  }
  return json::stringify(m);
}

// The verdict kind the host badges on `square`, or "none".
std::string badgeOn(const json::Value& result, const std::string& square) {
  const json::Value* scene = json::find(result, "scene");
  const json::Value* primitives = scene ? json::find(*scene, "primitives") : nullptr;
  if (!primitives) return json::find(result, "type")->asString() == "error" ? "error" : "none";
  for (const json::Value& p : primitives->asArray()) {
    const json::Value* role = json::find(p, "role");
    const json::Value* at = json::find(p, "square");
    if (role && role->asString() == "move-verdict" && at && at->asString() == square) {
      return json::find(p, "style")->asString();
    }
  }
  return "none";
}

const std::vector<std::string> kReferenceClasses = {"fine", "inaccuracy", "mistake", "blunder"};
const std::vector<std::string> kHostKinds = {"book",   "brilliant",  "great",   "best", "excellent", "good",
                                             "inaccuracy", "mistake", "miss", "blunder", "none",      "error"};

std::string referenceClass(double drop) {
  if (drop >= 0.3) return "blunder";
  if (drop >= 0.2) return "mistake";
  if (drop >= 0.1) return "inaccuracy";
  return "fine";
}

int hostSeverity(const std::string& kind) {
  if (kind == "blunder") return 3;
  if (kind == "mistake" || kind == "miss") return 2;
  if (kind == "inaccuracy") return 1;
  if (kind == "none" || kind == "error") return -1;
  return 0;
}

int referenceSeverity(const std::string& c) {
  return static_cast<int>(std::find(kReferenceClasses.begin(), kReferenceClasses.end(), c) - kReferenceClasses.begin());
}

struct Graded {
  std::string fen;
  std::string san;
  std::string uci;
  std::string host;
  std::string reference;
  double drop = 0;
  double before = 0;  // the mover's chances before and after
  double after = 0;
};

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--host") o.host = next();
    else if (a == "--games") o.games = std::stoi(next());
    else if (a == "--seed") o.seed = static_cast<unsigned>(std::stoul(next()));
    else if (a == "--depth") o.depth = std::stoi(next());
    else if (a == "--reference-depth") o.referenceDepth = std::stoi(next());
    else if (a == "--plies") o.minPlies = o.maxPlies = std::stoi(next());
    else if (a == "--full") o.games = 12, o.depth = 20, o.referenceDepth = 22;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (bench::stockfishPath().empty()) {
    std::fprintf(stderr, "Debian's stockfish is not installed\n");
    return 1;
  }
  std::printf("host %s, %d games, seed %u, host depth %d, reference depth %d\n", options.host.c_str(), options.games,
              options.seed, options.depth, options.referenceDepth);
  std::mt19937 random(options.seed);
  Uci player(bench::stockfishPath());
  Uci reference(bench::stockfishPath());
  bench::InstalledHost host(options.host, "verdict-bench", kTimeoutMs);
  std::vector<Graded> graded;

  for (int game = 0; game < options.games; ++game) {
    const std::string session = "game-" + std::to_string(options.seed) + "-" + std::to_string(game);
    const int plies = options.minPlies + static_cast<int>(random() % (options.maxPlies - options.minPlies + 1));
    player.newGame();
    reference.newGame();
    chess::Position position = chess::parseFen(std::string(chess::kStartFen));
    int revision = 1;
    host.until(sceneRequest(session, revision++, chess::toFen(position), {}, options.depth), "scene.result");
    double chancesBefore = chancesOf(reference, position, options.referenceDepth);
    for (int ply = 0; ply < plies && !chess::legalMoves(position).empty(); ++ply) {
      const std::string uci = pickMove(player, position, random);
      const chess::Move move = *chess::parseUciMove(position, uci);
      const chess::Position after = chess::applyMove(position, move);
      const std::string to = chess::squareName(move.to);
      const json::Value result = host.until(
          sceneRequest(session, revision++, chess::toFen(after), {chess::squareName(move.from), to}, options.depth), "scene.result");
      const double chancesAfter = -chancesOf(reference, after, options.referenceDepth);
      Graded g{chess::toFen(position), chess::toSan(position, move), uci, badgeOn(result, to), "", 0, chancesBefore,
               chancesAfter};
      g.drop = chancesBefore - chancesAfter;
      g.reference = referenceClass(g.drop);
      graded.push_back(g);
      std::fprintf(stderr, "game %d ply %d %s: host %s, reference %s (%.2f)\n", game + 1, ply + 1, g.san.c_str(),
                   g.host.c_str(), g.reference.c_str(), g.drop);
      position = after;
      chancesBefore = -chancesAfter;
    }
  }

  std::map<std::pair<std::string, std::string>, int> matrix;
  for (const Graded& g : graded) ++matrix[{g.host, g.reference}];
  std::printf("\n%zu moves. Rows: the host's move-verdict; columns: the reference (winning-chances drop).\n",
              graded.size());
  std::printf("%-12s", "host \\ ref");
  for (const std::string& c : kReferenceClasses) std::printf("%12s", c.c_str());
  std::printf("\n");
  for (const std::string& k : kHostKinds) {
    int row = 0;
    for (const std::string& c : kReferenceClasses) row += matrix[{k, c}];
    if (row == 0) continue;
    std::printf("%-12s", k.c_str());
    for (const std::string& c : kReferenceClasses) std::printf("%12d", matrix[{k, c}]);
    std::printf("\n");
  }

  // A disagreement: a badge at least one class harsher or milder than the
  // reference, among the moves the host graded at all.
  std::vector<const Graded*> disagreements;
  for (const Graded& g : graded) {
    const int h = hostSeverity(g.host);
    if (h < 0) continue;
    if (h != referenceSeverity(g.reference)) disagreements.push_back(&g);
  }
  std::sort(disagreements.begin(), disagreements.end(), [](const Graded* a, const Graded* b) {
    const int da = std::abs(hostSeverity(a->host) - referenceSeverity(a->reference));
    const int db = std::abs(hostSeverity(b->host) - referenceSeverity(b->reference));
    return da != db ? da > db : std::abs(a->drop) > std::abs(b->drop);
  });
  int harshFine = 0, doubleQuestionBelowMistake = 0, blunderShownGood = 0, doubleQuestion = 0;
  for (const Graded& g : graded) {
    if (g.host == "blunder") ++doubleQuestion;
    if (g.host == "blunder" && referenceSeverity(g.reference) < 2) ++doubleQuestionBelowMistake;
    if ((g.host == "blunder" || g.host == "miss") && g.reference == "fine") ++harshFine;
    if (g.reference == "blunder" && hostSeverity(g.host) == 0) ++blunderShownGood;
  }
  std::printf("\n\"??\": %d, of them below a reference mistake: %d; \"??\" or \"x\" on reference-fine moves: %d; "
              "reference blunders shown as good or better: %d\n",
              doubleQuestion, doubleQuestionBelowMistake, harshFine, blunderShownGood);
  std::printf("\nWorst disagreements (host verdict, reference class, chances before -> after for the mover):\n");
  for (std::size_t i = 0; i < disagreements.size() && i < 15; ++i) {
    const Graded& g = *disagreements[i];
    std::printf("  %-10s %-10s %+.2f -> %+.2f  %s  %s (%s)\n", g.host.c_str(), g.reference.c_str(), g.before,
                g.after, g.fen.c_str(), g.uci.c_str(), g.san.c_str());
  }
  return 0;
}
