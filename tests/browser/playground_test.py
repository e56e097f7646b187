#!/usr/bin/env python3
"""The playground extension in headless Chromium with the real host and
Stockfish: plays a short game through the page's own pointer handlers (mouse
events dispatched by the DevTools protocol), checks what the page drew from
the host's scenes, and saves one screenshot per step.

usage: playground_test.py HOST_BINARY EXTENSION_DIR EXTENSION_ID SCREENSHOT_DIR
"""
import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HOST_NAME = "com.tarn.scene_host"
STEP_TIMEOUT_S = 120  # generous: engines share the machine with other work


def chromium_path():
    for path in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.path.exists(path):
            return path
    sys.exit("Debian's chromium package must be installed (scripts/deps installs it)")


def stockfish_path():
    for path in ("/usr/games/stockfish", "/usr/bin/stockfish"):
        if os.path.isfile(path):
            return os.path.realpath(path)
    sys.exit("Debian's stockfish package must be installed (scripts/deps installs it)")


class Failure(Exception):
    pass


class DevTools:
    """The DevTools protocol over --remote-debugging-pipe: the browser reads
    commands on its fd 3 and writes answers and events on its fd 4, each
    message ended by a NUL byte."""

    def __init__(self, args, cwd):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire_fds():
            # Copies first: either end may itself be fd 3 or 4.
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        # The two ends are moved to fds 3 and 4 in the child only, after the
        # fork; closing other descriptors would close them again.
        self.process = subprocess.Popen(args, cwd=cwd, preexec_fn=wire_fds, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(cwd, "chromium.log"), "w"))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.console = []

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise Failure("the browser closed the DevTools pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read_message()
            if reply.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in reply["params"]["args"]))
            elif reply.get("method") == "Runtime.exceptionThrown":
                self.console.append("exception: " + json.dumps(reply["params"]["exceptionDetails"])[:800])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})


class Page:
    def __init__(self, devtools, session, screenshots, host_path=None):
        self.devtools = devtools
        self.session = session
        self.screenshots = screenshots
        self.host_path = host_path
        self.step = 0

    def call(self, method, params=None):
        return self.devtools.call(method, params, self.session)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, expression, what, timeout=STEP_TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.eval(f"Boolean({expression})")
            if value:
                return value
            time.sleep(0.1)
        self.shot("failed")
        print("page state: " + json.dumps(self.eval(
            "({ body: { ...document.body.dataset }, overlay: [...document.querySelectorAll('#overlay .primitive')]"
            ".map(e => `${e.dataset.role}:${e.dataset.square ?? e.dataset.from + '-' + e.dataset.to}`),"
            " summary: document.getElementById('summary').textContent })")), file=sys.stderr)
        raise Failure(f"timed out waiting for {what} ({expression})")

    def centre(self, selector):
        box = self.eval(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        return box[0], box[1]

    def mouse(self, kind, x, y, buttons=0):
        params = {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseMoved" or buttons else "none",
                  "buttons": buttons, "clickCount": 1 if kind != "mouseMoved" else 0, "pointerType": "mouse"}
        self.call("Input.dispatchMouseEvent", params)

    def click(self, selector):
        x, y = self.centre(selector)
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, 1)
        self.mouse("mouseReleased", x, y, 0)

    def click_square(self, square):
        self.click(f".square[data-square=\"{square}\"]")

    def drag(self, origin, target):
        x0, y0 = self.centre(f".square[data-square=\"{origin}\"]")
        x1, y1 = self.centre(f".square[data-square=\"{target}\"]")
        self.mouse("mouseMoved", x0, y0)
        self.mouse("mousePressed", x0, y0, 1)
        for i in range(1, 6):
            self.mouse("mouseMoved", x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5, 1)
        self.mouse("mouseReleased", x1, y1, 0)

    def hover_square(self, square):
        x, y = self.centre(f".square[data-square=\"{square}\"]")
        self.mouse("mouseMoved", x, y)

    def shot(self, name):
        os.makedirs(self.screenshots, exist_ok=True)
        self.step += 1
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        path = os.path.join(self.screenshots, f"{self.step:02d}-{name}.png")
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
        return path

    def count(self, selector):
        return self.eval(f"document.querySelectorAll('{selector}').length")

    def settled(self):
        """The page's latest request has its final scene drawn, every one of
        its primitives."""
        self.wait("!document.body.dataset.pending && document.body.dataset.scene === 'scene.result'", "the scene result")
        drawn, folded, left_out, sent = self.eval(
            "(() => { const o = document.getElementById('overlay'); return [o.querySelectorAll('.primitive').length,"
            " Number(o.dataset.folded ?? 0), Number(o.dataset.leftOut ?? 0), Number(o.dataset.primitives ?? 0)]; })()")
        expect(drawn + folded + left_out == sent,
               f"the overlay accounts for {drawn} drawn + {folded} folded + {left_out} left out of {sent} primitives")
        check_layout(self)
        long_line = self.eval("[...document.querySelectorAll('#overlay .arrow[data-sequence]')].filter(a =>"
                              " !a.dataset.role.startsWith('pressure-') && Number(a.dataset.sequence) > 4).length")
        expect(long_line == 0, "a line shows no more than its first 4 moves on the board")


