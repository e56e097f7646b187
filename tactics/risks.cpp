#include "tactics/risks.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "chess/moves.h"
#include "tactics/lines.h"
#include "tactics/piece_values.h"

namespace tarn {
namespace {

using enum RiskSeverity;

using chess::Square;
using lines::onBoard;
using lines::slidesAlong;

struct KindInfo {
  std::string_view detail;
  int priority;
  std::string_view glyph;
};

// Indexed by `RiskKind`.
constexpr KindInfo kKinds[] = {
    {"The king is in check and must respond.", 12, "!"},
    {"This piece can be captured without an immediate recapture.", 11, "!"},
    {"A lower-value attacker can take this piece.", 10, "!"},
    {"One legal attacker threatens multiple targets.", 9, "F"},
    {"A high-value front piece exposes another target behind it.", 8, "S"},
    {"The square has more attackers than defenders.", 7, "!"},
    {"This piece is absolutely pinned to its king.", 6, "P"},
    {"A lower-value front piece screens a more valuable target.", 6, "P"},
    {"Removing this defender can expose the piece it alone protects.", 5, "R"},
    {"This sole defender is tied to multiple valuable pieces.", 4, "O"},
    {"This pawn has a legal promotion available.", 3, "\u2191"},
    {"A rear slider continues the attack after the front attacker exchanges.", 2, "X"},
};
static_assert(std::size(kKinds) == kRiskKindNames.size());

const KindInfo& kindInfo(RiskKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

int severityRank(RiskSeverity severity) { return static_cast<int>(severity); }

bool isMinorOrMajor(chess::PieceType t) { return t >= chess::kKnight && t <= chess::kQueen; }


// Builds the risks in creation order.
class RiskFinder {
 public:
  RiskFinder(const chess::Position& position, const std::vector<ThreatTarget>& targets)
      : position_(position), targets_(targets) {}

  std::vector<TacticalRisk> find() {
    perTarget();
    doubleAttacks();
    absolutePins(chess::kWhite);
    absolutePins(chess::kBlack);
    xrayBatteries();
    defenderDuties();
    skewersAndRelativePins();
    promotionThreats();
    return std::move(risks_);
  }

 private:
  void add(Square square, RiskKind kind, RiskSeverity severity, std::vector<Square> squares) {
    risks_.push_back({square, kind, severity, std::string(kindInfo(kind).detail),
                      std::move(squares)});
  }

  bool capturableNow(const ThreatTarget& t) const { return t.piece.color != position_.sideToMove; }
  static bool exposed(const ThreatTarget& t) {
    return t.defenderSquares.empty() || t.defenderSquares.size() < t.attackerSquares.size();
  }

  void perTarget() {
    for (const ThreatTarget& t : targets_) {
      const std::int32_t value = pointValue(t.piece.type);
      if (t.piece.type == chess::kKing) {
        add(t.square, RiskKind::kCheck, kCritical, t.attackerSquares);
      } else if (t.defenderSquares.empty()) {
        add(t.square, RiskKind::kHanging, capturableNow(t) && value >= 3 ? kCritical : value >= 3 ? kWarning : kNotice,
            t.attackerSquares);
      } else if (t.defenderSquares.size() < t.attackerSquares.size()) {
        add(t.square, RiskKind::kUnderdefended, capturableNow(t) || value >= 5 ? kWarning : kNotice, t.attackerSquares);
      }
      const AttackerEntry* cheapest = nullptr;
      for (const AttackerEntry& a : t.attackers) {
        if (!a.xray && (!cheapest || pointValue(a.type) < pointValue(cheapest->type))) cheapest = &a;
      }
      if (!cheapest) continue;
      const std::int32_t difference = value - pointValue(cheapest->type);
      if (difference < 2) continue;
      const RiskSeverity severity = capturableNow(t) ? (value >= 5 ? kCritical : kWarning)
                                                     : (difference >= 4 ? kWarning : kNotice);
      add(t.square, RiskKind::kBadExchange, severity, {cheapest->square});
    }
  }

  void doubleAttacks() {
    std::map<Square, std::vector<const ThreatTarget*>> byAttacker;
    for (const ThreatTarget& t : targets_) {
      for (const AttackerEntry& a : t.attackers) {
        if (!a.xray) byAttacker[a.square].push_back(&t);
      }
    }
    for (auto& [attackerSquare, attacked] : byAttacker) {
      const auto& attacker = position_.board[attackerSquare];
      if (!attacker || attacked.size() < 2) continue;
      bool king = false;
      int valuable = 0, exposedCount = 0;
      for (const ThreatTarget* t : attacked) {
        king |= t->piece.type == chess::kKing;
        valuable += isMinorOrMajor(t->piece.type);
        exposedCount += exposed(*t);
      }
      const bool smallAttacker = attacker->type == chess::kPawn || attacker->type == chess::kKnight;
      if (!king && !(smallAttacker && valuable >= 2) && exposedCount < 2) continue;
      std::stable_sort(attacked.begin(), attacked.end(), [](const ThreatTarget* a, const ThreatTarget* b) {
        const auto va = centipawnValue(a->piece.type), vb = centipawnValue(b->piece.type);
        return va != vb ? va > vb : a->square < b->square;
      });
      const RiskSeverity severity = king ? kCritical : attacker->color == position_.sideToMove ? kWarning : kNotice;
      for (std::size_t i = 0; i < attacked.size() && i < 3; ++i) {
        add(attacked[i]->square, RiskKind::kDoubleAttack, severity, {attackerSquare});
      }
    }
  }

  void absolutePins(chess::Color color) {
    const auto king = chess::findKing(position_, color);
    if (!king) return;
    constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& d : kDirections) {
      std::optional<Square> pinned;
      for (int f = static_cast<int>(chess::fileOf(*king)) + d[0], r = static_cast<int>(chess::rankOf(*king)) + d[1];
           onBoard(f, r); f += d[0], r += d[1]) {
        const Square s = chess::makeSquare(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(r));
        const auto& piece = position_.board[s];
        if (!piece) continue;
        if (!pinned) {
          if (piece->color != color || piece->type == chess::kKing) break;
          pinned = s;
          continue;
        }
        if (piece->color != color && slidesAlong(piece->type, d[0], d[1])) {
          add(*pinned, RiskKind::kAbsolutePin, kWarning, {s});
        }
        break;
      }
    }
  }

  void xrayBatteries() {
    for (const ThreatTarget& t : targets_) {
      if (!isMinorOrMajor(t.piece.type)) continue;
      for (Square front : t.attackerSquares) {
        const auto& attacker = position_.board[front];
        if (!attacker) continue;
        int sf, sr;
        if (!lines::lineStep(t.square, front, sf, sr)) continue;
        if (!slidesAlong(attacker->type, sf, sr)) continue;
        for (int f = static_cast<int>(chess::fileOf(front)) + sf, r = static_cast<int>(chess::rankOf(front)) + sr;
             onBoard(f, r); f += sf, r += sr) {
          const Square s = chess::makeSquare(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(r));
          const auto& rear = position_.board[s];
          if (!rear) continue;
          if (rear->color == attacker->color && slidesAlong(rear->type, sf, sr)) {
            add(t.square, RiskKind::kXrayBattery, kNotice, {s, front});
          }
          break;
        }
      }
    }
  }

  void defenderDuties() {
    std::map<Square, std::vector<const ThreatTarget*>> byDefender;
    for (const ThreatTarget& t : targets_) {
      if (isMinorOrMajor(t.piece.type) && t.defenderSquares.size() == 1) byDefender[t.defenderSquares[0]].push_back(&t);
    }
    for (const auto& [defender, defended] : byDefender) {
      if (!position_.board[defender]) continue;
      if (defended.size() >= 2) {
        std::vector<Square> squares;
        for (const ThreatTarget* t : defended) squares.insert(squares.end(), t->attackerSquares.begin(), t->attackerSquares.end());
        add(defender, RiskKind::kOverloadedDefender, kWarning, std::move(squares));
      }
      const Square square = defender;
      auto record = std::find_if(targets_.begin(), targets_.end(), [&](const ThreatTarget& t) { return t.square == square; });
      if (record != targets_.end()) add(defender, RiskKind::kDefenderRemoval, kWarning, record->attackerSquares);
    }
  }

  void skewersAndRelativePins() {
    constexpr int kBishopSteps[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    constexpr int kRookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (Square s = 0; s < chess::kSquareCount; ++s) {
      const auto& slider = position_.board[s];
      if (!slider || (slider->type != chess::kBishop && slider->type != chess::kRook && slider->type != chess::kQueen)) {
        continue;
      }
      auto scan = [&](const int (&d)[2]) {
        std::optional<Square> front;
        for (int f = static_cast<int>(chess::fileOf(s)) + d[0], r = static_cast<int>(chess::rankOf(s)) + d[1];
             onBoard(f, r); f += d[0], r += d[1]) {
          const Square at = chess::makeSquare(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(r));
          const auto& piece = position_.board[at];
          if (!piece) continue;
          if (piece->color == slider->color) return;
          if (!front) {
            front = at;
            continue;
          }
          const chess::PieceType frontType = position_.board[*front]->type;
          if (frontType == chess::kKing) {
            add(*front, RiskKind::kSkewer, kWarning, {s, at});
          } else if (piece->type != chess::kKing) {
            const auto frontValue = centipawnValue(frontType), rearValue = centipawnValue(piece->type);
            if (rearValue < frontValue) add(*front, RiskKind::kSkewer, kWarning, {s, at});
            if (frontValue < rearValue) add(*front, RiskKind::kRelativePin, kNotice, {s, at});
          }
          return;
        }
      };
      if (slider->type != chess::kRook) {
        for (const auto& d : kBishopSteps) scan(d);
      }
      if (slider->type != chess::kBishop) {
        for (const auto& d : kRookSteps) scan(d);
      }
    }
  }

  void promotionThreats() {
    for (Square s = 0; s < chess::kSquareCount; ++s) {
      const auto& pawn = position_.board[s];
      if (!pawn || pawn->type != chess::kPawn) continue;
      if (!((pawn->color == chess::kWhite && chess::rankOf(s) == 6) || (pawn->color == chess::kBlack && chess::rankOf(s) == 1))) {
        continue;
      }
      chess::Position copy = position_;
      if (copy.sideToMove != pawn->color) copy.enPassant.reset();
      copy.sideToMove = pawn->color;
      const chess::MoveList moves = chess::legalMoves(copy);
      if (std::any_of(moves.begin(), moves.end(),
                      [&](const chess::Move& m) { return m.from == s && (m.flags & chess::kPromotionFlag); })) {
        add(s, RiskKind::kPromotionThreat, kWarning, {s});
      }
    }
  }

  const chess::Position& position_;
  const std::vector<ThreatTarget>& targets_;
  std::vector<TacticalRisk> risks_;
};

// Every square the detector may look up, checked before the board is read.
void checkInputSquares(const chess::Position& position, const std::vector<ThreatTarget>& targets) {
  if (position.enPassant) lines::checkSquare(*position.enPassant);
  auto checkEntries = [](const std::vector<AttackerEntry>& entries) {
    for (const AttackerEntry& e : entries) lines::checkSquare(e.square);
  };
  for (const ThreatTarget& t : targets) {
    lines::checkSquare(t.square);
    checkEntries(t.attackers);
    checkEntries(t.defenders);
    for (const CaptureOption& c : t.captures) {
      lines::checkSquare(c.attacker.square);
      lines::checkSquare(c.to);
      checkEntries(c.recapturers);
    }
    for (Square s : t.attackerSquares) lines::checkSquare(s);
    for (Square s : t.defenderSquares) lines::checkSquare(s);
  }
}

void sortUnique(std::vector<Square>& squares) {
  std::sort(squares.begin(), squares.end());
  squares.erase(std::unique(squares.begin(), squares.end()), squares.end());
}

}  // namespace

std::vector<TacticalRisk> detectTacticalRisks(const chess::Position& position, const std::vector<ThreatTarget>& targets,
                                              RiskSelection selection) {
  checkInputSquares(position, targets);
  std::vector<TacticalRisk> risks = RiskFinder(position, targets).find();
  for (TacticalRisk& r : risks) sortUnique(r.squares);
  if (selection == RiskSelection::kEvery) {
    std::sort(risks.begin(), risks.end(), [](const TacticalRisk& a, const TacticalRisk& b) {
      // Kinds by wire name, so that explanations keep their alphabetical order.
      const std::string_view kindA = riskKindName(a.kind), kindB = riskKindName(b.kind);
      return std::tie(a.square, kindA, a.squares) < std::tie(b.square, kindB, b.squares);
    });
    risks.erase(std::unique(risks.begin(), risks.end(),
                            [](const TacticalRisk& a, const TacticalRisk& b) {
                              return a.square == b.square && a.kind == b.kind && a.squares == b.squares;
                            }),
                risks.end());
    return risks;
  }
  // One risk per square: squares united, the most severe (then highest priority) kind kept.
  std::vector<TacticalRisk> merged;
  std::map<Square, std::size_t> index;
  for (TacticalRisk& r : risks) {
    auto [it, fresh] = index.try_emplace(r.square, merged.size());
    if (fresh) {
      merged.push_back(std::move(r));
      continue;
    }
    TacticalRisk& kept = merged[it->second];
    kept.squares.insert(kept.squares.end(), r.squares.begin(), r.squares.end());
    sortUnique(kept.squares);
    const int newRank = severityRank(r.severity), keptRank = severityRank(kept.severity);
    if (newRank > keptRank || (newRank == keptRank && riskKindPriority(r.kind) > riskKindPriority(kept.kind))) {
      kept.kind = r.kind;
      kept.severity = r.severity;
      kept.detail = std::move(r.detail);
    }
  }
  std::sort(merged.begin(), merged.end(), [](const TacticalRisk& a, const TacticalRisk& b) { return a.square < b.square; });
  auto valueOn = [&](Square s) {
    const auto& piece = position.board[s];
    return piece ? centipawnValue(piece->type) : 0;
  };
  std::stable_sort(merged.begin(), merged.end(), [&](const TacticalRisk& a, const TacticalRisk& b) {
    const int ra = severityRank(a.severity), rb = severityRank(b.severity);
    if (ra != rb) return ra > rb;
    const auto va = valueOn(a.square), vb = valueOn(b.square);
    if (va != vb) return va > vb;
    return a.square < b.square;
  });
  if (merged.size() > kMaxSceneRisks) merged.resize(kMaxSceneRisks);
  return merged;
}

int riskKindPriority(RiskKind kind) { return kindInfo(kind).priority; }

std::string_view riskGlyph(RiskKind kind) { return kindInfo(kind).glyph; }

std::string_view tacticStyle(chess::Color sideToMove, int ply, chess::Color viewer) {
  const chess::Color moving = ply % 2 == 0 ? sideToMove : chess::opposite(sideToMove);
  return moving == viewer ? "tactic-own" : "tactic-opponent";
}

}  // namespace tarn
