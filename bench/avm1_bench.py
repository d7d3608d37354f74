#!/usr/bin/env python3
"""Interpreter speed on script kernels, ours against another SWF player when it is installed.

    python3 bench/avm1_bench.py [path/to/quorvane]

Writes one movie per kernel (register loop, timeline-variable loop, string building, one
growing string, string scanning, property access, function calls, method calls on
prototypes, numeric sort of 100k numbers, XML parse of a 1 MB document), plays each with
quorvane and prints the time its scripts took. When the other player is installed
(bench/avm1_peer_setup.sh: Ruffle's web build driven in headless Chromium through the
driver in $PEER_DIR, default ../shared/peer beside the checkout), each movie is also
played there and the per-kernel ratios (ours / theirs) and their geometric mean are
printed. Environment: REPS (3), KERNELS (comma list), PEER_DIR, RUFFLE_NODE_MODULES,
CHROMIUM, NODE, PEER=0 to skip the other player.

Every movie has the same shape: frame 1 sets up data (outside the timed part); frame 2
takes getTimer(), runs one slice of the kernel, adds the elapsed time to acc and counts
the slice; after the last one it traces "KERNEL name ms=acc" and "KERNEL name
check=value" and calls fscommand("quit"); frame 3 goes back to frame 2. Ours is played
in test mode (frames as fast as possible) where getTimer() is the frame clock, so our
time is the wall span between the "begin" and "ms=" trace lines; the "null" kernel
(the frames alone) shows what the frame changes cost.
"""
import http.server
import json
import math
import os
import queue
import socketserver
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---- a small SWF writer and action assembler ---------------------------------------------

ADD2, LESS2, NOT, POP, INCREMENT, MULTIPLY, MODULO, SUBTRACT = 0x47, 0x48, 0x12, 0x17, 0x50, 0x0C, 0x3F, 0x0B
GET_VAR, SET_VAR, GET_MEMBER, SET_MEMBER, TRACE, GET_TIME = 0x1C, 0x1D, 0x4E, 0x4F, 0x26, 0x34
CALL_FUNCTION, CALL_METHOD, NEW_OBJECT, INIT_ARRAY, INIT_OBJECT, RETURN = 0x3D, 0x52, 0x40, 0x42, 0x43, 0x3E
STOP, PLAY, DUP, BIT_AND, DEFINE_LOCAL = 0x07, 0x06, 0x4C, 0x60, 0x3C


class R:
    def __init__(self, n):
        self.n = n


class Code:
    """Actions with labels; jumps are resolved when the bytes are taken."""

    def __init__(self):
        self.items = []  # bytes, or ("jump"/"if", label), or ("label", name)

    def op(self, *codes):
        for c in codes:
            self.items.append(bytes([c]))
        return self

    def rec(self, code, payload):
        self.items.append(bytes([code]) + struct.pack("<H", len(payload)) + payload)
        return self

    def push(self, *values):
        p = b""
        for v in values:
            if isinstance(v, R):
                p += bytes([4, v.n])
            elif isinstance(v, bool):
                p += bytes([5, 1 if v else 0])
            elif isinstance(v, int) and -2**31 <= v < 2**31:
                p += bytes([7]) + struct.pack("<i", v)
            elif isinstance(v, (int, float)):
                d = struct.pack("<d", float(v))
                p += bytes([6]) + d[4:] + d[:4]
            elif v is None:
                p += bytes([2])
            else:
                p += bytes([0]) + v.encode() + b"\0"
        return self.rec(0x96, p)

    def store(self, r):
        return self.rec(0x87, bytes([r]))

    def label(self, name):
        self.items.append(("label", name))
        return self

    def jump(self, name):
        self.items.append(("jump", name))
        return self

    def if_(self, name):
        self.items.append(("if", name))
        return self

    def add(self, other):
        self.items.extend(other.items)
        return self

    def function2(self, name, params, regs, body, flags=0x2A):
        """DefineFunction2; params name their registers (1..); flags default: suppress this/arguments/super."""
        code = body.bytes()
        p = name.encode() + b"\0" + struct.pack("<HBH", len(params), regs, flags)
        for i, prm in enumerate(params):
            name_, reg = prm if isinstance(prm, tuple) else (prm, i + 1)
            p += bytes([reg]) + name_.encode() + b"\0"
        p += struct.pack("<H", len(code))
        self.rec(0x8E, p)
        self.items.append(code)
        return self

    def fscommand(self, cmd, args=""):
        url, target = ("FSCommand:" + cmd).encode(), args.encode()
        return self.rec(0x83, url + b"\0" + target + b"\0")

    def goto(self, frame):
        return self.rec(0x81, struct.pack("<H", frame))

    def bytes(self):
        sizes, pos, labels = [], 0, {}
        for it in self.items:
            if isinstance(it, tuple) and it[0] == "label":
                labels[it[1]] = pos
                continue
            n = 5 if isinstance(it, tuple) else len(it)
            sizes.append(n)
            pos += n
        out, pos = b"", 0
        for it in self.items:
            if isinstance(it, tuple):
                if it[0] == "label":
                    continue
                off = labels[it[1]] - (pos + 5)
                out += bytes([0x99 if it[0] == "jump" else 0x9D]) + struct.pack("<Hh", 2, off)
                pos += 5
            else:
                out += it
                pos += len(it)
        return out


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 63, len(body)) + body