def expect(condition, text):
    if not condition:
        raise Failure(text)


def register_host(folder, profile, host_binary, extension_id):
    host = os.path.join(folder, "host")
    os.makedirs(os.path.join(host, "engines"))
    shutil.copy2(host_binary, os.path.join(host, "tarn-host"))
    shutil.copyfile(stockfish_path(), os.path.join(host, "engines", "stockfish"))  # a regular file, not a link
    os.chmod(os.path.join(host, "engines", "stockfish"), 0o755)
    manifests = os.path.join(profile, "NativeMessagingHosts")
    os.makedirs(manifests)
    with open(os.path.join(manifests, HOST_NAME + ".json"), "w") as out:
        json.dump({"name": HOST_NAME, "description": "tarn playground test host", "path": os.path.join(host, "tarn-host"),
                   "type": "stdio", "allowed_origins": [f"chrome-extension://{extension_id}/"]}, out)


def play_moves(page, moves):
    """Plays each move by clicking its piece and then its hint square."""
    for origin, target in moves:
        page.click_square(origin)
        page.wait(f"document.querySelector('.square[data-square=\"{target}\"]').classList.contains('hint')",
                  f"the hint {origin}-{target}")
        page.click_square(target)
        page.wait(f"document.querySelector('.piece[data-square=\"{target}\"]') && "
                  f"!document.querySelector('.piece[data-square=\"{origin}\"]')", f"the move {origin}-{target}")
        page.settled()


def set_preference(page, name, value):
    """Changes one control of the preferences form as a person would."""
    page.eval(f"(() => {{ const c = document.querySelector('#preferences-form [name=\"{name}\"]');"
              f" if (c.type === 'checkbox') c.checked = {json.dumps(value)}; else c.value = {json.dumps(value)};"
              " c.dispatchEvent(new Event('change', { bubbles: true })); })()")


def new_game(page):
    page.click("#new-game")
    page.wait("document.querySelectorAll('.piece').length === 32 && document.body.dataset.turn === 'white' &&"
              " !document.querySelector('.square.last-move')", "a new game")
    page.settled()


def markers(page, role):
    return page.count(f'#overlay [data-role="{role}"]')


# Every badge, pressure label and "+N" marker on the page, with the box of
# its shape and text and the box of the square it belongs to.
LAYOUT_BOXES = """(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  return [...document.querySelectorAll('#overlay .badge.primitive, #overlay .label.primitive, #overlay .badge-more')]
    .map((e) => ({ what: (e.dataset.role ?? 'more') + ' ' + (e.dataset.text ?? e.textContent) + ' on ' + e.dataset.square,
                   shape: box(e.querySelector('rect, circle')), text: box(e.querySelector('text')),
                   square: box(document.querySelector(`.square[data-square="${e.dataset.square}"]`)) }));
})()"""


def inside(inner, outer, slack=0.75):
    return (inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack and
            inner[2] <= outer[2] + slack and inner[3] <= outer[3] + slack)


def overlap(a, b, slack=0.75):
    return min(a[2], b[2]) - max(a[0], b[0]) > slack and min(a[3], b[3]) - max(a[1], b[1]) > slack


def check_layout(page):
    """Badges and labels stand inside their own square, their text inside
    their shape, and no two of them cover each other."""
    boxes = page.eval(LAYOUT_BOXES)
    for b in boxes:
        expect(inside(b["shape"], b["square"]), f"{b['what']} reaches out of its square: {b['shape']} in {b['square']}")
        expect(inside(b["text"], b["shape"], 1.5), f"the text of {b['what']} reaches out of its shape")
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            expect(not overlap(a["shape"], b["shape"]), f"{a['what']} and {b['what']} overlap")
    return boxes


def marked_squares(page, role="legal-destination"):
    return page.eval(f"[...document.querySelectorAll('#overlay [data-role=\"{role}\"]')]"
                     ".map(e => e.dataset.square).sort().join(' ')")


