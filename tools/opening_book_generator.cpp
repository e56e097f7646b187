// Builds the opening book's C++ table from its data files:
//   opening_book_generator CURATED.txt OUT.cpp ECO.tsv...
// Every SAN move is checked with our own move rules and written in UCI as
// well. A line with an illegal move is reported on standard error and kept
// only up to that move. Catalogue lines store at most 20 moves and are named
// from their full source length.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace {

using namespace tarn::chess;

struct StoredMove {
  std::string uci, san, note, kind;
};

struct Line {
  std::string eco, name, variation;
  unsigned namedFromPly = 0, weight = 0;
  std::vector<std::string> sans, notes, kinds;  // as written
  std::vector<StoredMove> moves;                // checked
  std::string where;
  bool curated = false;
};

constexpr std::size_t kMaxStoredMoves = 20;
int problems = 0;      // illegal moves: reported, the line kept up to them
int missingNotes = 0;  // a curated move without any note: the data must be fixed
int curatedErrors = 0; // an illegal move in our own curated lines: the data must be fixed

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, sep)) out.push_back(trim(item));
  return out;
}

std::string stripSuffixes(std::string san) {
  while (!san.empty() && (san.back() == '+' || san.back() == '#' || san.back() == '!' || san.back() == '?')) san.pop_back();
  return san;
}

// The legal move written `san` in `position`, if any.
std::optional<tarn::chess::Move> fromSan(const Position& position, const std::string& san) {
  const std::string wanted = stripSuffixes(san == "0-0" ? "O-O" : san == "0-0-0" ? "O-O-O" : san);
  for (const tarn::chess::Move& m : legalMoves(position)) {
    if (stripSuffixes(toSan(position, m)) == wanted) return m;
  }
  return std::nullopt;
}

// Replays the written moves; fills `moves` up to the first illegal one.
void check(Line& line) {
  Position position = parseFen(kStartFen);
  for (std::size_t i = 0; i < line.sans.size() && i < kMaxStoredMoves; ++i) {
    auto move = fromSan(position, line.sans[i]);
    if (!move) {
      std::cerr << line.where << ": " << line.eco << " " << line.name << ": illegal move " << line.sans[i] << " at ply "
                << i + 1 << "; the line is kept up to it\n";
      ++(line.curated ? curatedErrors : problems);
      return;
    }
    line.moves.push_back({moveToUci(*move), toSan(position, *move), line.notes[i], line.kinds[i]});
    position = applyMove(position, *move);
  }
}

// Curated lines: "@ ECO | name | variation | namedFromPly | weight", then one
// move per line: "SAN [~alternative|~sideline] [= note]". A move without a
// note takes the note of the same move after the same moves in an earlier line.
std::vector<Line> readCurated(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Line> lines;
  std::map<std::string, std::string> notesByPath;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    text = trim(text);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '@') {
      auto f = split(text.substr(1), '|');
      if (f.size() != 5) throw std::runtime_error(path + ":" + std::to_string(number) + ": malformed line header");
      lines.push_back({f[0], f[1], f[2], static_cast<unsigned>(std::stoul(f[3])), static_cast<unsigned>(std::stoul(f[4])),
                       {}, {}, {}, {}, path + ":" + std::to_string(number), true});
      continue;
    }
    if (lines.empty()) throw std::runtime_error(path + ":" + std::to_string(number) + ": move before any line");
    Line& line = lines.back();
    std::string note;
    if (auto eq = text.find('='); eq != std::string::npos) {
      note = trim(text.substr(eq + 1));
      text = trim(text.substr(0, eq));
    }
    std::string kind = "main";
    if (auto tilde = text.find('~'); tilde != std::string::npos) {
      kind = trim(text.substr(tilde + 1));
      text = trim(text.substr(0, tilde));
    }
    std::string key;
    for (const auto& s : line.sans) key += s + " ";
    key += text;
    if (note.empty()) {
      auto known = notesByPath.find(key);
      if (known == notesByPath.end()) {
        std::cerr << path << ":" << number << ": move " << text << " has no note\n";
        ++missingNotes;
      } else {
        note = known->second;
      }
    }
    notesByPath.emplace(key, note);
    line.sans.push_back(text);
    line.notes.push_back(note);
    line.kinds.push_back(kind);
  }
  return lines;
}

