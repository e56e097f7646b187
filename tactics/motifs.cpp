/*
 * Explains one move as a list of motif notes. explainMove applies the move and hands the positions
 * before and after it to MoveExplainer, whose detectors run in a fixed order and each compare
 * those two positions, adding notes through MotifList::add. MotifList keeps one note per key: a
 * confirmed note replaces an unconfirmed one, and a note that arrives later can fill in squares
 * the kept one lacks. soleDefenderTargets lists the pieces that a single piece alone defends, and
 * the deflection and removal detectors build on it. Pins, overloads, x-rays, skewers and promotion
 * threats come from detectTacticalRisks and are reported only when they are new after the move and
 * include its destination.
 */
#include "tactics/motifs.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/moves.h"
#include "tactics/lines.h"
#include "tactics/piece_values.h"
#include "tactics/risks.h"

namespace tarn {
namespace {

using chess::Position;
using chess::Square;
using lines::onBoard;
using lines::slidesAlong;

std::string name(Square s) { return chess::squareName(s); }

// Joins two square names with an arrow, so ray(e1, e8) reads "e1→e8".
std::string ray(Square from, Square to) { return name(from) + "\u2192" + name(to); }

// Used for promotion texts; kings, pawns and any other type fall back to the word "piece".
std::string pieceWord(chess::PieceType type) {
  switch (type) {
    case chess::kQueen:
      return "queen";
    case chess::kRook:
      return "rook";
    case chess::kBishop:
      return "bishop";
    case chess::kKnight:
      return "knight";
    default:
      return "piece";
  }
}

bool isSlider(chess::PieceType t) { return t == chess::kBishop || t == chess::kRook || t == chess::kQueen; }

// Does no bounds check, so the caller must know that the step stays on the board, either through
// canStep or because it walks towards a square on the same line.
Square stepped(Square s, int stepFile, int stepRank) {
  return chess::makeSquare(static_cast<std::uint32_t>(static_cast<int>(chess::fileOf(s)) + stepFile),
                           static_cast<std::uint32_t>(static_cast<int>(chess::rankOf(s)) + stepRank));
}

// Returns false once the step would leave the board; for example, any square on the h-file with
// stepFile +1 returns false.
bool canStep(Square s, int stepFile, int stepRank) {
  return onBoard(static_cast<int>(chess::fileOf(s)) + stepFile, static_cast<int>(chess::rankOf(s)) + stepRank);
}

// Whether every square strictly between `from` and `to` (on one line, with
// this step) is empty.
bool clearBetween(const Position& p, Square from, Square to, int stepFile, int stepRank) {
  // Starts one step past `from` and stops on `to` without reading it, so neither end square is
  // tested. The loop ends only because callers pass a step from lineStep that leads from `from` to
  // `to`.
  for (Square s = stepped(from, stepFile, stepRank); s != to; s = stepped(s, stepFile, stepRank)) {
    if (p.board[s]) return false;
  }
  return true;
}

// The first occupied square beyond `from` along the step, if any.
std::optional<Square> firstPieceBeyond(const Position& p, Square from, int stepFile, int stepRank) {
  // Tests canStep before each step, so the walk stops at the edge; from a1 with step (1,1) it
  // reads b2 up to h8 and never reads a1 itself.
  for (Square s = from; canStep(s, stepFile, stepRank);) {
    s = stepped(s, stepFile, stepRank);
    if (p.board[s]) return s;
  }
  return std::nullopt;
}

// Counts the pieces of `color` that attack `square`. The same call gives attackers when `color` is
// the enemy and defenders when `color` is the owner.
std::size_t attackerCount(const Position& p, Square square, chess::Color color) {
  return chess::attackersOf(p, square, color).size();
}

// An en passant target belongs to the side that was to move, so it is cleared when the turn is
// handed to the other side.
Position withSideToMove(const Position& p, chess::Color color) {
  Position copy = p;
  if (copy.sideToMove != color) copy.enPassant.reset();
  copy.sideToMove = color;
  return copy;
}

// The legal moves of the piece on `square`, counted with its side to move.
std::int32_t mobility(const Position& p, Square square) {
  // The square must be occupied, since its piece is dereferenced here. The move list is generated
  // for that piece's owner, so the mover's piece after the move is counted as if the mover were to
  // move again.
  const chess::MoveList moves = chess::legalMoves(withSideToMove(p, p.board[square]->color));
  return static_cast<std::int32_t>(
      std::count_if(moves.begin(), moves.end(), [&](const chess::Move& m) { return m.from == square; }));
}

// For each square around `kingColor`'s king, the number of `attacker`'s
// pieces attacking it, summed.
std::int32_t kingRingAttacks(const Position& p, chess::Color attacker, chess::Color kingColor) {
  // With no king of that colour the sum is 0. Each neighbour that exists is counted once per
  // attacker, so a square hit by two pieces adds 2, and a king in a corner has only 3 neighbours.
  const auto king = chess::findKing(p, kingColor);
  if (!king) return 0;
  std::int32_t sum = 0;
  for (int df = -1; df <= 1; ++df) {
    for (int dr = -1; dr <= 1; ++dr) {
      if ((df || dr) && canStep(*king, df, dr))
        sum += static_cast<std::int32_t>(attackerCount(p, stepped(*king, df, dr), attacker));
    }
  }
  return sum;
}

bool kingInCheck(const Position& p, chess::Color color) {
  const auto king = chess::findKing(p, color);
  return king && chess::isSquareAttacked(p, *king, chess::opposite(color));
}

std::string number(std::size_t n) { return std::to_string(n); }
std::string number(std::int32_t n) { return std::to_string(n); }
// "1 legal defender", "0 legal defenders": the noun in the form of its number.
std::string counted(std::size_t n, std::string_view one, std::string_view other) {
  return number(n) + " " + std::string(n == 1 ? one : other);
}

// The tactical-pattern geometry of a position: the kinds that a move can
// create, each with its square first and then its related squares.
struct Pattern {
  // Two patterns are equal only if their kinds match and their squares match in the same order;
  // newGeometry relies on this to tell new patterns from old ones.
  RiskKind kind;
  std::vector<Square> squares;
  friend bool operator==(const Pattern&, const Pattern&) = default;
};

// Risk kinds that are not in this list are dropped by patternsOf.
constexpr RiskKind kGeometryKinds[] = {RiskKind::kAbsolutePin, RiskKind::kRelativePin, RiskKind::kOverloadedDefender,
                                       RiskKind::kXrayBattery, RiskKind::kSkewer,      RiskKind::kPromotionThreat};
// Of those, the kinds that rest on the threat records (the others on the board alone).
bool needsThreats(RiskKind kind) { return kind == RiskKind::kOverloadedDefender || kind == RiskKind::kXrayBattery; }

// Puts the risk's main square first and leaves out any repeat of it among the related squares, so
// the same geometry gives equal patterns in both positions.
std::vector<Pattern> patternsOf(const Position& p, const std::vector<ThreatTarget>& threats) {
  std::vector<Pattern> out;
  for (const TacticalRisk& r : detectTacticalRisks(p, threats, RiskSelection::kEvery)) {
    if (std::find(std::begin(kGeometryKinds), std::end(kGeometryKinds), r.kind) == std::end(kGeometryKinds)) continue;
    Pattern pattern{r.kind, {r.square}};
    for (Square s : r.squares) {
      if (s != r.square) pattern.squares.push_back(s);
    }
    out.push_back(std::move(pattern));
  }
  return out;
}

// Runs the detectors on one move, in their fixed order.
class MoveExplainer {
 public:
  // Dereferences the piece on the origin before the move and on the destination after it;
  // explainMove checks that both are occupied. mover_ is read from moved_, so moved_ must stay
  // declared before mover_.
  MoveExplainer(const Position& before, const chess::Move& move, const Position& after)
      : before_(before),
        after_(after),
        move_(move),
        moved_(*before.board[move.from]),
        landed_(*after.board[move.to]),
        mover_(moved_.color),
        opponent_(chess::opposite(mover_)) {}