def movie(frames, rate=120):
    """frames: a list of frames, each a list of Code blocks (one DoAction tag each)."""
    nbits = 15
    bits = "{:05b}".format(nbits) + "".join(format(v & (2**nbits - 1), "0%db" % nbits) for v in (0, 2000, 0, 2000))
    bits += "0" * (-len(bits) % 8)
    rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    body = rect + struct.pack("<HH", int(rate * 256), len(frames))
    body += tag(9, b"\xff\xff\xff")
    for f in frames:
        for c in f:
            body += tag(12, c.bytes() + b"\0")
        body += tag(1, b"")
    body += tag(0, b"")
    return b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body


# ---- kernels ---------------------------------------------------------------------------

def for_range(body, tag_, i=1, hi=2):
    """for (; r[i] < r[hi]; r[i]++) body, with registers as a compiler emits it."""
    c = Code().label(tag_ + "top").push(R(i), R(hi)).op(LESS2, NOT).if_(tag_ + "end")
    c.add(body)
    c.push(R(i)).op(INCREMENT).store(i).op(POP).jump(tag_ + "top").label(tag_ + "end")
    return c


def call_slice(per):
    """slice(k * per, (k + 1) * per)"""
    return (Code().push("k").op(GET_VAR, INCREMENT).push(per).op(MULTIPLY)
            .push("k").op(GET_VAR).push(per).op(MULTIPLY).push(2, "slice").op(CALL_FUNCTION, POP))


def kernel_movie(name, setup, slice_code, slices, check):
    f1 = list(setup)
    f1.append(Code().push("K", slices).op(SET_VAR).push("k", 0).op(SET_VAR).push("acc", 0).op(SET_VAR)
              .push("KERNEL %s begin" % name).op(TRACE))
    f2 = Code().push("t0").op(GET_TIME, SET_VAR).add(slice_code)
    f2.push("acc", "acc").op(GET_VAR, GET_TIME).push("t0").op(GET_VAR, SUBTRACT, ADD2, SET_VAR)
    f2.push("k", "k").op(GET_VAR, INCREMENT, SET_VAR)
    f2.push("k").op(GET_VAR).push("K").op(GET_VAR, LESS2).if_("more")
    f2.push("KERNEL %s ms=" % name, "acc").op(GET_VAR, ADD2, TRACE)
    f2.push("KERNEL %s check=" % name).add(check).op(ADD2, TRACE)
    f2.fscommand("quit").op(STOP).label("more")
    f3 = Code().goto(1).op(PLAY)
    return movie([f1, [f2], [f3]])


def define_slice(body, regs=6, params=("lo", "hi")):
    """function slice(lo, hi) { body } with lo in r1 and hi in r2."""
    return Code().function2("slice", list(params), regs, body)


def k_loopreg():
    # sum += i * 2 for i in [lo, hi), locals in registers; 5M iterations
    per, slices = 50000, 100
    body = Code().push(0).store(3).op(POP).add(
        for_range(Code().push(R(3), R(1), 2).op(MULTIPLY, ADD2).store(3).op(POP), "a"))
    body.push("sum", "sum").op(GET_VAR).push(R(3)).op(ADD2, SET_VAR)
    setup = [define_slice(body).push("sum", 0).op(SET_VAR)]
    n = per * slices
    return kernel_movie("loopreg", setup, call_slice(per), slices, Code().push("sum").op(GET_VAR)), str(n * (n - 1))