// Catalogue rows "ECO<TAB>Name: Variation<TAB>1. e4 e5 2. Nf3".
void readCatalogue(const std::string& path, std::vector<Line>& lines) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (number == 1 || trim(text).empty()) continue;
    auto f = split(text, '\t');
    if (f.size() != 3) throw std::runtime_error(path + ":" + std::to_string(number) + ": expected three columns");
    Line line;
    line.eco = f[0];
    const auto colon = f[1].find(": ");
    line.name = colon == std::string::npos ? f[1] : f[1].substr(0, colon);
    line.variation = colon == std::string::npos ? "" : f[1].substr(colon + 2);
    line.weight = 10;
    line.where = path + ":" + std::to_string(number);
    const std::string note = line.name + " 계열의 수순입니다 (" + line.eco + ").";
    std::istringstream moves(f[2]);
    for (std::string token; moves >> token;) {
      if (token.back() == '.') continue;  // move numbers
      line.sans.push_back(token);
      line.notes.push_back(note);
      line.kinds.push_back("sideline");
    }
    line.namedFromPly = static_cast<unsigned>(line.sans.size());
    lines.push_back(std::move(line));
  }
}

// A string_view literal: its length comes with it, so the compiler does not
// count the bytes of thousands of texts while evaluating the tables (clang
// gives up on that within its constant-evaluation step limit).
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"sv";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: opening_book_generator CURATED.txt OUT.cpp ECO.tsv...\n";
    return 64;
  }
  try {
    std::vector<Line> lines = readCurated(argv[1]);
    for (int i = 3; i < argc; ++i) readCatalogue(argv[i], lines);
    if (missingNotes) return 1;
    for (Line& line : lines) check(line);
    if (curatedErrors) return 1;
    std::ofstream out(argv[2]);
    out << "// Generated by opening_book_generator from openings/data. Do not edit.\n"
        << "#include \"openings/book.h\"\n\nnamespace tarn::openings {\nnamespace {\n\n"
        << "using namespace std::string_view_literals;\n\n"
        << "constexpr std::string_view kMain = \"main\", kAlternative = \"alternative\", kSideline = \"sideline\";\n\n"
        << "constexpr BookMove kMoves[] = {\n";
    std::size_t total = 0;
    for (const Line& line : lines) {
      for (const StoredMove& m : line.moves) {
        const char* kind = m.kind == "alternative" ? "kAlternative" : m.kind == "sideline" ? "kSideline" : "kMain";
        out << "    {" << literal(m.uci) << ", " << literal(m.san) << ", " << literal(m.note) << ", " << kind << "},\n";
      }
    }
    out << "};\n\nconstexpr OpeningLine kLines[] = {\n";
    for (const Line& line : lines) {
      if (line.moves.empty()) continue;
      out << "    {" << literal(line.eco) << ", " << literal(line.name) << ", " << literal(line.variation) << ", "
          << line.namedFromPly << ", " << line.weight << ", {kMoves + " << total << ", " << line.moves.size() << "}},\n";
      total += line.moves.size();
    }
    out << "};\n\n}  // namespace\n\nstd::span<const OpeningLine> openingBook() { return kLines; }\n\n"
        << "}  // namespace tarn::openings\n";
    std::cerr << "opening book: " << lines.size() << " lines, " << total << " moves";
    if (problems) std::cerr << ", " << problems << " problem(s) reported above";
    std::cerr << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "opening_book_generator: " << e.what() << "\n";
    return 1;
  }
}