def host_pids(host_path):
    """The processes running the test's copy of the host."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == host_path:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


# The page's board bookkeeping after a move the host accepted: FEN-like
# placements before and after (only the squares named), by case.
BOOKKEEPING_CASES = [
    # name, pieces before, move, promotion, pieces after
    ("quiet move", {"e2": "wp", "e1": "wk"}, ("e2", "e4"), None, {"e4": "wp", "e1": "wk"}),
    ("capture", {"d4": "wn", "e6": "bp"}, ("d4", "e6"), None, {"e6": "wn"}),
    ("white castles short", {"e1": "wk", "h1": "wr"}, ("e1", "g1"), None, {"g1": "wk", "f1": "wr"}),
    ("white castles long", {"e1": "wk", "a1": "wr"}, ("e1", "c1"), None, {"c1": "wk", "d1": "wr"}),
    ("black castles short", {"e8": "bk", "h8": "br"}, ("e8", "g8"), None, {"g8": "bk", "f8": "br"}),
    ("a king step is no castling", {"e1": "wk", "h1": "wr"}, ("e1", "f1"), None, {"f1": "wk", "h1": "wr"}),
    ("en passant takes the pawn beside", {"e5": "wp", "d5": "bp"}, ("e5", "d6"), None, {"d6": "wp"}),
    ("black en passant", {"d4": "bp", "e4": "wp"}, ("d4", "e3"), None, {"e3": "bp"}),
    ("a pawn capture is no en passant", {"e5": "wp", "d6": "bn", "d5": "bp"}, ("e5", "d6"), None,
     {"d6": "wp", "d5": "bp"}),
    ("promotion", {"b7": "wp"}, ("b7", "b8"), "knight", {"b8": "wn"}),
    ("capturing promotion", {"g2": "bp", "h1": "wr"}, ("g2", "h1"), "queen", {"h1": "bq"}),
]

PREFERENCE_CASES = [
    # stored value, expected normalised fields
    (None, {"locale": "en", "depth": 12, "multiPv": 2, "enabled": True}),
    ({"locale": "fr", "depth": 40, "multiPv": 0}, {"locale": "fr", "depth": 28, "multiPv": 1}),
    ({"locale": "xx", "depth": "deep", "enabled": "yes"}, {"locale": "en", "depth": 12, "enabled": True}),
    ({"nativeEngine": "maia", "playerColorMode": "black", "showLegalMoves": False},
     {"nativeEngine": "maia", "playerColorMode": "black", "showLegalMoves": False}),
    ({"nativeEngine": "komodo", "openingDeviationSuggestionLimit": 9}, {"nativeEngine": "stockfish",
                                                                         "openingDeviationSuggestionLimit": 5}),
]


# Crowded squares drawn by the page's own overlay code on a layer of 800 px:
# where each badge goes and how many fold into the "+N" marker.
LAYOUT_CASES = [
    # name, orientation, square, its box in px, primitives, expected slot by text, folded
    ("five badges and a label in the corner h8", "white", "h8", [700, 0, 800, 100],
     [("badge", "move-verdict", "blunder", "??"), ("badge", "tactical-risk", "risk-own-check", "Check"),
      ("badge", "tactical-risk", "risk-own-double-attack", "Double attack"),
      ("badge", "pre-move-verdict", "blunder", "Blunder"),
      ("badge", "tactical-risk", "risk-own-hanging-piece", "Hanging piece"), ("label", "piece-pressure", "neutral", "2 1")],
     {"??": "top-right", "Blunder": "top-left", "Check": "bottom-right"}, 2),
    ("one wide risk in a1 takes its row", "white", "a1", [0, 700, 100, 800],
     [("badge", "tactical-risk", "risk-opponent-double-attack", "Double attack")], {"Double attack": "top-left"}, 0),
    ("verdict over risk in h8 seen from black", "black", "h8", [0, 700, 100, 800],
     [("badge", "tactical-risk", "risk-own-check", "Check"), ("badge", "move-verdict", "mistake", "?"),
      ("label", "piece-pressure", "neutral", "1 0")], {"?": "top-right", "Check": "top-left"}, 0),
    ("Korean texts", "white", "e4", [400, 400, 500, 500],
     [("badge", "tactical-risk", "risk-own-double-attack", "이중 공격"), ("badge", "move-verdict", "best", "★"),
      ("badge", "tactical-risk", "risk-own-check", "체크")],
     # The wide one takes the free bottom row whole rather than be cut short.
     {"★": "top-right", "이중 공격": "bottom-right", "체크": "top-left"}, 0),
]


def check_layout_cases(page):
    for name, orientation, square, box, primitives, slots, folded in LAYOUT_CASES:
        scene = [{"kind": k, "role": r, "style": st, "square": square, "text": t,
                  **({"primary": t.split()[0], "secondary": t.split()[1]} if k == "label" else {})}
                 for k, r, st, t in primitives]
        drawn = page.eval(f"""import('./js/render.js').then((r) => {{
            const holder = document.createElement('div');
            holder.style.cssText = 'position: absolute; left: 0; top: 0; width: 800px; height: 800px';
            const layer = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
            layer.setAttribute('viewBox', '0 0 800 800');
            layer.setAttribute('class', 'overlay');
            holder.append(layer);
            document.body.append(holder);
            r.drawPrimitives(layer, {json.dumps(scene)}, '{orientation}');
            const base = layer.getBoundingClientRect();
            const box = (e) => {{ const b = e.getBoundingClientRect();
                return [b.left - base.left, b.top - base.top, b.right - base.left, b.bottom - base.top]; }};
            const out = [...layer.querySelectorAll('.badge.primitive, .label.primitive, .badge-more')].map((e) => ({{
                text: e.dataset.text ?? e.textContent, slot: e.dataset.slot, more: e.dataset.count,
                shape: box(e.querySelector('rect, circle')) }}));
            holder.remove();
            return out;
        }})""")
        for d in drawn:
            expect(inside(d["shape"], box), f"layout, {name}: {d['text']} reaches out of {square}: {d['shape']}")
        for i, a in enumerate(drawn):
            for b in drawn[i + 1:]:
                expect(not overlap(a["shape"], b["shape"]), f"layout, {name}: {a['text']} and {b['text']} overlap")
        got = {d["text"]: d["slot"] for d in drawn if d["text"] in slots}
        expect(got == slots, f"layout, {name}: slots {got} instead of {slots}")
        more = [int(d["more"]) for d in drawn if d.get("more")]
        expect(more == ([folded] if folded else []), f"layout, {name}: a +N marker of {more} instead of {folded}")


def check_page_modules(page):
    """The page's own modules, run in the page: board bookkeeping and stored
    preferences, case by case."""
    names = {"p": "pawn", "n": "knight", "b": "bishop", "r": "rook", "q": "queen", "k": "king"}
    colours = {"w": "white", "b": "black"}
    for name, before, (origin, target), promotion, after in BOOKKEEPING_CASES:
        pieces = {sq: {"color": colours[c[0]], "type": names[c[1]]} for sq, c in before.items()}
        got = page.eval(f"""import('./js/board.js').then((b) => {{
            const next = b.playMove(new Map(Object.entries({json.dumps(pieces)})), '{origin}', '{target}',
                                    {json.dumps(promotion or "queen")});
            return Object.fromEntries([...next].map(([s, p]) => [s, p.color[0] + (p.type === 'knight' ? 'n' : p.type[0])]));
        }})""")
        expect(got == after, f"bookkeeping, {name}: {got} instead of {after}")
    request = page.eval("""import('./js/observation.js').then((o) => o.sceneCompute({ requestId: 'r-1', sessionId: 's',
        revision: 3, targetScope: 'opponent', preferences: { depth: 9, multiPv: 2, locale: 'de' },
        view: { pieces: new Map([['e1', { color: 'white', type: 'king' }], ['e8', { color: 'black', type: 'king' }]]),
                orientation: 'black', lastMove: ['e2', 'e1'], hints: [{ square: 'd1', kind: 'move' }], selected: 'e1',
                hovered: 'd1', hoveredHint: 'd1', shiftPressed: true, resetToken: 'game-2' } }))""")
    inner = request["request"]
    expect(request["type"] == "scene.compute" and request["messageId"] == "r-1" and inner["requestId"] == "r-1",
           f"the envelope of a scene request: {request}")
    expect(inner["observation"]["detectedPlayerColor"] == "black" and inner["observation"]["orientation"] == "black",
           "the player is the side at the bottom of the board")
    expect(inner["observation"]["pieces"] == [{"square": "e1", "color": "white", "type": "king"},
                                              {"square": "e8", "color": "black", "type": "king"}], "the observed pieces")
    expect(inner["interaction"] == {"selectedSquare": "e1", "hoveredSquare": "d1", "hoveredHintSquare": "d1",
                                    "shiftPressed": True, "reset": True, "resetToken": "game-2",
                                    "observationOnly": False}, f"the interaction: {inner['interaction']}")
    expect(inner["preferences"]["targetScope"] == "opponent" and inner["preferences"]["engine"]["depth"] == 9,
           "the preferences' wire form")
    for stored, wanted in PREFERENCE_CASES:
        got = page.eval(f"import('./js/preferences.js').then((p) => p.normalise({json.dumps(stored)}))")
        for key, value in wanted.items():
            expect(got[key] == value, f"preferences from {stored}: {key} is {got[key]!r}, not {value!r}")
    check_layout_cases(page)


def play(page):
    check_page_modules(page)
    # Progress frames come and go quickly: the page notes the deepest one it drew.
    page.eval("new MutationObserver(() => { const p = document.getElementById('progress');"
              " if (!p.hidden && Number(p.dataset.depth) > Number(window.deepestProgress?.depth ?? 0))"
              " window.deepestProgress = { depth: p.dataset.depth, nodes: p.dataset.nodes,"
              " text: p.querySelector('.progress-text').textContent }; })"
              ".observe(document.getElementById('progress'), { attributes: true, subtree: true, childList: true })")
    page.wait("document.getElementById('link-state').dataset.state === 'ready'", "the host's handshake")
    set_preference(page, "depth", "8")  # shallow searches keep the game quick
    page.settled()
    engine_menu(page)
    expect(markers(page, "legal-destination") == 16, "white's 20 first moves are 16 marked destinations")
    page.shot("start")

    # A selected pawn: c3 is marked from the b1 knight, so the page must ask
    # the host whether the pawn reaches it too.
    page.click_square("c2")
    page.wait("document.querySelectorAll('.square.hint').length === 2", "the c2 pawn's two hints")
    hints = page.eval("[...document.querySelectorAll('.square.hint')].map(e => e.dataset.square).sort().join(' ')")
    expect(hints == "c3 c4", f"the c2 pawn's hints are c3 and c4, not {hints}")
    # The hints go to the host as the page's own, which grades those moves.
    page.wait("document.querySelectorAll('#overlay [data-role=\"pre-move-verdict\"][data-square=\"c3\"],"
              " #overlay [data-role=\"pre-move-verdict\"][data-square=\"c4\"]').length === 2",
              "pre-move verdicts on both hinted squares")
    page.settled()
    expect(marked_squares(page) == "c3 c4",
           f"with the c2 pawn selected only its destinations are marked, got {marked_squares(page)!r}")
    page.shot("c2-selected")

    # 1. e4 by clicks, 1... d5 by dragging.
    page.click_square("e2")
    page.wait("document.querySelectorAll('.square.hint').length === 2", "the e2 pawn's hints")
    page.click_square("e4")
    page.wait("document.body.dataset.turn === 'black'", "black to move")
    page.settled()
    expect(markers(page, "legal-destination") == 16, "black's replies are marked for the side to move")
    expect(page.count(".square.last-move") == 2, "the last move is highlighted")
    page.shot("after-e4")

    page.click_square("d7")
    page.wait("document.querySelectorAll('.square.hint').length === 2", "the d7 pawn's hints")
    page.drag("d7", "d5")
    page.wait("document.body.dataset.turn === 'white'", "white to move")
    page.settled()
    page.shot("after-d5")

    for origin, target in (("e4", "d5"), ("d8", "d5"), ("b1", "c3")):
        play_moves(page, [(origin, target)])
        page.shot(f"after-{origin}{target}")

    # The knight attacks the queen: the host marks the risk, and pointing at
    # the queen draws its attackers and defenders.
    risk = page.eval("(() => { const b = document.querySelector('#overlay [data-role=\"tactical-risk\"][data-square=\"d5\"]');"
                     " return b && b.dataset.style; })()")
    expect(risk and risk.startswith("risk-opponent-"), f"a tactical-risk badge on the black queen, got {risk}")
    page.hover_square("d5")
    page.wait("document.querySelector('#overlay [data-role=\"pressure-attack\"][data-from=\"c3\"][data-to=\"d5\"]')",
              "the knight's attack arrow on the hovered queen")
    page.settled()
    expect(markers(page, "piece-pressure") > 0, "pressure labels on attacked pieces")
    numbered = page.eval("[...document.querySelectorAll('#overlay .arrow[data-sequence]')]"
                         ".every(a => a.querySelector('text.sequence')?.textContent === a.dataset.sequence)")
    expect(numbered, "every arrow with a sequence shows its number")
    page.shot("hover-queen")

    # Take back: the knight goes home and the host follows the board back.
    page.click("#take-back")
    page.wait("document.querySelector('.piece[data-square=\"b1\"]') && document.body.dataset.turn === 'white'",
              "the knight back on b1")
    page.wait("document.querySelectorAll('#overlay [data-role=\"legal-destination\"]').length > 0",
              "white's destinations after the take-back")
    page.settled()
    expect(not page.eval("document.querySelector('#overlay [data-role=\"tactical-risk\"][data-square=\"d5\"][data-style^=\"risk-opponent-\"]')"
                         " && document.querySelector('.piece[data-square=\"c3\"]')"), "no knight on c3 after the take-back")
    page.shot("take-back")

    page.click("#flip")
    page.wait("document.getElementById('board').dataset.orientation === 'black'", "the flipped board")
    page.settled()
    page.shot("flipped")
    page.click("#flip")
    page.wait("document.getElementById('board').dataset.orientation === 'white'", "the board flipped back")

    # A check by the player shows where the opponent's king can go.
    new_game(page)
    expect(markers(page, "legal-destination") == 16, "a new game starts with 16 marked destinations")
    play_moves(page, [("e2", "e4"), ("e7", "e5"), ("d1", "h5"), ("b8", "c6"), ("h5", "f7")])
    escapes = page.eval("[...document.querySelectorAll('#overlay [data-role=\"checked-king-escape\"]')]"
                        ".map(e => e.dataset.from + e.dataset.square).sort().join(' ')")
    expect(escapes == "e8f7", f"the checked king's one escape takes the queen on f7, got {escapes!r}")
    # Black to move takes the queen: the engine's score is black's, the page
    # shows it from white's side, the player's.
    page.wait("document.getElementById('evaluation').dataset.score", "the evaluation")
    score = page.eval("document.getElementById('evaluation').dataset.score")
    expect(score.startswith("−") and float(score[1:]) >= 3, f"white is a queen down for a pawn, got {score!r}")
    text = page.eval("document.getElementById('evaluation').textContent")
    expect("for you (white)" in text and "at depth 8" in text, f"the evaluation line says whose and how deep: {text!r}")
    expect(not page.eval("document.getElementById('eval-bar').hidden"), "the evaluation bar shows")
    fill = page.eval("parseFloat(document.querySelector('#eval-bar .eval-fill').style.height)")
    expect(fill < 20, f"white's part of the bar is small, got {fill}%")
    page.shot("king-escapes")
    # The card's line is longer than the board shows; the rest comes on request.
    # (The card is the hovered queen's: its button is pressed without moving
    # the pointer off the board, which would end the hover and the card.)
    length = int(page.eval("document.getElementById('overlay').dataset.lineLength"))
    expect(length > 4 and page.count(".card .line-toggle") == 1, f"a line of {length} moves with its button on the card")
    line_arrows = "#overlay .arrow[data-sequence]:not([data-role^=\"pressure-\"])"
    expect(page.count(line_arrows) == 4, "the board shows the line's first 4 moves")
    page.eval("document.querySelector('.card .line-toggle').click()")
    expect(page.count(line_arrows) == length, f"all {length} moves on request")
    page.eval("document.querySelector('.card .line-toggle').click()")
    expect(page.count(line_arrows) == 4, "back to the first 4 moves")

    # Without the legal-move markers the page still knows the legal moves
    # (it asks the host on the side), and the card speaks the chosen language.
    new_game(page)
    set_preference(page, "locale", "fr")
    set_preference(page, "showLegalMoves", False)
    page.settled()
    play_moves(page, [("f2", "f3"), ("e7", "e5"), ("g2", "g4"), ("d8", "h4")])
    expect(markers(page, "legal-destination") == 0, "no legal-destination markers once they are switched off")
    page.wait("document.querySelector('.card[data-kind=\"checkmate\"]')", "the checkmate card")
    title = page.eval("document.querySelector('.card .card-title').textContent")
    expect(title.startswith("Échec et mat"), f"the card's title is in French, got {title!r}")
    expect(page.count('.card-badge[data-badge="checkmate"]') == 1, "the card's checkmate badge")
    expect(page.count(".card-moves .move-line") >= 1, "the card's move line")
    page.shot("checkmate")
    progress = page.eval("window.deepestProgress ?? null")
    expect(progress and int(progress["depth"]) >= 1 and int(progress["nodes"]) > 0 and "depth" in progress["text"],
           f"the progress bar showed the search's depth and nodes, got {progress}")

    # The preferences outlive the page.
    page.call("Page.reload")
    page.wait("document.readyState === 'complete' && document.querySelector('#preferences-form [name=\"locale\"]')"
              ".value === 'fr'", "the stored language after a reload")
    expect(not page.eval("document.querySelector('#preferences-form [name=\"showLegalMoves\"]').checked"),
           "the stored legal-move switch after a reload")
    page.settled()
    expect(markers(page, "legal-destination") == 0, "the reloaded page keeps the markers off")

    korean(page)
    overlay_off(page)
    host_killed(page)


def engine_menu(page):
    """The engine menu follows the host's handshake: Lc0 and Maia are not
    installed, so they are disabled with the host's reason. The header names
    the engine the analyses report."""
    options = page.eval("[...document.querySelectorAll('#preferences-form [name=\"nativeEngine\"] option')]"
                        ".map(o => [o.value, o.disabled, o.title])")
    expect([o[0] for o in options] == ["stockfish", "lc0", "maia"], f"the engines of hello.ok, got {options}")
    expect(options[0][1] is False and options[1][1] and options[2][1], f"only Stockfish can be chosen, got {options}")
    expect(options[1][2] == "Lc0 executable or Lc0 network is not installed", f"the reason as tooltip: {options[1]}")
    page.wait("document.getElementById('summary').textContent.includes('depth')", "an analysis")
    header = page.eval("document.getElementById('link-state').textContent")
    summary = page.eval("document.getElementById('summary').textContent")
    engine = summary.split(" depth")[0].split(" · ")[-1]
    expect(engine.startswith("Stockfish") and header.endswith(engine),
           f"the header names the analysing engine {engine!r}: {header!r}")
    # An engine that is not there: the notice names this system's file and
    # goes once the condition ends.
    set_preference(page, "nativeEngine", "lc0")
    page.wait("!document.getElementById('notice').hidden && !document.body.dataset.pending", "the missing-engine notice")
    notice = page.eval("document.getElementById('notice').textContent")
    expect("Lc0" in notice and ".exe" not in notice, f"the notice about Lc0: {notice!r}")
    expect(page.eval("document.getElementById('evaluation').textContent") == "No evaluation: lc0_not_installed",
           "the status line says why there is no evaluation")
    page.shot("lc0-missing")
    set_preference(page, "nativeEngine", "stockfish")
    page.settled()
    expect(page.eval("document.getElementById('notice').hidden"), "the notice went with the condition")


def korean(page):
    """A game in Korean: the card and badges in Hangul, with a CJK font."""
    new_game(page)
    set_preference(page, "locale", "ko")
    set_preference(page, "showLegalMoves", True)
    page.settled()
    play_moves(page, [("e2", "e4"), ("e7", "e5"), ("f1", "c4"), ("b8", "c6"), ("d1", "h5"), ("g8", "f6"), ("h5", "f7")])
    page.wait("document.querySelector('.card[data-kind=\"checkmate\"]')", "the checkmate card")
    title = page.eval("document.querySelector('.card .card-title').textContent")
    expect(any("\uac00" <= c <= "\ud7a3" for c in title), f"the card's title is in Hangul, got {title!r}")
    expect(page.eval(f"document.fonts.check('16px \"Noto Sans CJK KR\"', {json.dumps(title)})"),
           "a Korean font is there to draw it (fonts-noto-cjk)")
    page.shot("korean")


def overlay_off(page):
    """With "Overlay on" off nothing of the host's is drawn: no primitive, no
    card, no evaluation; on again, they come back."""
    new_game(page)
    set_preference(page, "locale", "en")
    play_moves(page, [("e2", "e4"), ("d7", "d5")])
    set_preference(page, "enabled", False)
    for when in ("at once", "after the host's answer"):
        expect(page.count("#overlay :is(rect, circle, line, polygon, text)") == 0, f"the overlay draws nothing {when}")
        expect(page.count(".card") == 0, f"no card {when}")
        expect(page.eval("document.getElementById('eval-bar').hidden && document.getElementById('evaluation').hidden"),
               f"no evaluation {when}")
        page.settled()
    page.shot("overlay-off")
    set_preference(page, "enabled", True)
    page.settled()
    expect(page.count("#overlay .primitive") > 0, "the overlay draws again once it is on")


def host_killed(page):
    """The host dies mid-search: progress stops, the overlay greys, the page
    says so and offers Reconnect, which starts a new host and replays the
    game, so the same position comes back."""
    new_game(page)
    play_moves(page, [("e2", "e4"), ("e7", "e5"), ("g1", "f3"), ("b8", "c6")])
    # The pointer leaves the board first: a hover sent mid-search would be
    # answered from the search's cache, with no progress of its own.
    page.mouse("mouseMoved", 5, 5)
    time.sleep(0.5)
    page.settled()
    fen = page.eval("document.body.dataset.fen")
    pids = host_pids(page.host_path)
    expect(len(pids) == 1, f"one host runs for the page, found {pids}")
    set_preference(page, "depth", "22")  # a search long enough to be killed in
    page.wait("!document.getElementById('progress').hidden", "the search's progress")
    os.kill(pids[0], signal.SIGKILL)
    page.wait("document.getElementById('link-state').dataset.state === 'closed'", "the closed link")
    expect(page.eval("document.getElementById('progress').hidden"), "the progress bar is gone")
    expect(page.eval("document.getElementById('board').dataset.link === 'lost'"
                     " && getComputedStyle(document.getElementById('overlay')).filter.includes('grayscale')"),
           "the overlay is greyed out")
    notice = page.eval("document.getElementById('notice').textContent")
    expect("stopped" in notice and "Reconnect" in notice and "install" not in notice,
           f"the notice says the host stopped and offers Reconnect, got {notice!r}")
    expect(not page.eval("document.getElementById('reconnect').hidden"), "the Reconnect button")
    page.shot("host-stopped")
    set_preference(page, "depth", "8")
    page.click("#reconnect")
    page.wait("document.getElementById('link-state').dataset.state === 'ready'", "the new host's handshake")
    page.settled()
    expect(page.eval("document.body.dataset.fen") == fen, f"the replayed game gives {fen}, got {page.eval('document.body.dataset.fen')}")
    expect(page.eval("document.getElementById('notice').hidden && document.getElementById('board').dataset.link === undefined"),
           "the notice and the grey overlay went with the new host")
    expect(host_pids(page.host_path) not in ([], pids), "a new host runs")
    page.shot("reconnected")


def extension_id_of(extension):
    """The id a browser gives an unpacked extension with a `key`: the first
    32 hex digits of the SHA-256 of the public key, 0-f written as a-p."""
    with open(os.path.join(extension, "manifest.json")) as manifest:
        key = base64.b64decode(json.load(manifest)["key"])
    return "".join(chr(ord("a") + int(d, 16)) for d in hashlib.sha256(key).hexdigest()[:32])


def open_playground(devtools, extension_id, screenshots, host_path):
    """Opens the playground page once the extension has started."""
    deadline = time.monotonic() + STEP_TIMEOUT_S
    origin = f"chrome-extension://{extension_id}/"
    while not any(t["url"].startswith(origin) for t in devtools.call("Target.getTargets")["targetInfos"]):
        if time.monotonic() > deadline:
            raise Failure("the extension's service worker never started")
        time.sleep(0.2)
    target = devtools.call("Target.createTarget", {"url": origin + "playground.html"})["targetId"]
    session = devtools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    page = Page(devtools, session, screenshots, host_path)
    page.call("Runtime.enable")
    page.wait("document.readyState === 'complete' && Boolean(document.getElementById('link-state'))",
              "the playground page")
    return page


def without_host(page):
    """No host registered: the page says so instead of waiting forever."""
    page.wait("document.getElementById('link-state').dataset.state === 'closed'", "the closed link")
    text = page.eval("document.getElementById('notice').textContent")
    expect("scripts/install-browser-host" in text and "not found" in text,
           f"the notice names the missing host and the installer, got {text!r}")
    page.shot("no-host")


def in_browser(extension, extension_id, screenshots, host_binary, scenario):
    """Runs one scenario in a fresh headless Chromium with the extension,
    with the host registered for it when one is given."""
    folder = tempfile.mkdtemp(prefix="tarn-playground-")
    profile = os.path.join(folder, "profile")
    if host_binary:
        register_host(folder, profile, host_binary, extension_id)
    devtools = DevTools([chromium_path(), "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--disable-features=DisableLoadExtensionCommandLineSwitch", "--remote-debugging-pipe",
                         "--window-size=1200,960", "--user-data-dir=" + profile, "--load-extension=" + extension,
                         "--disable-extensions-except=" + extension, "about:blank"], folder)
    ok = False
    try:
        host_path = os.path.join(folder, "host", "tarn-host") if host_binary else None
        scenario(open_playground(devtools, extension_id, screenshots, host_path))
        ok = True
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for line in devtools.console[-30:]:
            print("  console: " + line, file=sys.stderr)
    finally:
        devtools.close()
        if ok:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            print(f"  the browser's log and profile stay in {folder}", file=sys.stderr)
    return ok


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    host_binary, extension, extension_id, screenshots = (os.path.abspath(a) if i != 2 else a for i, a in enumerate(sys.argv[1:]))
    if extension_id_of(extension) != extension_id:
        sys.exit(f"the build pins {extension_id}, but the extension's key gives {extension_id_of(extension)}")
    os.makedirs(screenshots, exist_ok=True)
    for old in os.listdir(screenshots):
        if old.endswith(".png"):
            os.remove(os.path.join(screenshots, old))
    ok = in_browser(extension, extension_id, screenshots, host_binary, play)
    ok = in_browser(extension, extension_id, os.path.join(screenshots, "no-host"), None, without_host) and ok
    if ok:
        print(f"playground test passed; screenshots in {screenshots}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