  // The order matters because MotifList::add keeps the earliest note of each key unless a later
  // one is confirmed. When a detector reports the same key more than once, the first note keeps
  // its place and text.
  MotifList run() {
    castling();
    development();
    centralSpace();
    capture();
    promotion();
    checks();
    discoveredLines();
    interference();
    deflection();
    weakSquare();
    kingSafety();
    passedPawn();
    activity();
    safety();
    loosePiecesAndFork();
    newGeometry();
    removalOfDefender();
    return std::move(list_);
  }

 private:
  // detail defaults to 0 for notes that carry no count.
  void add(std::string_view key, std::string text, std::vector<Square> squares, bool confirmed,
           std::int32_t detail = 0) {
    list_.add({std::string(key), std::move(text), std::move(squares), confirmed, detail});
  }

  bool isCapture() const { return (move_.flags & chess::kCaptureFlag) != 0; }
  // An en passant capture removes the pawn one rank behind the destination. For example, White
  // taking on e6 removes the pawn on e5, eight squares lower.
  Square capturedSquare() const {
    if (!(move_.flags & chess::kEnPassantFlag)) return move_.to;
    return mover_ == chess::kWhite ? move_.to - 8 : move_.to + 8;
  }

  // The listed squares are the king's origin and destination, then the rook's corner on the h-file
  // or a-file, then the f-file or d-file square it lands on. For White's e1–g1 this adds h1 and
  // f1.
  void castling() {
    const bool kingSide = move_.flags & chess::kKingSideCastleFlag;
    if (!kingSide && !(move_.flags & chess::kQueenSideCastleFlag)) return;
    const std::uint32_t rank = chess::rankOf(move_.from);
    add("castling", "Castling moves the king away from the center and activates the rook.",
        {move_.from, move_.to, chess::makeSquare(kingSide ? 7 : 0, rank), chess::makeSquare(kingSide ? 5 : 3, rank)},
        true);
  }

