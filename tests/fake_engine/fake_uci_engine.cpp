// A scripted UCI engine for tests. Installed under the name "lc0" it speaks
// like Lc0 (its option set, and with a Maia network the recorded answers of
// the real engine, replayed from the transcripts); under any other name it
// speaks like Stockfish. Faults are switched on by words in the file
// "fake-engine.mode" in its working directory (the engine's folder):
//   ignore-quit    never exits on "quit" or at the end of its input
//   exit-on-go     exits in the middle of a search
//   silent         answers a search with a best move and no info lines
//   slow           reports depth 1, then waits for "stop"
//   oversized      answers a search with a 1.2 MB line
//   no-uciok       never completes the handshake
//   no-multipv     declares no MultiPV option
//   hash-2048      declares Hash with a maximum of 2048
//   no-cleartree   declares no ClearTree button (Lc0)
//   no-wdl         declares no UCI_ShowWDL option
//   log            appends every command it receives to "fake-engine.log"
//   garbage        mixes malformed and unrelated lines into its answers
//   late-bestmove  the first search in the folder ignores "stop" and prints
//                  its best move only when the next other command arrives
//   spread-scores  each further line scores 300 cp below the one before
//   shallow-unrestricted  a search without searchmoves stops at depth 3
//   hang-once     the first search in the folder goes silent: the engine
//                 answers and reads nothing more (so ignores "stop" and
//                 "quit") and never exits; removing "fake-engine.hung" arms
//                 the next one
//   flood         prints 5,000 info lines, each reporting new progress,
//                 before each search's answer
//   recorded-stockfish  speaking as Stockfish, answers a search the real
//                 Stockfish was recorded answering (the same position, go
//                 command and MultiPV; engine-transcripts/stockfish-*.txt)
//                 with that answer, any other as usual

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace {

using namespace tarn::chess;

std::set<std::string> modes;
bool lc0 = false;
bool maiaNetwork = false;
std::map<std::string, std::string> options;  // name -> value as set
std::string positionFen = std::string(kStartFen);
Position position = parseFen(kStartFen);
int searchesSinceNewGame = 0;

void say(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The position a "position" command sets up, and its FEN.
std::pair<Position, std::string> positionOf(const std::vector<std::string>& t) {
  std::string fen = std::string(kStartFen);
  std::size_t i = 1;
  if (i < t.size() && t[i] == "startpos") {
    ++i;
  } else if (i < t.size() && t[i] == "fen") {
    fen.clear();
    for (++i; i < t.size() && t[i] != "moves"; ++i) fen += (fen.empty() ? "" : " ") + t[i];
  }
  Position p = parseFen(fen);
  if (i < t.size() && t[i] == "moves") {
    for (++i; i < t.size(); ++i) p = applyMove(p, *parseUciMove(p, t[i]));
    fen = toFen(p);
  }
  return {p, fen};
}

// A recorded search of the real engine: what was asked and what it answered.
struct RecordedSearch {
  std::string fen;
  std::string go;
  std::string multiPv;
  int searchesBefore;
  std::vector<std::string> answer;  // info lines and the bestmove line
};

std::vector<RecordedSearch> loadTranscripts(const std::vector<std::string>& names) {
  std::vector<RecordedSearch> recorded;
  for (const std::string& name : names) {
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/engine-transcripts/" + name);
    std::string line, fen, multiPv = "1";
    int searches = 0;
    RecordedSearch* open = nullptr;
    while (std::getline(in, line)) {
      if (line.rfind(">> ", 0) == 0) {
        std::string command = line.substr(3);
        if (command.rfind("position ", 0) == 0) fen = positionOf(split(command)).second;
        if (command.rfind("setoption name MultiPV value ", 0) == 0) multiPv = command.substr(29);
        if (command == "ucinewgame") searches = 0;
        if (command.rfind("go ", 0) == 0) {
          recorded.push_back({fen, command, multiPv, searches++, {}});
          open = &recorded.back();
        }
      } else if (open && (line.rfind("info depth", 0) == 0 || line.rfind("bestmove", 0) == 0)) {
        open->answer.push_back(line);
        if (line.rfind("bestmove", 0) == 0) open = nullptr;
      }
    }
  }
  return recorded;
}

void declareOptions() {
  if (lc0) {
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/engine-transcripts/lc0-uci-options.txt");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("option name ", 0) != 0) continue;
      if (modes.count("no-cleartree") && line.find("name ClearTree ") != std::string::npos) continue;
      if (modes.count("no-multipv") && line.find("name MultiPV ") != std::string::npos) continue;
      if (modes.count("no-wdl") && line.find("name UCI_ShowWDL ") != std::string::npos) continue;
      say(line);
    }
    return;
  }
  say("option name Debug Log File type string default");
  say("option name Threads type spin default 1 min 1 max 1024");
  say(std::string("option name Hash type spin default 16 min 1 max ") + (modes.count("hash-2048") ? "2048" : "33554432"));
  say("option name Clear Hash type button");
  if (!modes.count("no-multipv")) say("option name MultiPV type spin default 1 min 1 max 500");
  say("option name Skill Level type spin default 20 min 0 max 20");
  if (!modes.count("no-wdl")) say("option name UCI_ShowWDL type check default false");
}

// "info ..." lines and a best move, made up from the legal moves.
std::vector<std::string> synthesize(const std::vector<std::string>& go) {
  int depth = 0, nodes = 0;
  std::vector<std::string> searchmoves;
  for (std::size_t i = 1; i < go.size(); ++i) {
    if (go[i] == "depth" && i + 1 < go.size()) depth = std::stoi(go[++i]);
    else if (go[i] == "nodes" && i + 1 < go.size()) nodes = std::stoi(go[++i]);
    else if (go[i] == "searchmoves") searchmoves.assign(go.begin() + static_cast<long>(i) + 1, go.end()), i = go.size();
  }
  std::vector<Move> candidates;
  for (const Move& m : legalMoves(position)) {
    if (searchmoves.empty() || std::count(searchmoves.begin(), searchmoves.end(), moveToUci(m))) candidates.push_back(m);
  }
  if (candidates.empty()) return {"info depth 0 score mate 0", "bestmove (none)"};
  const int multiPv = std::min<int>(std::stoi(options.count("multipv") ? options["multipv"] : "1"),
                                    static_cast<int>(candidates.size()));
  const bool wdl = options["uci_showwdl"] == "true";
  int finalDepth = nodes > 0 ? 4 : std::max(depth, 1);
  if (modes.count("shallow-unrestricted") && searchmoves.empty()) finalDepth = std::min(finalDepth, 3);
  const int lineStep = modes.count("spread-scores") ? 300 : 15;
  std::vector<std::string> lines;
  std::string best, ponder;
  for (int d = 1; d <= finalDepth; ++d) {
    for (int k = 0; k < multiPv; ++k) {
      const Move& m = candidates[static_cast<std::size_t>(k)];
      const int score = 40 - lineStep * k + d;
      std::string pv = moveToUci(m);
      MoveList replies = legalMoves(applyMove(position, m));
      std::string reply = replies.empty() ? "" : moveToUci(replies[0]);
      if (!reply.empty()) pv += " " + reply;
      // A general network spreads its visits: every candidate gets a fair share.
      const long lineNodes = nodes > 0 ? (options["perpvcounters"] == "true" ? nodes * (5 - k) / 10 * d / finalDepth
                                                                             : nodes * d / finalDepth)
                                       : 1000L * d;
      std::string line = "info depth " + std::to_string(d) + " seldepth " + std::to_string(d + 2) + " time " +
                         std::to_string(d * 3) + " nodes " + std::to_string(lineNodes) + " score cp " +
                         std::to_string(score);
      if (wdl) line += " wdl " + std::to_string(480 + score / 4) + " 60 " + std::to_string(460 - score / 4);
      if (!lc0 || multiPv > 1) line += " multipv " + std::to_string(k + 1);
      lines.push_back(line + " pv " + pv);
      if (k == 0) best = moveToUci(m), ponder = reply;
    }
  }
  lines.push_back("bestmove " + best + (ponder.empty() ? "" : " ponder " + ponder));
  return lines;
}

std::vector<std::string> answer(const std::string& goCommand, const std::vector<RecordedSearch>& recorded) {
  if (lc0 && maiaNetwork) {
    const std::string multiPv = options.count("multipv") ? options["multipv"] : "1";
    for (const RecordedSearch& r : recorded) {
      if (r.fen == positionFen && r.go == goCommand && r.multiPv == multiPv &&
          r.searchesBefore == std::min(searchesSinceNewGame, 3)) {
        return r.answer;
      }
    }
  }
  if (!lc0 && modes.count("recorded-stockfish")) {
    const std::string multiPv = options.count("multipv") ? options["multipv"] : "1";
    for (const RecordedSearch& r : recorded) {
      if (r.fen == positionFen && r.go == goCommand && r.multiPv == multiPv) return r.answer;
    }
  }
  return synthesize(split(goCommand));
}

void setPosition(const std::vector<std::string>& t) { std::tie(position, positionFen) = positionOf(t); }

// A chatty search: info lines that each move the depth or the node count.
void flood() {
  const MoveList moves = legalMoves(position);
  const std::string pv = moves.empty() ? "" : " pv " + moveToUci(moves[0]);
  for (int i = 0; i < 5000; ++i) {
    std::cout << "info depth " << 1 + i % 3 << " seldepth 4 time " << i / 100 << " nodes " << 100 + i * 10
              << " score cp " << i % 50 << " multipv 1" << pv << '\n';
  }
  std::cout << std::flush;
}

void waitForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  lc0 = std::filesystem::path(argv[0]).stem() == "lc0";  // "lc0", or "lc0.exe" on Windows
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).find("maia") != std::string::npos) maiaNetwork = true;
  }
  std::ifstream modeFile("fake-engine.mode");
  for (std::string word; modeFile >> word;) modes.insert(word);
  std::vector<RecordedSearch> recorded;
  if (lc0) {
    recorded = loadTranscripts({"lc0-transcript-1node.txt", "lc0-transcript-128.txt", "lc0-transcript-restricted.txt",
                                "lc0-transcript-cleartree-depth.txt"});
  } else if (modes.count("recorded-stockfish")) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TARN_TEST_DATA_DIR) + "/engine-transcripts")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("stockfish-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    recorded = loadTranscripts(names);
  }

  std::ofstream log;
  if (modes.count("log")) log.open("fake-engine.log", std::ios::app);
  std::string line;
  std::string heldAnswer;
  while (std::getline(std::cin, line)) {
    if (log.is_open()) log << line << std::endl;
    if (!heldAnswer.empty() && line != "stop") {
      say(heldAnswer);
      heldAnswer.clear();
    }
    const auto t = split(line);
    if (t.empty()) continue;
    const std::string& command = t[0];
    if (command == "uci") {
      if (modes.count("no-uciok")) continue;
      say(lc0 ? "id name Lc0 v0.32.1+git.unknown" : "id name Stockfish 18 (fake)");
      say(lc0 ? "id author The LCZero Authors." : "id author the Stockfish developers");
      declareOptions();
      say("uciok");
    } else if (command == "isready") {
      say("readyok");
    } else if (command == "ucinewgame") {
      searchesSinceNewGame = 0;
    } else if (command == "setoption" && t.size() >= 3) {
      std::string name, value;
      std::size_t i = 2;
      for (; i < t.size() && t[i] != "value"; ++i) name += (name.empty() ? "" : " ") + t[i];
      for (++i; i < t.size(); ++i) value += (value.empty() ? "" : " ") + t[i];
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      options[name] = value;
    } else if (command == "position") {
      setPosition(t);
    } else if (command == "go") {
      if (modes.count("exit-on-go")) {
        say("info depth 1 seldepth 1 time 1 nodes 20 score cp 10 pv e2e4");
        return 0;
      }
      if (modes.count("hang-once") && !std::ifstream("fake-engine.hung")) {
        std::ofstream("fake-engine.hung") << "hung\n";
        waitForever();
      }
      if (modes.count("flood")) flood();
      if (modes.count("oversized")) {
        std::cout << std::string(1200000, 'x') << std::flush;
        waitForever();
      }
      std::vector<std::string> lines = answer(line, recorded);
      ++searchesSinceNewGame;
      if (modes.count("late-bestmove") && !std::ifstream("fake-engine.held")) {
        std::ofstream("fake-engine.held") << "held\n";
        say(lines.front());
        heldAnswer = lines.back();
        continue;
      }
      if (modes.count("garbage")) {
        for (const char* junk : {"info depth banana score cp 12 pv e2e4", "info depth 3 score cp pv",
                                 "bestmovex e2e4", "\x7f\x01 \xff\xfe", "info depth 999 score cp 1 pv e2e4",
                                 "info depth 2 multipv 40 score cp 5 pv e2e4", "readyok", "uciok", ""}) {
          say(junk);
        }
      }
      if (modes.count("silent")) {
        say(lines.back());
        continue;
      }
      if (modes.count("slow")) {
        say(lines.front());
        while (std::getline(std::cin, line) && line != "stop") {
        }
        say(lines.back());
        continue;
      }
      for (const std::string& l : lines) say(l);
    } else if (command == "quit") {
      if (modes.count("ignore-quit")) continue;
      return 0;
    }
  }
  if (modes.count("ignore-quit")) waitForever();
  return 0;
}
