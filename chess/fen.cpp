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

// Each reader returns the fault it found, or nullptr.
const char* readPlacement(std::string_view field, Position& position) {
  std::uint32_t rank = 7;
  std::uint32_t filled = 0;
  bool previousDigit = false;
  for (char c : field) {
    if (c >= '1' && c <= '8') {
      if (previousDigit) return "adjacent FEN empty-square digits";
      filled += static_cast<std::uint32_t>(c - '0');
      if (filled > 8) return "FEN rank exceeds eight squares";
      previousDigit = true;
      continue;
    }
    previousDigit = false;
    if (c == '/') {
      if (filled != 8 || rank == 0) return "invalid FEN board ranks";
      --rank;
      filled = 0;
      continue;
    }
    const bool white = c >= 'A' && c <= 'Z';
    const char lowered = white ? static_cast<char>(c - 'A' + 'a') : c;
    const PieceType type = pieceTypeOfLetter(lowered);
    if (type == kNoPiece || filled >= 8) return "invalid FEN piece placement";
    position.board[makeSquare(filled, rank)] = Piece{white ? kWhite : kBlack, type};
    ++filled;
  }
  if (rank != 0 || filled != 8) return "FEN board must contain eight complete ranks";
  return nullptr;
}

const char* readCastling(std::string_view field, CastlingRights& rights) {
  rights = 0;
  if (field == "-") return nullptr;
  for (char c : field) {
    CastlingRights bit = c == 'K' ? kWhiteKingSide : c == 'Q' ? kWhiteQueenSide : c == 'k' ? kBlackKingSide
                       : c == 'q' ? kBlackQueenSide : 0;
    if (bit == 0) return "invalid FEN castling rights";
    if (rights & bit) return "duplicate FEN castling right";
    rights = static_cast<CastlingRights>(rights | bit);
  }
  return nullptr;
}

// `fault` is the message for this counter ("invalid halfmove clock", ...).
const char* readCounter(std::string_view field, const char* fault, std::uint32_t& counter) {
  if (field.empty() || (field.size() > 1 && field[0] == '0')) return fault;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return fault;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 4294967295ull) return fault;
  }
  counter = static_cast<std::uint32_t>(value);
  return nullptr;
}

// The whole reader: the first fault of `text`, or nullptr with `position` filled and validated.
const char* readFen(std::string_view text, Position& position) {
  constexpr const char* kFieldCount = "FEN must have six fields";
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = text.find(' ', start);
    std::string_view field = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (field.empty() || count == fields.size()) return kFieldCount;
    fields[count++] = field;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (count != fields.size()) return kFieldCount;

  position = Position{};
  if (const char* fault = readPlacement(fields[0], position)) return fault;
  if (fields[1] == "w") {
    position.sideToMove = kWhite;
  } else if (fields[1] == "b") {
    position.sideToMove = kBlack;
  } else {
    return "invalid FEN side to move";
  }
  if (const char* fault = readCastling(fields[2], position.castling)) return fault;
  if (fields[3] != "-") {
    position.enPassant = parseSquareName(fields[3]);
    if (!position.enPassant) return "invalid FEN en-passant target";
  }
  if (const char* fault = readCounter(fields[4], "invalid halfmove clock", position.halfmoveClock)) return fault;
  if (const char* fault = readCounter(fields[5], "invalid fullmove number", position.fullmoveNumber)) return fault;
  if (position.fullmoveNumber == 0) return "invalid fullmove number";
  return positionFault(position);
}

}  // namespace

Position parseFen(std::string_view text) {
  Position position;
  if (const char* fault = readFen(text, position)) throw Error(fault);
  return position;
}

std::optional<Position> tryParseFen(std::string_view text) {
  Position position;
  if (readFen(text, position)) return std::nullopt;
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