  // Fires only for a knight or bishop leaving the b, c, f or g file on its own back rank, for
  // example a knight moving from b1 or a bishop moving from c8 for Black.
  void development() {
    if (moved_.type != chess::kKnight && moved_.type != chess::kBishop) return;
    const std::uint32_t file = chess::fileOf(move_.from), rank = chess::rankOf(move_.from);
    const bool homeFile = file == 1 || file == 2 || file == 5 || file == 6;
    if (!homeFile || rank != (mover_ == chess::kWhite ? 0u : 7u)) return;
    add("development", "Development: a minor piece leaves its home square and joins the game.", {move_.from, move_.to},
        true);
  }

  // A d-pawn or e-pawn leaving its starting rank qualifies, whether it moves one square or two.
  void centralSpace() {
    const std::uint32_t file = chess::fileOf(move_.from);
    if (moved_.type != chess::kPawn || (file != 3 && file != 4)) return;
    if (chess::rankOf(move_.from) != (mover_ == chess::kWhite ? 1u : 6u)) return;
    add("central-space", "Central pawn move: the pawn claims central space and opens lines for the pieces behind it.",
        {move_.from, move_.to}, true);
  }

  // For en passant the third square is the captured pawn's square, not the destination.
  void capture() {
    if (!isCapture()) return;
    add("capture",
        "Capture: the move removes the piece on the destination; any lasting material gain depends on the "
        "continuation.",
        {move_.from, move_.to, capturedSquare()}, true);
  }

  // Either the promotion flag or a promotion piece set on the move is enough.
  void promotion() {
    if (!(move_.flags & chess::kPromotionFlag) && move_.promotion == chess::kNoPiece) return;
    add("promotion-completed",
        "Promotion completed: the legally replayed pawn move became a " + pieceWord(move_.promotion) + " on " +
            name(move_.to) + ".",
        {move_.from, move_.to}, true);
  }

