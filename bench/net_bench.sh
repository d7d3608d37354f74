#!/usr/bin/env bash
# Speed of a slot download ("quorvane.http_open" + "quorvane.http_getfile") against
# `curl -o`, both from one local HTTP server on loopback, in the same run. The slot
# download counts from the moment it is started until the file appears under its name
# (it is renamed into place when complete); the console keeps its main loop running,
# taking the progress reports, meanwhile. Each is run several times; the best counts.
# Prints both throughputs and the ratio quorvane / curl (0.9 or more is the aim).
#
# usage: bench/net_bench.sh [path/to/quorvane] [megabytes]     (default 256; 1024 for 1 GB)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/src/quorvane}")
megabytes=${2:-256}
runs=${RUNS:-3}
[ -x "$bin" ] || { echo "no quorvane binary at $bin (give its path as the first argument)" >&2; exit 2; }

exec /usr/bin/python3 - "$bin" "$megabytes" "$runs" <<'PY'
import os, shutil, subprocess, sys, tempfile, time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
import functools, threading

binary, megabytes, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = megabytes << 20
work = tempfile.mkdtemp(prefix="qvn-net-bench-")
try:
    served = os.path.join(work, "served")
    os.mkdir(served)
    with open(os.path.join(served, "slot.bin"), "wb") as f:
        block = os.urandom(1 << 20)
        for _ in range(megabytes):
            f.write(block)

    class Quiet(SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=served))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/slot.bin" % server.server_address[1]

    def curl_once():
        target = os.path.join(work, "curl.bin")
        start = time.monotonic()
        subprocess.run(["curl", "-s", "-o", target, url], check=True)
        took = time.monotonic() - start
        assert os.path.getsize(target) == size
        os.remove(target)
        return took

    def quorvane_once():
        target = os.path.join(work, "quorvane.bin")
        console = subprocess.Popen([binary, "console"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, cwd=work)
        console.stdin.write('quorvane.http_open "0",opened\n')
        console.stdin.flush()
        for line in console.stdout:
            if line.startswith("opened="):
                break
        start = time.monotonic()
        console.stdin.write('quorvane.http_getfile "0","%s","","","%s"\n:wait 3600000\n' % (url, target))
        console.stdin.flush()
        while not os.path.exists(target):
            time.sleep(0.002)
        took = time.monotonic() - start
        console.terminate()
        console.wait()
        assert os.path.getsize(target) == size
        os.remove(target)
        return took

    best_curl = min(curl_once() for _ in range(runs))
    best_quorvane = min(quorvane_once() for _ in range(runs))
    rate = lambda t: size / t / (1 << 20)
    print("slot download of %d MB on loopback (best of %d)" % (megabytes, runs))
    print("  curl -o          %7.3f s  %8.1f MB/s" % (best_curl, rate(best_curl)))
    print("  quorvane slot    %7.3f s  %8.1f MB/s" % (best_quorvane, rate(best_quorvane)))
    print("  throughput ratio quorvane / curl: %.2f" % (best_curl / best_quorvane))
    server.shutdown()
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
