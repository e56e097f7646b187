// The playground's own board: where the pieces stand and the bookkeeping of
// playing a move that the host has accepted as legal. Which moves are legal
// is never decided here; that is the host's answer.
export const FILES = "abcdefgh";
export const PIECE_TYPES = ["pawn", "knight", "bishop", "rook", "queen", "king"];
const BACK_RANK = ["rook", "knight", "bishop", "queen", "king", "bishop", "knight", "rook"];

export function squareName(file, rank) {
  return FILES[file] + String(rank + 1);
}

export function fileOf(square) {
  return FILES.indexOf(square[0]);
}

export function rankOf(square) {
  return Number(square[1]) - 1;
}

// The pieces of a new game, square name to { color, type }.
export function startingPieces() {
  const pieces = new Map();
  for (let file = 0; file < 8; ++file) {
    pieces.set(squareName(file, 0), { color: "white", type: BACK_RANK[file] });
    pieces.set(squareName(file, 1), { color: "white", type: "pawn" });
    pieces.set(squareName(file, 6), { color: "black", type: "pawn" });
    pieces.set(squareName(file, 7), { color: "black", type: BACK_RANK[file] });
  }
  return pieces;
}

// A pawn that reaches the last rank must be told what it becomes.
export function needsPromotion(pieces, from, to) {
  const piece = pieces.get(from);
  return Boolean(piece) && piece.type === "pawn" && (rankOf(to) === 7 || rankOf(to) === 0);
}

// The board after moving the piece on `from` to `to`: a king that moves two
// files brings its rook along, a pawn that steps diagonally onto an empty
// square takes the pawn beside it, and a promoting pawn becomes `promotion`.
export function playMove(pieces, from, to, promotion = "queen") {
  const piece = pieces.get(from);
  const next = new Map(pieces);
  next.delete(from);
  if (piece.type === "king" && Math.abs(fileOf(to) - fileOf(from)) === 2) {
    const kingside = fileOf(to) > fileOf(from);
    const rank = rankOf(from);
    const rookFrom = squareName(kingside ? 7 : 0, rank);
    const rookTo = squareName(kingside ? 5 : 3, rank);
    const rook = next.get(rookFrom);
    if (rook) {
      next.delete(rookFrom);
      next.set(rookTo, rook);
    }
  }
  if (piece.type === "pawn" && fileOf(to) !== fileOf(from) && !pieces.has(to)) {
    next.delete(squareName(fileOf(to), rankOf(from)));
  }
  const moved = needsPromotion(pieces, from, to) ? { color: piece.color, type: promotion } : piece;
  next.set(to, moved);
  return next;
}

// A text key of the piece placement, to tell boards apart.
export function boardKey(pieces) {
  return [...pieces.entries()]
    .map(([square, p]) => square + p.color[0] + p.type)
    .sort()
    .join(",");
}

export function opposite(color) {
  return color === "white" ? "black" : "white";
}