  // The checking pieces are found in the position after the move, and detail holds the number of
  // legal replies there. With two checkers and no legal replies at all, all_of is true, so the
  // move is reported as a double check with detail 0.
  void checks() {
    const auto king = chess::findKing(after_, opponent_);
    if (!king || !chess::isSquareAttacked(after_, *king, mover_)) return;
    const std::vector<Square> checkers = chess::attackersOf(after_, *king, mover_);
    const chess::MoveList replies = chess::legalMoves(after_);
    const bool onlyKingMoves =
        std::all_of(replies.begin(), replies.end(), [&](const chess::Move& m) { return m.from == *king; });
    std::vector<Square> squares{move_.from, move_.to};
    squares.insert(squares.end(), checkers.begin(), checkers.end());
    if (checkers.size() >= 2 && onlyKingMoves) {
      add("double-check",
          "Double check: two distinct checking pieces attack the king and every legal reply moves the king.",
          std::move(squares), true, static_cast<std::int32_t>(replies.size()));
    } else {
      add("forcing-check",
          "Forcing check: the legal move checks the king, which has " +
              counted(replies.size(), "legal response", "legal responses") + " in the resulting position.",
          std::move(squares), true, static_cast<std::int32_t>(replies.size()));
    }
  }

  // For each of the mover's sliders that saw the origin along a clear line before the move, this
  // finds the first piece past the origin after the move. If the moved piece lands on that same
  // line, it is found first and skipped as the mover's own piece.
  void discoveredLines() {
    const bool opponentInCheck = kingInCheck(after_, opponent_);
    for (Square s = 0; s < chess::kSquareCount; ++s) {
      const auto& slider = before_.board[s];
      if (!slider || slider->color != mover_ || !isSlider(slider->type)) continue;
      int sf, sr;
      if (!lines::lineStep(s, move_.from, sf, sr) || !slidesAlong(slider->type, sf, sr)) continue;
      if (!clearBetween(before_, s, move_.from, sf, sr)) continue;
      const auto x = firstPieceBeyond(after_, move_.from, sf, sr);
      if (!x || after_.board[*x]->color != opponent_) continue;
      const std::vector<Square> squares{move_.from, move_.to, s, *x};
      // A king counts as discovered check only if it is in check now. Other targets must be valued
      // at 300 or more by centipawnValue, and those yield both a discovered-attack note and a
      // clearance note.
      if (after_.board[*x]->type == chess::kKing && opponentInCheck) {
        add("discovered-check",
            "Discovered check: vacating " + name(move_.from) + " opened the verified ray " + ray(s, *x) + ".", squares,
            true);
      } else if (centipawnValue(after_.board[*x]->type) >= 300) {
        add("discovered-attack",
            "Discovered attack: the move opened the verified ray " + ray(s, *x) + " onto " + name(*x) + ".", squares,
            true);
        add("clearance", "Clearance: leaving " + name(move_.from) + " cleared the same slider line.", squares, true);
      }
    }
  }

  // Returns when the destination is occupied, so a capture never counts as interference. Only the
  // first match in square order is reported, and it is unconfirmed.
  void interference() {
    if (before_.board[move_.to]) return;
    for (Square s = 0; s < chess::kSquareCount; ++s) {
      const auto& slider = before_.board[s];
      if (!slider || slider->color != opponent_ || !isSlider(slider->type)) continue;
      int sf, sr;
      if (!lines::lineStep(s, move_.to, sf, sr) || !slidesAlong(slider->type, sf, sr)) continue;
      if (!clearBetween(before_, s, move_.to, sf, sr)) continue;
      const auto t = firstPieceBeyond(before_, move_.to, sf, sr);
      if (!t || before_.board[*t]->color != opponent_) continue;
      add("interference", "Interference candidate: " + name(move_.to) + " now blocks " + ray(s, *t) + ".",
          {move_.to, s, *t}, false);
      return;
    }
  }

  // Looks for an enemy piece other than the king that the landed piece attacks and that is the
  // only defender of something. Only the first one in square order is reported, with the number of
  // its duties as detail.
  void deflection() {
    for (Square d = 0; d < chess::kSquareCount; ++d) {
      const auto& piece = after_.board[d];
      if (!piece || piece->color != opponent_ || piece->type == chess::kKing) continue;
      if (!chess::attacksSquare(after_, move_.to, landed_, d)) continue;
      const std::vector<Square> duties = soleDefenderTargets(after_, d);
      if (duties.empty()) continue;
      add("deflection",
          "Deflection candidate: " + name(d) + " is attacked while solely defending " + name(duties.front()) + ".",
          {move_.from, move_.to, d, duties.front()}, false, static_cast<std::int32_t>(duties.size()));
      return;
    }
  }