def k_loopvar():
    # the same on timeline variables in frame code; 2M iterations
    per, slices = 40000, 50
    c = Code().push("i", "k").op(GET_VAR).push(per).op(MULTIPLY, SET_VAR)
    c.push("e", "i").op(GET_VAR).push(per).op(ADD2, SET_VAR)
    c.label("top").push("i").op(GET_VAR).push("e").op(GET_VAR, LESS2, NOT).if_("end")
    c.push("s", "s").op(GET_VAR).push("i").op(GET_VAR).push(2).op(MULTIPLY, ADD2, SET_VAR)
    c.push("i", "i").op(GET_VAR, INCREMENT, SET_VAR).jump("top").label("end")
    n = per * slices
    return kernel_movie("loopvar", [Code().push("s", 0).op(SET_VAR)], c, slices,
                        Code().push("s").op(GET_VAR)), str(n * (n - 1))


def k_string():
    # 800 strings of 1000 two-character pieces
    per, slices, run = 20, 40, 1000
    inner = Code().push(R(4), "ab").op(ADD2).store(4).op(POP)
    body = Code().add(for_range(Code().push("").store(4).op(POP).push(0).store(3).op(POP)
                                .push(run).store(5).op(POP)
                                .add(for_range(inner, "in", 3, 5))
                                .push("total", "total").op(GET_VAR).push(R(4), "length").op(GET_MEMBER, ADD2, SET_VAR),
                                "out"))
    setup = [define_slice(body).push("total", 0).op(SET_VAR)]
    return kernel_movie("string", setup, call_slice(per), slices,
                        Code().push("total").op(GET_VAR)), str(per * slices * run * 2)


def k_strgrow():
    # one string grown by 60k two-character pieces
    per, slices = 10000, 6
    body = Code().push("g").op(GET_VAR).store(3).op(POP).add(
        for_range(Code().push(R(3), "xy").op(ADD2).store(3).op(POP), "a"))
    body.push("g", R(3)).op(SET_VAR)
    setup = [define_slice(body).push("g", "").op(SET_VAR)]
    return kernel_movie("strgrow", setup, call_slice(per), slices,
                        Code().push("g").op(GET_VAR).push("length").op(GET_MEMBER)), str(per * slices * 2)


def k_strscan():
    # s.charCodeAt(i) and s.length on a 65536-character string; 80k reads
    per, slices, length = 8000, 10, 65536
    setup = Code().push("s", "a\u00e9").op(SET_VAR)
    for _ in range(15):
        setup.push("s", "s").op(GET_VAR).push("s").op(GET_VAR, ADD2, SET_VAR)
    read = (Code().push(R(3)).push(R(1), 7).op(MULTIPLY).push(R(4), "length").op(GET_MEMBER).op(MODULO)
            .push(1, R(4), "charCodeAt").op(CALL_METHOD, ADD2).store(3).op(POP))
    body = Code().push("s").op(GET_VAR).store(4).op(POP).push("sum").op(GET_VAR).store(3).op(POP)
    body.add(for_range(read, "a")).push("sum", R(3)).op(SET_VAR)
    setup.add(define_slice(body)).push("sum", 0).op(SET_VAR)
    n = per * slices
    expect = sum(97 if (i * 7) % length % 2 == 0 else 0xE9 for i in range(n))
    return kernel_movie("strscan", [setup], call_slice(per), slices, Code().push("sum").op(GET_VAR)), str(expect)


