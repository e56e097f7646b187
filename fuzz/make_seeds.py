#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets from the tests'
fixtures and the shared test data. Run from the repository root:
    python3 fuzz/make_seeds.py ../shared/testdata
Seeds are named after their source, so a rerun replaces them in place."""
import json
import os
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "testdata")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def frame(payload):
    if isinstance(payload, str):
        payload = payload.encode()
    return struct.pack("<I", len(payload)) + payload


def replays():
    folder = os.path.join(SHARED, "tracking")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".jsonl"):
            with open(os.path.join(folder, name)) as f:
                yield name[: -len(".jsonl")], [line.rstrip("\n") for line in f if line.strip()]


def message(kind, mid, **members):
    m = {"version": 2, "type": kind, "messageId": mid}
    m.update(members)
    return json.dumps(m, separators=(",", ":"))


HELLO = message("hello", "h1", clientVersion="seed", protocolMin=1, protocolMax=2)


def json_seeds():
    folder = os.path.join(SHARED, "jsontestsuite", "test_parsing")
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.getsize(path) <= 2048 and (name.startswith("y_") or name.startswith("i_") or name.startswith("n_")):
            with open(path, "rb") as f:
                put("json", name, f.read())
    for name, lines in replays():
        put("json", "tracking-" + name, lines[1])


def envelope_seeds():
    for name, lines in replays():
        for i, line in enumerate(lines[:3]):
            put("envelope", "tracking-%s-%d" % (name, i), line)
    put("envelope", "status", message("status", "s1"))
    put("envelope", "shutdown", message("shutdown", "x1"))
    put("envelope", "cancel", message("scene.cancel", "c1", requestId="r1", preserveObservation=True))
    put("envelope", "hello-old", message("hello", "h2", clientVersion="seed", protocolMin=1, protocolMax=1))


def frames_seeds():
    _, lines = next(replays())
    put("frames", "replay", b"".join(frame(line) for line in lines[:3]))
    put("frames", "truncated-header", frame("{}")[:2])
    put("frames", "truncated-payload", frame(HELLO)[:20])
    put("frames", "oversized", struct.pack("<I", 262145) + b"{}")
    put("frames", "empty", struct.pack("<I", 0))


def record(schedule, payload):
    return bytes([schedule]) + frame(payload)


def host_seeds():
    for name, lines in replays():
        put("host", "replay-" + name, b"".join(record(3, line) for line in lines))
    # Observations that wait, supersede each other and are cancelled, a
    # duplicate id, a status in the middle, then shutdown with jobs waiting.
    name, lines = next(replays())
    computes = lines[1:]
    piled = [record(3, lines[0])]
    piled += [record(0, c) for c in computes[:4]]
    piled.append(record(0, computes[0]))  # duplicate requestId
    piled.append(record(1, message("status", "s1")))
    piled.append(record(0, message("scene.cancel", "c1", requestId=json.loads(computes[2])["request"]["requestId"])))
    piled.append(record(1, message("scene.cancel", "c2", requestId="missing", preserveObservation=True)))
    piled += [record(0, c) for c in computes[4:8]]
    piled.append(record(0, message("shutdown", "x1")))
    put("host", "piled-" + name, b"".join(piled))
    put("host", "before-hello", record(3, message("status", "s0")) + record(3, "nope") + record(3, HELLO))


def fen_seeds():
    with open(os.path.join(ROOT, "bench", "data", "middlegames.fen")) as f:
        fens = [line.strip() for line in f if line.strip()]
    for i in range(0, len(fens), 50):
        put("fen_moves", "middlegame-%03d" % i, fens[i])
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    put("fen_moves", "start-game", start + "\ne2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 "
        "f2f3 f8e7 d1d2 e8g8 e1c1 b8d7")
    put("fen_moves", "castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1g1 e8c8 a1a8")
    put("fen_moves", "en-passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1\ne5d6")
    put("fen_moves", "promotion", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1\na7b8n a7a8q")
    put("fen_moves", "mate", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1")
    put("fen_moves", "stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")


def uci_seeds():
    folder = os.path.join(ROOT, "tests", "data", "engine-transcripts")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            lines = f.read().split(b"\n")
        # Small pieces of each transcript: libFuzzer mutates short inputs best.
        for i in range(0, len(lines), 40):
            put("uci_lines", "%s-%03d" % (name[: -len(".txt")], i), b"\n".join(lines[i : i + 40]))
    stockfish = "/usr/games/stockfish"
    if os.path.exists(stockfish):
        script = "uci\nsetoption name MultiPV value 3\nsetoption name UCI_ShowWDL value true\nisready\n" \
                 "position startpos moves e2e4\ngo depth 10\n"
        out = subprocess.run([stockfish], input=script, capture_output=True, text=True, timeout=30).stdout
        lines = out.split("\n")
        for i in range(0, len(lines), 40):
            put("uci_lines", "stockfish-%03d" % i, "\n".join(lines[i : i + 40]))


def cloud_seeds():
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
    castling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"

    def answer(fen, pvs, depth=40, knodes=120000):
        return '{"fen":"%s","knodes":%d,"depth":%d,"pvs":%s}' % (fen, knodes, depth, pvs)

    put("cloud_eval", "start", start + "\n" + answer(start, '[{"moves":"e2e4 e7e5 g1f3","cp":18},{"moves":"d2d4 d7d5","cp":17}]'))
    put("cloud_eval", "black-mate", after_e4 + "\n" + answer(after_e4, '[{"moves":"e7e5","mate":-3},{"moves":"c7c5","cp":-30}]'))
    put("cloud_eval", "castling", castling + "\n" + answer(castling, '[{"moves":"e1g1 e8c8","cp":0}]'))
    put("cloud_eval", "no-fields", start + "\n" + '{"fen":"%s","pvs":[]}' % start)
    put("cloud_eval", "retry-after", " 120 \n[]")


if __name__ == "__main__":
    json_seeds()
    envelope_seeds()
    frames_seeds()
    host_seeds()
    fen_seeds()
    uci_seeds()
    cloud_seeds()