  // For White the destination must have a rank index of 4 or more, and for Black 3 or less. The
  // check looks only at enemy pawns that attack the square right now, and it needs at least one of
  // the mover's pieces to support the square.
  void weakSquare() {
    if (moved_.type == chess::kPawn || moved_.type == chess::kKing) return;
    const std::uint32_t rank = chess::rankOf(move_.to);
    if (mover_ == chess::kWhite ? rank < 4 : rank > 3) return;
    for (Square a : chess::attackersOf(after_, move_.to, opponent_)) {
      if (after_.board[a]->type == chess::kPawn) return;
    }
    const std::size_t supporters = attackerCount(after_, move_.to, mover_);
    if (supporters == 0) return;
    add("weak-square",
        "Weak-square outpost candidate: " + name(move_.to) +
            " is supported and cannot be challenged by an enemy pawn now.",
        {move_.to}, true, static_cast<std::int32_t>(supporters));
  }

  void kingSafety() {
    const std::int32_t was = kingRingAttacks(before_, mover_, opponent_);
    const std::int32_t now = kingRingAttacks(after_, mover_, opponent_);
    // The pressure must grow by at least 2: a change from 1 to 3 is reported, but 1 to 2 is not.
    if (now < was + 2) return;
    const auto king = chess::findKing(after_, opponent_);
    add("king-safety",
        "King-safety pressure: verified king-ring attacks increased " + number(was) + "\u2192" + number(now) + ".",
        king ? std::vector<Square>{*king} : std::vector<Square>{}, true, now);
  }

  void passedPawn() {
    // A pawn that promoted is no longer a pawn to pass.
    if (moved_.type != chess::kPawn || landed_.type != chess::kPawn) return;
    const int file = static_cast<int>(chess::fileOf(move_.to)), rank = static_cast<int>(chess::rankOf(move_.to));
    const int ahead = mover_ == chess::kWhite ? 1 : -1;
    // Scans the ranks ahead of the pawn to the board edge on its own file and the adjacent ones,
    // clamped at the a-file and h-file; a white pawn on e5 scans d6–d8, e6–e8 and f6–f8.
    for (int f = std::max(0, file - 1); f <= std::min(7, file + 1); ++f) {
      for (int r = rank + ahead; r >= 0 && r < 8; r += ahead) {
        const auto& piece =
            after_.board[chess::makeSquare(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(r))];
        if (piece && piece->color == opponent_ && piece->type == chess::kPawn) return;
      }
    }
    add("passed-pawn", "Passed pawn: no enemy pawn remains ahead on this or an adjacent file.", {}, true);
  }

  void activity() {
    const std::int32_t was = mobility(before_, move_.from);
    const std::int32_t now = mobility(after_, move_.to);
    // Needs at least three more legal moves for the piece: going from 2 to 5 is reported, but 2 to
    // 4 is not.
    if (now < was + 3) return;
    add("activity", "Activity: legal mobility increased " + number(was) + "\u2192" + number(now) + ".",
        {move_.from, move_.to}, true, now);
  }

  // The piece must have been outnumbered on its origin and must no longer be outnumbered on its
  // destination; for example, attackers/defenders going from 2/1 to 1/1 is reported.
  void safety() {
    const std::size_t a0 = attackerCount(before_, move_.from, opponent_),
                      d0 = attackerCount(before_, move_.from, mover_);
    if (a0 <= d0) return;
    const std::size_t a1 = attackerCount(after_, move_.to, opponent_), d1 = attackerCount(after_, move_.to, mover_);
    if (a1 > d1) return;
    add("safety",
        "Safety: attacker/defender balance improved from " + number(a0) + "/" + number(d0) + " to " + number(a1) + "/" +
            number(d1) + ".",
        {move_.from, move_.to}, true);
  }

