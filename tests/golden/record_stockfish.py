#!/usr/bin/env python3
# Stands in for Stockfish while the goldens' engine answers are recorded
# (golden_test.cpp, TARN_GOLDEN_RECORD_STOCKFISH): passes every line between
# the host and the real engine (TARN_RECORD_ENGINE) and appends both
# directions to the transcript TARN_RECORD_TRANSCRIPT, commands as ">> ...",
# in the layout the fake engine replays.
import os
import subprocess
import sys
import threading

engine = subprocess.Popen([os.environ["TARN_RECORD_ENGINE"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          text=True, bufsize=1)
transcript = open(os.environ["TARN_RECORD_TRANSCRIPT"], "a")
lock = threading.Lock()


def note(line):
    with lock:
        transcript.write(line + "\n")
        transcript.flush()


def answers():
    for line in engine.stdout:
        line = line.rstrip("\r\n")
        if line.startswith("info depth") or line.startswith("bestmove"):
            note(line)
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


reader = threading.Thread(target=answers)
reader.start()
for line in sys.stdin:
    line = line.rstrip("\r\n")
    note(">> " + line)
    engine.stdin.write(line + "\n")
    engine.stdin.flush()
    if line == "quit":
        break
engine.stdin.close()
reader.join()
engine.wait()
