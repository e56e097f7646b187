#!/usr/bin/env python3
"""Builds bench/data/tactics.txt: full-board tactics for the verifier bench.

Each case is a position, a first move, the claim (mate in N, or a material
gain of at least T centipawns for the mover, counted from the position
before the move) and whether the claim is true. Opening traps give both: the
refutation that springs the trap (true) and the greedy move that walks into
it (false: it wins material on its face, and one defence takes it back).
Stockfish self-play games at a low skill level add engine-found wins.

Every case is checked by a Stockfish search of DEPTH plies from the position
after the move, which weighs every reply of the defender: a true case must
keep the claim against the best defence (mate, or a score of at least T),
a false case must fail against it. Cases that fail the check are dropped and listed.

usage: bench/find_tactics.py [stockfish] > bench/data/tactics.txt
"""
import subprocess
import sys

STOCKFISH = sys.argv[1] if len(sys.argv) > 1 else "/usr/games/stockfish"
DEPTH = int(__import__("os").environ.get("TACTICS_DEPTH", "20"))
SELF_PLAY_GAMES = 10
SELF_PLAY_TRUE = 10
SELF_PLAY_FALSE = 6
VALUES = {"p": 100, "n": 320, "b": 330, "r": 500, "q": 900, "k": 0}

# name, moves from the start, the move to verify, kind ("mate N" or "gain T"), true/false
TRAPS = [
    ("elephant", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 b8d7 c4d5 e6d5 c3d5", "f6d5", "gain 300", True),
    ("elephant-greed", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 b8d7 c4d5 e6d5", "c3d5", "gain 100", False),
    ("noahs-ark", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 d7d6 d2d4 b7b5 a4b3 c6d4 f3d4 e5d4 d1d4", "c7c5", "gain 100", True),
    ("noahs-ark-greed", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 d7d6 d2d4 b7b5 a4b3 c6d4 f3d4 e5d4", "d1d4", "gain 100", False),
    ("blackburne-shilling", "e2e4 e7e5 g1f3 b8c6 f1c4 c6d4 f3e5", "d8g5", "gain 100", True),
    ("blackburne-shilling-greed", "e2e4 e7e5 g1f3 b8c6 f1c4 c6d4", "f3e5", "gain 100", False),
    ("legal", "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6", "f3e5", "gain 100", True),
    ("legal-greed", "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6 f3e5", "g4d1", "gain 900", False),
    ("legal-mate", "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6 f3e5 g4d1 c4f7 e8e7", "c3d5", "mate 1", True),
    ("lasker", "d2d4 d7d5 c2c4 e7e5 d4e5 d5d4 e2e3 f8b4 c1d2 d4e3 d2b4", "e3f2", "gain 300", True),
    ("lasker-greed", "d2d4 d7d5 c2c4 e7e5 d4e5 d5d4 e2e3 f8b4 c1d2 d4e3", "d2b4", "gain 330", False),
    ("englund", "d2d4 e7e5 d4e5 b8c6 g1f3 d8e7 c1f4 e7b4 f4d2 b4b2 d2c3", "f8b4", "gain 150", True),
    ("englund-greed", "d2d4 e7e5 d4e5 b8c6 g1f3 d8e7 c1f4 e7b4 f4d2", "b4b2", "gain 100", False),
    ("petrov", "e2e4 e7e5 g1f3 g8f6 f3e5 f6e4 d1e2 e4f6", "e5c6", "gain 400", True),
    ("petrov-greed", "e2e4 e7e5 g1f3 g8f6 f3e5", "f6e4", "gain 100", False),
    ("budapest-mate", "d2d4 g8f6 c2c4 e7e5 d4e5 f6g4 c1f4 b8c6 g1f3 f8b4 b1d2 d8e7 a2a3 g4e5 a3b4", "e5d3", "mate 1", True),
    ("budapest-greed", "d2d4 g8f6 c2c4 e7e5 d4e5 f6g4 c1f4 b8c6 g1f3 f8b4 b1d2 d8e7 a2a3 g4e5", "a3b4", "gain 330", False),
    ("caro-smothered", "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 b8d7 d1e2 g8f6", "e4d6", "mate 1", True),
    ("qga-fork", "d2d4 d7d5 c2c4 d5c4 e2e3 b7b5 a2a4 c7c6 a4b5 c6b5", "d1f3", "gain 200", True),
    ("cambridge-springs", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 b8d7 e2e3 c7c6 g1f3 d8a5 f1d3 d5c4 d3c4", "f6e4", "gain 100", True),
    ("monticelli", "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6 g2g3 c8b7 f1g2 f8b4 c1d2 b4d2 d1d2 e8g8 b1c3 f6e4 d2c2 e4c3", "f3g5", "gain 100", True),
    ("damiano", "e2e4 e7e5 g1f3 f7f6 f3e5 f6e5", "d1h5", "gain 100", True),
    ("damiano-greed", "e2e4 e7e5 g1f3 f7f6 f3e5", "f6e5", "gain 320", False),
    ("fishing-pole", "e2e4 e7e5 g1f3 b8c6 f1b5 g8f6 e1g1 f6g4 h2h3 h7h5 h3g4 h5g4 f3e1 d8h4 f2f3", "g4g3", "mate 4", True),
    ("fishing-pole-greed", "e2e4 e7e5 g1f3 b8c6 f1b5 g8f6 e1g1 f6g4 h2h3 h7h5", "h3g4", "gain 320", False),
    ("scholars", "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6", "h5f7", "mate 1", True),
    ("queen-grab-punished", "e2e4 e7e5 f1c4 b8c6 d1h5 g7g6 h5e5", "c6e5", "gain 600", True),
    ("kingside-greed", "e2e4 e7e5 f1c4 b8c6 d1h5 g7g6", "h5e5", "gain 100", False),
]


class Engine:
    def __init__(self):
        self.p = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 64")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline().strip()
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def fen(self, base, moves):
        self.send(f"position {base} moves {moves}".strip())
        self.send("d")
        for line in self.wait("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no fen")

    def legal(self, fen):
        self.send(f"position fen {fen}")
        self.send("go perft 1")
        return [l.split(":")[0] for l in self.wait("Nodes searched") if ":" in l and not l.startswith("Nodes")]

    def best_defence(self, fen, depth):
        """The side to move's score against the opponent's move just played: one full search,
        which weighs every legal reply; centipawns, mate as +-100000; None without a reply."""
        if not self.legal(fen):
            return None
        self.send("ucinewgame")
        self.send(f"position fen {fen}")
        self.send(f"go depth {depth}")
        score = None
        for line in self.wait("bestmove"):
            parts = line.split()
            if not line.startswith("info") or "score" not in parts or "lowerbound" in parts or "upperbound" in parts:
                continue
            kind, value = parts[parts.index("score") + 1], int(parts[parts.index("score") + 2])
            score = value if kind == "cp" else (100000 - value if value > 0 else -100000 - value)
        return score


def search(engine, fen, depth):
    """(score, pv) of the side to move."""
    engine.send(f"position fen {fen}")
    engine.send(f"go depth {depth}")
    score, pv = None, []
    for line in engine.wait("bestmove"):
        parts = line.split()
        if line.startswith("info") and "score" in parts and " pv " in line and "bound" not in line:
            kind, value = parts[parts.index("score") + 1], int(parts[parts.index("score") + 2])
            score = value if kind == "cp" else (100000 - value if value > 0 else -100000 - value)
            pv = parts[parts.index("pv") + 1:]
    return score, pv


def self_play_cases(engine, games=SELF_PLAY_GAMES, plies=90):
    """Wins that Stockfish finds in its own games at low skill levels: a position whose
    line wins material within five plies; and captures there that win material on their
    face and lose it again (false)."""
    true_cases, false_cases = [], []
    for game in range(games):
        moves, wins_here, greed_here = [], 0, 0
        for ply in range(plies):
            fen = engine.fen("startpos", " ".join(moves))
            legal = engine.legal(fen)
            if not legal:
                break
            side = fen.split()[1]
            if ply >= 8:
                engine.send("setoption name Skill Level value 20")
                score, pv = search(engine, fen, 10)
                if score is not None and 300 <= score < 90000 and len(pv) >= 5:
                    start = material(fen, side)
                    gains = [material(engine.fen(f"fen {fen}", " ".join(pv[:k])), side) - start for k in (5, 6)]
                    # The claim a card would make: the line's gain less a margin for
                    # the defence the line does not show, in whole pawns.
                    claim = ((min(gains) - 50) // 100) * 100
                    if claim >= 200 and len(true_cases) < SELF_PLAY_TRUE and wins_here < 2:
                        wins_here += 1
                        true_cases.append((f"selfplay-{game}-{ply}", fen, pv[0], f"gain {claim}", True))
                if len(false_cases) < SELF_PLAY_FALSE and ply % 3 == 0 and greed_here < 1:
                    start = material(fen, side)
                    for move in legal:
                        if move == (pv[0] if pv else None):
                            continue
                        taken = material(engine.fen(f"fen {fen}", move), side) - start
                        if taken >= 300:
                            reply, _ = search(engine, engine.fen(f"fen {fen}", move), 10)
                            if reply is not None and -reply < 0:
                                false_cases.append((f"selfplay-greed-{game}-{ply}", fen, move, f"gain {taken}", False))
                                greed_here += 1
                                break
            engine.send(f"setoption name Skill Level value {game % 4}")
            engine.send("position startpos moves " + " ".join(moves))
            engine.send("go depth 6")
            moves.append(engine.wait("bestmove")[-1].split()[1])
        print(f"# self-play game {game}: {len(moves)} plies, {len(true_cases)} wins, {len(false_cases)} greedy captures",
              file=sys.stderr)
    engine.send("setoption name Skill Level value 20")
    return true_cases + false_cases


def material(fen, color):
    board = fen.split()[0]
    own = sum(VALUES[c.lower()] for c in board if c.isalpha() and (c.isupper() == (color == "w")))
    other = sum(VALUES[c.lower()] for c in board if c.isalpha() and (c.isupper() != (color == "w")))
    return own - other


def main():
    engine = Engine()
    print("# name|fen|move|claim|expected  (generated by bench/find_tactics.py, Stockfish depth %d)" % DEPTH)
    cases = [(name, engine.fen("startpos", line), move, claim, true) for name, line, move, claim, true in TRAPS]
    cases += self_play_cases(engine)
    for name, fen, move, claim, true in cases:
        if move not in engine.legal(fen):
            print(f"# dropped {name}: {move} is not legal", file=sys.stderr)
            continue
        after = engine.fen(f"fen {fen}", move)
        defence = engine.best_defence(after, DEPTH)
        kind, value = claim.split()
        value = int(value)
        # The defender's best reply, seen from the mover; no reply at all is mate.
        worst = -defence if defence is not None else 100000
        if kind == "mate":
            holds = worst >= 100000 - value
        else:
            holds = worst >= value
        verdict = "ok" if holds == true else "MISMATCH"
        print(f"# {name}: the best defence leaves the mover {worst} cp: {verdict}", file=sys.stderr)
        if holds != true:
            continue
        print(f"{name}|{fen}|{move}|{claim}|{'proved' if true else 'refuted'}", flush=True)


if __name__ == "__main__":
    main()