  // A target is an enemy king, or an enemy piece valued at 300 or more, that the landed piece
  // attacks. Kings count towards a fork but are never called loose. A piece is loose when it has
  // no defenders or fewer defenders than the mover has attackers on it, so 1 defender against 2
  // attackers counts.
  void loosePiecesAndFork() {
    std::vector<Square> targets;
    for (Square p = 0; p < chess::kSquareCount; ++p) {
      const auto& piece = after_.board[p];
      if (!piece || piece->color != opponent_) continue;
      if (piece->type != chess::kKing && centipawnValue(piece->type) < 300) continue;
      if (!chess::attacksSquare(after_, move_.to, landed_, p)) continue;
      targets.push_back(p);
      if (piece->type == chess::kKing) continue;
      const std::size_t defenders = attackerCount(after_, p, opponent_);
      if (defenders != 0 && defenders >= attackerCount(after_, p, mover_)) continue;
      add("loose-piece",
          "Loose-piece candidate: the moved piece on " + name(move_.to) + " directly attacks " + name(p) + " with " +
              counted(defenders, "legal defender", "legal defenders") +
              ". It can gain tempo or material, but an actual gain depends on the legal reply/PV.",
          {move_.to, p}, true, static_cast<std::int32_t>(defenders));
    }
    // A fork needs two targets. The text names the first two, and detail holds the full count.
    if (targets.size() < 2) return;
    std::vector<Square> squares{move_.from, move_.to};
    squares.insert(squares.end(), targets.begin(), targets.end());
    add("fork",
        "Fork geometry: the moved piece on " + name(move_.to) + " attacks " + name(targets[0]) + " and " +
            name(targets[1]) +
            ". A material win depends on the opponent's legal reply and is not asserted by geometry alone.",
        std::move(squares), false, static_cast<std::int32_t>(targets.size()));
  }

  void newGeometry() {
    std::vector<Pattern> fresh;
    // Only patterns that include the destination square are kept as candidates.
    for (Pattern& p : patternsOf(after_, analyzeThreats(after_))) {
      if (std::find(p.squares.begin(), p.squares.end(), move_.to) != p.squares.end()) fresh.push_back(std::move(p));
    }
    if (fresh.empty()) return;
    // The board-only kinds need no threat records, so the position before
    // is analysed in full only when a threat-based pattern is at stake.
    const bool threatsNeeded =
        std::any_of(fresh.begin(), fresh.end(), [](const Pattern& p) { return needsThreats(p.kind); });
    const std::vector<Pattern> old =
        patternsOf(before_, threatsNeeded ? analyzeThreats(before_) : std::vector<ThreatTarget>{});
    for (const Pattern& p : fresh) {
      // A pattern that was already present before the move, with the same kind and the same
      // squares, is not reported.
      if (std::find(old.begin(), old.end(), p) != old.end()) continue;
      addGeometry(p);
    }
  }

  // A pattern of any other kind adds no note. An absolute pin shows "?" in its text when the
  // opponent has no king on the board.
  void addGeometry(const Pattern& p) {
    const std::string first = name(p.squares.front());
    if (p.kind == RiskKind::kAbsolutePin) {
      const auto king = chess::findKing(after_, opponent_);
      add("pin",
          "Absolute pin: " + name(move_.to) + " attacks the subject on " + first + " along the verified line to king " +
              (king ? name(*king) : std::string("?")) + ".",
          p.squares, true);
    } else if (p.kind == RiskKind::kRelativePin) {
      add("relative-pin",
          "Relative-pin geometry: the front piece may move, but doing so exposes the more valuable rear target.",
          p.squares, true);
    } else if (p.kind == RiskKind::kOverloadedDefender) {
      add("overload",
          "Overload candidate: defender " + first + " has multiple verified defensive responsibilities after " +
              ray(move_.from, move_.to) + "; conversion still depends on legal replies.",
          p.squares, false);
    } else if (p.kind == RiskKind::kXrayBattery) {
      add("xray",
          "New x-ray battery: the legal move created a slider line through " + first +
              ". Any rear-piece loss still requires confirmation in the legal PV.",
          p.squares, true);
    } else if (p.kind == RiskKind::kSkewer) {
      add("skewer",
          "New skewer geometry: the front target on " + first +
              " stands ahead of a second target; actual material loss still depends on the legal PV.",
          p.squares, true);
    } else if (p.kind == RiskKind::kPromotionThreat) {
      add("promotion-threat",
          "Promotion possibility: the pawn on " + name(move_.to) +
              " now has a legal promotion move. Promotion is not described as completed or forced without its PV "
              "move.",
          p.squares, true);
    }
  }

