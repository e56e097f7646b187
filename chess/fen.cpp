#include "chess/fen.h"

#include <array>

namespace tarn::chess {
namespace {

PieceType pieceTypeOfLetter(char lowered) {
  switch (lowered) {
    case 'p': return kPawn;
    case 'n': return kKnight;
    case 'b': return kBishop;
    case 'r': return kRook;
    case 'q': return kQueen;
    case 'k': return kKing;
    default: return kNoPiece;
  }
}

constexpr char kPieceLetters[] = " pnbrqk";

void readPlacement(std::string_view field, Position& position) {
  std::uint32_t rank = 7;
  std::uint32_t filled = 0;
  bool previousDigit = false;
  for (char c : field) {
    if (c >= '1' && c <= '8') {
      if (previousDigit) throw Error("adjacent FEN empty-square digits");
      filled += static_cast<std::uint32_t>(c - '0');
      if (filled > 8) throw Error("FEN rank exceeds eight squares");
      previousDigit = true;
      continue;
    }
    previousDigit = false;
    if (c == '/') {
      if (filled != 8 || rank == 0) throw Error("invalid FEN board ranks");
      --rank;
      filled = 0;
      continue;
    }
    const bool white = c >= 'A' && c <= 'Z';
    const char lowered = white ? static_cast<char>(c - 'A' + 'a') : c;
    const PieceType type = pieceTypeOfLetter(lowered);
    if (type == kNoPiece || filled >= 8) throw Error("invalid FEN piece placement");
    position.board[makeSquare(filled, rank)] = Piece{white ? kWhite : kBlack, type};
    ++filled;
  }
  if (rank != 0 || filled != 8) throw Error("FEN board must contain eight complete ranks");
}

CastlingRights readCastling(std::string_view field) {
  if (field == "-") return 0;
  CastlingRights rights = 0;
  for (char c : field) {
    CastlingRights bit = c == 'K' ? kWhiteKingSide : c == 'Q' ? kWhiteQueenSide : c == 'k' ? kBlackKingSide
                       : c == 'q' ? kBlackQueenSide : 0;
    if (bit == 0) throw Error("invalid FEN castling rights");
    if (rights & bit) throw Error("duplicate FEN castling right");
    rights = static_cast<CastlingRights>(rights | bit);
  }
  return rights;
}

std::uint32_t readCounter(std::string_view field, const char* name) {
  const auto fault = [&] { return Error(std::string("invalid ") + name); };
  if (field.empty() || (field.size() > 1 && field[0] == '0')) throw fault();
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') throw fault();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 4294967295ull) throw fault();
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Position parseFen(std::string_view text) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = text.find(' ', start);
    std::string_view field = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (field.empty() || count == fields.size()) throw Error("FEN must have six fields");
    fields[count++] = field;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (count != fields.size()) throw Error("FEN must have six fields");

  Position position;
  readPlacement(fields[0], position);
  if (fields[1] == "w") {
    position.sideToMove = kWhite;
  } else if (fields[1] == "b") {
    position.sideToMove = kBlack;
  } else {
    throw Error("invalid FEN side to move");
  }
  position.castling = readCastling(fields[2]);
  if (fields[3] != "-") {
    position.enPassant = parseSquareName(fields[3]);
    if (!position.enPassant) throw Error("invalid FEN en-passant target");
  }
  position.halfmoveClock = readCounter(fields[4], "halfmove clock");
  position.fullmoveNumber = readCounter(fields[5], "fullmove number");
  if (position.fullmoveNumber == 0) throw Error("invalid fullmove number");
  validatePosition(position);
  return position;
}

std::string placementField(const Position& position) {
  std::string placement;
  placement.reserve(71);
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (std::uint32_t file = 0; file < 8; ++file) {
      const auto& p = position.board[makeSquare(file, static_cast<std::uint32_t>(rank))];
      if (!p) {
        ++empty;
        continue;
      }
      if (empty) placement.push_back(static_cast<char>('0' + empty));
      empty = 0;
      char letter = kPieceLetters[p->type <= kKing ? p->type : kNoPiece];
      placement.push_back(p->color == kWhite ? static_cast<char>(letter - 'a' + 'A') : letter);
    }
    if (empty) placement.push_back(static_cast<char>('0' + empty));
    if (rank > 0) placement.push_back('/');
  }
  return placement;
}

std::string castlingField(CastlingRights rights) {
  std::string letters;
  if (rights & kWhiteKingSide) letters.push_back('K');
  if (rights & kWhiteQueenSide) letters.push_back('Q');
  if (rights & kBlackKingSide) letters.push_back('k');
  if (rights & kBlackQueenSide) letters.push_back('q');
  return letters.empty() ? "-" : letters;
}

std::string toFen(const Position& position) {
  validatePosition(position);
  std::string fen = placementField(position);
  fen += position.sideToMove == kWhite ? " w " : " b ";
  fen += castlingField(position.castling);
  fen.push_back(' ');
  fen += position.enPassant ? squareName(*position.enPassant) : "-";
  fen += ' ' + std::to_string(position.halfmoveClock) + ' ' + std::to_string(position.fullmoveNumber);
  return fen;
}

}  // namespace tarn::chess