def k_props():
    # o.a = o.a + o.b; arr[i % 10] = arr[i % 10] + 1: 4 property operations a round; 1M rounds
    per, slices = 25000, 40
    setup = Code().push("o", "a", 0, "b", 1, 2).op(INIT_OBJECT, SET_VAR)
    setup.push("arr", *([0] * 10), 10).op(INIT_ARRAY, SET_VAR)
    step = Code().push(R(3), "a", R(3), "a").op(GET_MEMBER).push(R(3), "b").op(GET_MEMBER, ADD2, SET_MEMBER)
    step.push(R(4), R(1), 10).op(MODULO).push(R(4), R(1), 10).op(MODULO, GET_MEMBER).push(1).op(ADD2, SET_MEMBER)
    body = Code().push("o").op(GET_VAR).store(3).op(POP).push("arr").op(GET_VAR).store(4).op(POP)
    body.add(for_range(step, "a"))
    setup.add(define_slice(body))
    n = per * slices
    check = Code().push("o").op(GET_VAR).push("a").op(GET_MEMBER).push("arr").op(GET_VAR).push(3).op(GET_MEMBER, ADD2)
    return kernel_movie("props", [setup], call_slice(per), slices, check), str(n + n // 10)


def k_calls():
    # s = add(s, i) with add(a, b) { return a + b; }; 500k calls
    per, slices = 50000, 10
    add = Code().function2("add", ["a", "b"], 3, Code().push(R(1), R(2)).op(ADD2, RETURN))
    step = Code().push(R(1), R(3), 2, "add").op(CALL_FUNCTION).store(3).op(POP)
    body = Code().push("s").op(GET_VAR).store(3).op(POP).add(for_range(step, "a")).push("s", R(3)).op(SET_VAR)
    setup = [add.add(define_slice(body)).push("s", 0).op(SET_VAR)]
    n = per * slices
    return kernel_movie("calls", setup, call_slice(per), slices, Code().push("s").op(GET_VAR)), str(n * (n - 1) // 2)


def k_methods():
    # s += o.inc(i) with P.prototype.inc = function (x) { return this.v + x; }; 500k calls
    per, slices = 50000, 10
    setup = Code().function2("P", [], 1, Code())
    setup.push("P").op(GET_VAR).push("prototype").op(GET_MEMBER).push("inc")
    setup.function2("", [("x", 2)], 3, Code().push(R(1), "v").op(GET_MEMBER).push(R(2)).op(ADD2, RETURN),
                    flags=0x29)
    setup.op(SET_MEMBER)
    setup.push("o", 0, "P").op(NEW_OBJECT, SET_VAR).push("o").op(GET_VAR).push("v", 1).op(SET_MEMBER)
    step = Code().push(R(3), R(1), 1, R(4), "inc").op(CALL_METHOD, ADD2).store(3).op(POP)
    body = Code().push("s").op(GET_VAR).store(3).op(POP).push("o").op(GET_VAR).store(4).op(POP)
    body.add(for_range(step, "a")).push("s", R(3)).op(SET_VAR)
    setup.add(define_slice(body)).push("s", 0).op(SET_VAR)
    n = per * slices
    return kernel_movie("methods", [setup], call_slice(per), slices,
                        Code().push("s").op(GET_VAR)), str(n * (n - 1) // 2 + n)


def k_sort():
    # a.sort(Array.NUMERIC) on 100k numbers, three times on fresh copies
    n, slices = 100000, 3
    fill = Code().function2("fill", ["lo", "hi"], 4, Code().push("a").op(GET_VAR).store(3).op(POP).add(
        for_range(Code().push(R(3), R(1), R(1), 7919).op(MULTIPLY).push(100003).op(MODULO, SET_MEMBER), "f")))
    setup = [fill.push("a", 0).op(INIT_ARRAY, SET_VAR)]
    for part in range(4):
        setup.append(Code().push((part + 1) * n // 4, part * n // 4, 2, "fill").op(CALL_FUNCTION, POP))
    body = (Code().push(0, 1, "a").op(GET_VAR).push("slice").op(CALL_METHOD).store(3).op(POP)
            .push(16, 1, R(3), "sort").op(CALL_METHOD, POP)
            .push("b", R(3)).op(SET_VAR))
    setup.append(define_slice(body))
    check = (Code().push("b").op(GET_VAR).push(0).op(GET_MEMBER).push("b").op(GET_VAR).push(n - 1).op(GET_MEMBER)
             .op(ADD2))
    vals = sorted((i * 7919) % 100003 for i in range(n))
    return kernel_movie("sort", setup, call_slice(1), slices, check), str(vals[0] + vals[-1])


def k_xml():
    # new XML(text) on a 1 MB document, three times
    slices = 3
    item = '<item id="7" name="abc">text &amp; more</item>'
    setup = Code().push("d", item).op(SET_VAR)
    reps = 1
    while len(item) * reps < 1 << 20:
        setup.push("d", "d").op(GET_VAR).push("d").op(GET_VAR, ADD2, SET_VAR)
        reps *= 2
    setup.push("d", "<root>", "d").op(GET_VAR).op(ADD2).push("</root>").op(ADD2, SET_VAR)
    body = Code().push("d").op(GET_VAR).push(1, "XML").op(NEW_OBJECT).store(3).op(POP)
    body.push("x", R(3)).op(SET_VAR)
    setup.add(define_slice(body))
    check = (Code().push("x").op(GET_VAR).push("firstChild").op(GET_MEMBER).push("childNodes").op(GET_MEMBER)
             .push("length").op(GET_MEMBER))
    return kernel_movie("xml", [setup], call_slice(1), slices, check), str(reps)


def k_null():
    # the frames alone
    return kernel_movie("null", [], Code(), 50, Code().push(1)), "1"


KERNELS = {"loopreg": k_loopreg, "loopvar": k_loopvar, "string": k_string, "strgrow": k_strgrow,
           "strscan": k_strscan, "props": k_props, "calls": k_calls, "methods": k_methods, "sort": k_sort,
           "xml": k_xml}


# ---- running ---------------------------------------------------------------------------

def parse(name, lines):
    begin = end = check = movie_ms = None
    for t, s in lines:
        if s == "KERNEL %s begin" % name:
            begin = t
        elif s.startswith("KERNEL %s ms=" % name):
            end, movie_ms = t, float(s.split("=", 1)[1] or 0)
        elif s.startswith("KERNEL %s check=" % name):
            check = s.split("=", 1)[1]
    span = (end - begin) if begin is not None and end is not None else None
    return span, movie_ms, check


def run_ours(qv, path, name, slices):
    cmd = [qv, "run", path, "--headless", "--trace", "--frames", str(slices * 2 + 10), "--end-on-fscommand", "quit"]
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
    lines = []
    for raw in iter(p.stdout.readline, b""):
        lines.append((time.perf_counter() * 1000.0, raw.decode("utf-8", "replace").rstrip("\n")))
    err = p.stderr.read().decode("utf-8", "replace").strip()
    p.wait()
    span, _, check = parse(name, lines)
    return span, check, err


PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><div id="stage"></div><script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off",
  logLevel: "warn", contextMenu: "off", polyfills: false, maxExecutionDuration: 120,
  warnOnUnsupportedContent: false, showSwfDownload: false, openUrlMode: "deny", quality: "low",
  preferredRenderer: "canvas", allowScriptAccess: true};
window.__runs = {};
window.qvRun = async function (id, url) {
  const rec = {traces: [], fs: [], done: false, error: null};
  window.__runs[id] = rec;
  try {
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.width = "100px"; player.style.height = "100px";
    document.getElementById("stage").appendChild(player);
    rec.player = player;
    const api = player.ruffle();
    api.addFSCommandHandler((cmd, args) => { if (String(cmd).toLowerCase() === "quit") rec.done = true; });
    await api.load({url: url});
    api.traceObserver = (m) => { rec.traces.push([performance.now(), String(m)]); };
  } catch (e) { rec.error = String(e); rec.done = true; }
};
window.qvEnd = function (id) {
  const rec = window.__runs[id];
  if (!rec) return {error: "no such run"};
  if (rec.player) { try { rec.player.remove(); } catch (e) {} }
  delete window.__runs[id];
  return {traces: rec.traces, fs: rec.fs, error: rec.error};
};
</script><script src="ruffle/ruffle.js"></script></body></html>"""


class Peer:
    """The other player: Ruffle's web build in headless Chromium, through the peer's driver."""

    def __init__(self, driver, node_modules, movies):
        ruffle = os.path.join(node_modules, "@ruffle-rs", "ruffle")

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *a):
                pass

            def do_GET(self):
                p = self.path.split("?")[0]
                body = None
                if p in ("/", "/index.html"):
                    body, ctype = PAGE.encode(), "text/html; charset=utf-8"
                else:
                    for prefix, root in (("/ruffle/", ruffle), ("/movies/", movies)):
                        name = p[len(prefix):]
                        if p.startswith(prefix) and "/" not in name and not name.startswith("."):
                            f = os.path.join(root, name)
                            if os.path.isfile(f):
                                with open(f, "rb") as fh:
                                    body = fh.read()
                                ctype = {".js": "text/javascript", ".wasm": "application/wasm"}.get(
                                    os.path.splitext(f)[1], "application/octet-stream")
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        base = "http://127.0.0.1:%d/" % self.server.server_address[1]
        env = dict(os.environ, RUFFLE_NODE_MODULES=node_modules, NODE_PATH=node_modules)
        self.p = subprocess.Popen([os.environ.get("NODE", "node"), driver, "--base", base, "--node-modules",
                                   node_modules, "--chromium", os.environ.get("CHROMIUM", "/usr/bin/chromium")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  env=env, start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ready = self.lines.get(timeout=90)
        if not ready or not ready.get("ready"):
            raise RuntimeError("the other player did not start")
        self.n = 0

    def _read(self):
        for raw in iter(self.p.stdout.readline, b""):
            try:
                self.lines.put(json.loads(raw))
            except ValueError:
                pass
        self.lines.put(None)

    def run(self, path, name):
        self.n += 1
        msg = {"cmd": "run", "id": "%s-%d" % (name, self.n), "url": "movies/" + os.path.basename(path),
               "timeout_ms": 120000}
        self.p.stdin.write((json.dumps(msg) + "\n").encode())
        self.p.stdin.flush()
        res = self.lines.get(timeout=150) or {}
        _, movie_ms, check = parse(name, res.get("traces") or [])
        return movie_ms, check

    def close(self):
        try:
            self.p.stdin.write(b'{"cmd":"quit"}\n')
            self.p.stdin.close()
            self.p.wait(timeout=15)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()
        self.server.shutdown()


def main():
    qv = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "src", "quorvane")
    if not os.path.exists(qv):
        sys.exit("avm1_bench: no quorvane binary at %s" % qv)
    reps = int(os.environ.get("REPS", "3"))
    names = [k for k in os.environ.get("KERNELS", ",".join(KERNELS)).split(",") if k]
    peer_dir = os.environ.get("PEER_DIR", os.path.join(os.path.dirname(ROOT), "shared", "peer"))
    node_modules = os.environ.get("RUFFLE_NODE_MODULES", os.path.expanduser("~/.cache/quorvane-peer/node_modules"))
    driver = os.path.join(peer_dir, "ruffle-run.js")
    tmp = tempfile.mkdtemp(prefix="avm1-bench-")
    table = {}
    for name in names + ["null"]:
        data, expect = (KERNELS.get(name) or k_null)()
        path = os.path.join(tmp, name + ".swf")
        with open(path, "wb") as f:
            f.write(data)
        table[name] = (path, expect, 200)
    peer = None
    if os.environ.get("PEER", "1") != "0" and os.path.exists(driver) and \
            os.path.isdir(os.path.join(node_modules, "@ruffle-rs", "ruffle")):
        try:
            peer = Peer(driver, node_modules, tmp)
        except Exception as e:  # noqa: BLE001 - any failure means: ours alone
            print("avm1_bench: the other player did not start (%s); our times only" % e)
    else:
        print("avm1_bench: the other player is not installed (bench/avm1_peer_setup.sh); our times only")
    ok, ratios = True, []
    null_ms = None
    print("%-9s %10s %10s %7s  %s" % ("kernel", "ours ms", "other ms", "ratio", "check"))
    for name in names + ["null"]:
        path, expect, slices = table[name]
        ours, theirs, notes = [], [], []
        for _ in range(reps):
            span, check, err = run_ours(qv, path, name, slices)
            if check != expect:
                ok = False
                notes.append("ours check %s != %s %s" % (check, expect, err[:120]))
            ours.append(span)
            if peer:
                ms, check = peer.run(path, name)
                if check != expect:
                    notes.append("other check %s != %s" % (check, expect))
                theirs.append(ms)
        o = statistics.median([x for x in ours if x is not None] or [float("nan")])
        t = statistics.median([x for x in theirs if x is not None]) if theirs and None not in theirs else None
        if name == "null":
            null_ms = o
        ratio = o / t if t else None
        if ratio and name != "null":
            ratios.append(ratio)
        print("%-9s %10.1f %10s %7s  %s" % (name, o, "-" if t is None else "%.1f" % t,
                                           "-" if ratio is None else "%.2f" % ratio, "; ".join(notes) or "ok"))
        sys.stdout.flush()
    if peer:
        peer.close()
    print("(ours: wall span of the slices in test mode, frame changes included: see null = %.1f ms)" % null_ms)
    if ratios:
        print("avm1 speed vs the other player: geometric-mean ratio %.2f" %
              math.exp(sum(map(math.log, ratios)) / len(ratios)))
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