  // The duties are looked up in the position before the move, on the captured piece's square (the
  // passed pawn's square for en passant), so they list the pieces its owner had no other defender
  // for.
  void removalOfDefender() {
    if (!isCapture()) return;
    const std::vector<Square> duties = soleDefenderTargets(before_, capturedSquare());
    if (duties.empty()) return;
    add("removal-of-defender",
        "Removal of defender: the captured piece on " + name(move_.to) + " was the sole legal defender of " +
            name(duties.front()) + "; the newly exposed target is verified on the board.",
        {move_.from, move_.to, duties.front()}, true, static_cast<std::int32_t>(duties.size()));
  }

  // These are references, so both positions must outlive the explainer; explainMove keeps `after`
  // alive as a local variable until run returns.
  const Position& before_;
  const Position& after_;
  const chess::Move move_;
  const chess::Piece moved_;
  const chess::Piece landed_;
  const chess::Color mover_;
  const chess::Color opponent_;
  MotifList list_;
};

}  // namespace

// Keeps the first-insertion order and at most one note per key. A confirmed note replaces an
// unconfirmed one in full. Otherwise a kept note with no squares takes the new note's squares and
// detail, and any other duplicate is dropped.
void MotifList::add(MotifNote note) {
  for (MotifNote& kept : notes_) {
    if (kept.key != note.key) continue;
    if (!kept.confirmed && note.confirmed) {
      kept = std::move(note);
    } else if (kept.squares.empty() && !note.squares.empty()) {
      kept.squares = std::move(note.squares);
      kept.detail = note.detail;
    }
    return;
  }
  notes_.push_back(std::move(note));
}

// Returns the single note with this key that add allows, or null when there is none.
const MotifNote* MotifList::find(std::string_view key) const {
  for (const MotifNote& note : notes_) {
    if (note.key == key) return &note;
  }
  return nullptr;
}

// Returns false both for a missing key and for a note that is only a candidate.
bool MotifList::confirms(std::string_view key) const {
  const MotifNote* note = find(key);
  return note && note->confirmed;
}

// Throws for a square above 63 and returns an empty list for an empty square. A duty is a friendly
// non-king piece that the defender attacks and that no other friendly piece attacks, so its
// attacker count is exactly 1.
std::vector<Square> soleDefenderTargets(const Position& position, Square defender) {
  if (defender >= chess::kSquareCount) throw chess::Error("invalid square");
  std::vector<Square> duties;
  const auto& piece = position.board[defender];
  if (!piece) return duties;
  for (Square s = 0; s < chess::kSquareCount; ++s) {
    const auto& guarded = position.board[s];
    if (!guarded || guarded->color != piece->color || guarded->type == chess::kKing) continue;
    if (!chess::attacksSquare(position, defender, *piece, s)) continue;
    if (attackerCount(position, s, piece->color) == 1) duties.push_back(s);
  }
  return duties;
}

MotifList explainMove(const Position& before, const chess::Move& move) {
  // Throws for out-of-range squares. It returns an empty list when the origin is empty, or when
  // the destination is empty after the move is applied, because the explainer needs a piece on
  // both.
  if (move.from >= chess::kSquareCount || move.to >= chess::kSquareCount) throw chess::Error("invalid square");
  if (!before.board[move.from]) return {};
  const Position after = chess::applyMove(before, move);
  if (!after.board[move.to]) return {};
  return MoveExplainer(before, move, after).run();
}

}  // namespace tarn
