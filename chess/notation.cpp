#include "chess/notation.h"

#include "chess/attacks.h"
#include "chess/moves.h"

namespace tarn::chess {
namespace {

char promotionLetter(PieceType type) {
  switch (type) {
    case kKnight: return 'n';
    case kBishop: return 'b';
    case kRook: return 'r';
    case kQueen: return 'q';
    default: return 0;
  }
}

PieceType promotionOfLetter(char c) {
  switch (c) {
    case 'n': return kKnight;
    case 'b': return kBishop;
    case 'r': return kRook;
    case 'q': return kQueen;
    default: return kNoPiece;
  }
}

char sanLetter(PieceType type) {
  switch (type) {
    case kKnight: return 'N';
    case kBishop: return 'B';
    case kRook: return 'R';
    case kQueen: return 'Q';
    case kKing: return 'K';
    default: throw Error("piece has no SAN letter");
  }
}

const Move* findLegal(const MoveList& moves, const Move& wanted) {
  for (const Move& m : moves) {
    if (m.sameAs(wanted)) return &m;
  }
  return nullptr;
}

}  // namespace

std::string moveToUci(const Move& move) {
  std::string text = squareName(move.from) + squareName(move.to);
  if (move.promotion != kNoPiece) {
    char letter = promotionLetter(move.promotion);
    if (!letter) throw Error("invalid promotion piece");
    text.push_back(letter);
  }
  return text;
}

std::optional<Move> parseUciMove(const Position& position, std::string_view text) {
  if (text.size() != 4 && text.size() != 5) return std::nullopt;
  auto from = parseSquareName(text.substr(0, 2));
  auto to = parseSquareName(text.substr(2, 2));
  if (!from || !to) return std::nullopt;
  Move wanted{*from, *to, kNoPiece, kNoPiece, 0};
  if (text.size() == 5) {
    wanted.promotion = promotionOfLetter(text[4]);
    if (wanted.promotion == kNoPiece) return std::nullopt;
  }
  MoveList moves = legalMoves(position);
  const Move* legal = findLegal(moves, wanted);
  return legal ? std::optional<Move>(*legal) : std::nullopt;
}

std::string toSan(const Position& position, const Move& move) {
  const MoveList moves = legalMoves(position);
  const Move* legal = findLegal(moves, move);
  if (!legal) throw Error("cannot format an illegal move as SAN");
  const Move m = *legal;
  std::string san;
  if (m.flags & kKingSideCastleFlag) {
    san = "O-O";
  } else if (m.flags & kQueenSideCastleFlag) {
    san = "O-O-O";
  } else {
    const PieceType type = position.board[m.from]->type;
    if (type != kPawn) {
      san.push_back(sanLetter(type));
      bool rivals = false, sameFile = false, sameRank = false;
      for (const Move& other : moves) {
        if (other.to != m.to || other.from == m.from) continue;
        const auto& piece = position.board[other.from];
        if (!piece || piece->type != type) continue;
        rivals = true;
        sameFile |= fileOf(other.from) == fileOf(m.from);
        sameRank |= rankOf(other.from) == rankOf(m.from);
      }
      if (rivals) {
        if (!sameFile) {
          san.push_back(static_cast<char>('a' + fileOf(m.from)));
        } else if (sameRank) {
          san += squareName(m.from);
        } else {
          san.push_back(static_cast<char>('1' + rankOf(m.from)));
        }
      }
    } else if (m.flags & kCaptureFlag) {
      san.push_back(static_cast<char>('a' + fileOf(m.from)));
    }
    if (m.flags & kCaptureFlag) san.push_back('x');
    san += squareName(m.to);
    if (m.flags & kPromotionFlag) {
      san.push_back('=');
      san.push_back(sanLetter(m.promotion));
    }
  }
  const Position next = applyMove(position, m);
  if (isInCheck(next, next.sideToMove)) san.push_back(legalMoves(next).empty() ? '#' : '+');
  return san;
}

}  // namespace tarn::chess
